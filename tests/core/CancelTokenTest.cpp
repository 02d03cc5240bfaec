/*
 * Checks cooperative cancelling at three levels. A token is a flag that stays set, a registry
 * holds the current token for each kind of task, and a scope makes a token visible to code on the
 * same thread that is not handed one. Beginning a task cancels the token it replaces, so its owner
 * learns that it is outdated.
 */
#include "base/CancelToken.h"
#include "platform/OpenFiles.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace zelvo;

TEST(CancelToken, CancelIsStickyAndIdempotent)
{
    CancelToken token;
    EXPECT_FALSE(token.isCancelled());
    token.cancel();
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    // A null token counts as not cancelled, so callers may go without one.
    EXPECT_FALSE(isCancelled(CancelTokenPtr{}));
}

TEST(TaskRegistry, BeginReplacesAndCancelsThePreviousToken)
{
    TaskRegistry registry;
    auto first = registry.begin(TaskKind::scan);
    auto second = registry.begin(TaskKind::scan);
    EXPECT_TRUE(first->isCancelled());
    EXPECT_FALSE(second->isCancelled());

    // Ending with the stale token leaves the newer one registered.
    registry.end(TaskKind::scan, first);
    EXPECT_TRUE(registry.cancel(TaskKind::scan));
    EXPECT_TRUE(second->isCancelled());

    registry.end(TaskKind::scan, second);
    // The result tells whether a task of that kind is registered; ending with the current token
    // has removed it.
    EXPECT_FALSE(registry.cancel(TaskKind::scan));
    EXPECT_FALSE(registry.cancel(TaskKind::execute));
}

TEST(TaskRegistry, CancelAllKeepsEntries)
{
    TaskRegistry registry;
    // With nothing registered this has to be harmless.
    registry.cancelAll();
    auto scan = registry.begin(TaskKind::scan);
    auto exec = registry.begin(TaskKind::execute);
    registry.cancelAll();
    EXPECT_TRUE(scan->isCancelled());
    EXPECT_TRUE(exec->isCancelled());
    // Still true after cancelling, because an entry stays until its task ends.
    EXPECT_TRUE(registry.cancel(TaskKind::scan));
    EXPECT_TRUE(registry.cancel(TaskKind::execute));
    EXPECT_FALSE(registry.cancel(TaskKind::uninstall));
}

TEST(TaskRegistry, ConcurrentBeginsLeaveOneLiveToken)
{
    TaskRegistry registry;
    std::vector<CancelTokenPtr> tokens(16);
    {
        // The threads join when this vector is destroyed at the end of the block, so all tokens
        // are stored before they are counted. Each thread writes its own element, which needs no
        // lock.
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < tokens.size(); ++i)
            threads.emplace_back([&, i] { tokens[i] = registry.begin(TaskKind::uninstall); });
    }
    int live = 0;
    for (auto& t : tokens)
        live += t->isCancelled() ? 0 : 1;
    // Whatever the order, each begin cancels the one before it: 15 of 16 are cancelled and the
    // last stays live.
    EXPECT_EQ(live, 1);
}

TEST(TaskKind, ParsesOnlyExactValues)
{
    struct Case { const char* text; std::optional<TaskKind> kind; };
    // Case and trailing spaces matter, so "Scan" and "scan " name no task.
    const Case cases[] = {
        {"scan", TaskKind::scan}, {"execute", TaskKind::execute}, {"uninstall", TaskKind::uninstall},
        {"Scan", std::nullopt}, {"EXECUTE", std::nullopt}, {"", std::nullopt}, {"scan ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(taskKindFromString(c.text), c.kind) << c.text;
}

// A batch's token reaches the probes its worker threads run, and only those: the reading of every
// process's open files gives up once the batch is stopped.
TEST(CancelScope, ReachesTheProbesOfItsOwnThreadOnly)
{
    EXPECT_FALSE(CancelScope::stopRequested());
    const auto token = makeCancelToken();
    {
        const CancelScope scope(token);
        EXPECT_FALSE(CancelScope::stopRequested());
        EXPECT_TRUE(platform::OpenFiles::makeDefault()->snapshot().has_value());
        token->cancel();
        EXPECT_TRUE(CancelScope::stopRequested());
        // Starts as true so that the false expected below must come from the other thread.
        bool otherThread = true;
        std::thread([&] { otherThread = CancelScope::stopRequested(); }).join();
        EXPECT_FALSE(otherThread);
        EXPECT_FALSE(platform::OpenFiles::makeDefault()->snapshot().has_value());
        {
            // The inner scope hides the cancelled outer token until it ends, after which the outer
            // one applies again.
            const CancelScope inner(makeCancelToken());
            EXPECT_FALSE(CancelScope::stopRequested());
        }
        EXPECT_TRUE(CancelScope::stopRequested());
    }
    EXPECT_FALSE(CancelScope::stopRequested());
}
