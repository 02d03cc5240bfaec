#include "Task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>

namespace zelvo::app {

QThreadPool& workerPool()
{
    // Never destroyed: at exit a cancelled engine call may still be returning, and a pool
    // destructor would wait for it.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(16);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

void resumeOnMain(std::coroutine_handle<> handle)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

void delay::await_suspend(std::coroutine_handle<> handle) const
{
    QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), [handle] { handle.resume(); });
}

namespace detail {

void startOnPool(std::function<void()> job)
{
    workerPool().start(QRunnable::create(std::move(job)));
}

void postToMain(std::function<void()> job)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
}

} // namespace detail

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // A ticking timer keeps the blocking wait below from sleeping past the deadline.
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool waitFor(const Task<>& task, int timeoutMs)
{
    return waitUntil([&task] { return task.isDone(); }, timeoutMs);
}

} // namespace zelvo::app
