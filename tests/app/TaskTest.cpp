// The main-thread coroutines every flow of the view-model is written with.
#include "support/Task.h"
#include "Patience.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

using namespace zelvo::app;

namespace {

// The worker writes through workerThread, so the pointer's target has to outlive the flow; the
// test passes the address of a local and waits for the end.
Task<int> addOnWorker(int a, int b, QThread** workerThread)
{
    const int sum = co_await background([a, b, workerThread] {
        *workerThread = QThread::currentThread();
        return a + b;
    });
    co_return sum;
}

Task<int> twice(int a, QThread** workerThread, QThread** resumedOn)
{
    // Awaits another flow and not the worker directly. For a = 3 the inner flow gives 6 and this
    // one 12, and the thread noted next is the one the outer flow resumed on.
    const int once = co_await addOnWorker(a, a, workerThread);
    *resumedOn = QThread::currentThread();
    co_return once * 2;
}

Task<> immediate(int* out)
{
    *out = 7;
    // This statement makes the function a coroutine. Without it, it would be a plain function that
    // returns no Task.
    co_return;
}

} // namespace

TEST(Task, RunsWorkOffTheMainThreadAndResumesOnIt)
{
    QThread* worker = nullptr;
    QThread* resumed = nullptr;
    auto task = twice(3, &worker, &resumed);
    // Holds however fast the worker is: the flow can resume only on the main thread, which is
    // still busy with this test.
    EXPECT_FALSE(task.isDone()) << "the flow waits for its worker";
    ASSERT_TRUE(waitFor(task, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(task.result(), 12);
    ASSERT_NE(worker, nullptr);
    EXPECT_NE(worker, QCoreApplication::instance()->thread());
    EXPECT_EQ(resumed, QCoreApplication::instance()->thread());
}

TEST(Task, AFlowWithoutSuspensionEndsAtOnce)
{
    int out = 0;
    auto task = immediate(&out);
    EXPECT_TRUE(task.isDone());
    EXPECT_EQ(out, 7);
}

TEST(Task, ADroppedFlowRunsToItsEnd)
{
    auto finished = std::make_shared<std::atomic<int>>(0);
    {
        // The counter is a parameter and not a capture. Parameters are copied into the coroutine's
        // frame, while captures live in the lambda object, which is gone at the end of this block
        // with the flow still waiting.
        auto flow = [](std::shared_ptr<std::atomic<int>> done) -> Task<> {
            co_await delay{10};
            co_await background([] {});
            done->store(1);
        };
        flow(finished); // dropped at once, like an unstructured task
    }
    EXPECT_TRUE(waitUntil([&] { return finished->load() == 1; }, zelvo::test::patienceMs(5000)));
}

TEST(Task, BackgroundResultReachesAGoneContextNever)
{
    auto* context = new QObject;
    bool delivered = false;
    std::atomic<bool> release{false};
    runInBackground(context, [&release] {
        while (!release.load())
            QThread::msleep(1);
        return 1;
    }, [&delivered](int) { delivered = true; });
    // The worker spins until released, so the context is certain to be gone before there is a
    // result to deliver.
    delete context;
    release = true;
    // The condition is never true; the wait just gives the main thread 100 ms in which a wrong
    // delivery would show.
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(delivered);
}

// Whether the context lives is asked where it is destroyed: on the main thread, when the result
// arrives, also when the context went away after the worker had finished.
TEST(Task, BackgroundResultReachesItsContextOnlyWhileItLives)
{
    for (const bool deleteAfterWork : {false, true}) {
        SCOPED_TRACE(deleteAfterWork ? "context deleted after the work" : "context alive");
        auto* context = new QObject;
        QThread* deliveredOn = nullptr;
        int delivered = 0;
        bool voidDelivered = false;
        runInBackground(context, [] { return 7; }, [&](int value) {
            delivered = value;
            deliveredOn = QThread::currentThread();
        });
        runInBackground(context, [] {}, [&] { voidDelivered = true; });
        // Both results are posted, none delivered yet: the main thread has not turned.
        workerPool().waitForDone();
        EXPECT_EQ(delivered, 0);
        if (deleteAfterWork) {
            delete context;
            // The delete at the end of the round then receives null, which does nothing, and not
            // the same object twice.
            context = nullptr;
        }
        // With the context deleted the condition cannot come true, so this round waits its full
        // time and is kept short. The other round ends as soon as both results are in.
        waitUntil([&] { return voidDelivered && delivered != 0; }, deleteAfterWork ? 100 : zelvo::test::patienceMs(5000));
        EXPECT_EQ(delivered, deleteAfterWork ? 0 : 7);
        EXPECT_EQ(voidDelivered, !deleteAfterWork);
        if (!deleteAfterWork) {
            EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
        }
        delete context;
    }
}
