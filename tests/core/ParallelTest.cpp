/*
 * Checks that a parallel loop visits each index exactly once, and that the core count follows the
 * cores the process may run on as they change.
 */
#include "base/Parallel.h"

#include "OneCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace zelvo;

namespace {

TEST(ParallelTest, EveryIndexRunsOnceWhateverTheWidth)
{
    for (const size_t width : {0u, 1u, 3u, 64u}) {
        for (const size_t count : {0u, 1u, 100u}) {
            std::vector<std::atomic<int>> calls(count);
            parallelFor(count, width, [&](size_t i) { ++calls[i]; });
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ(calls[i], 1) << "width " << width << " count " << count << " index " << i;
        }
    }
}

TEST(ParallelTest, UsableCoresAreTheOnesTheProcessMayRunOn)
{
    const size_t all = usableCores();
    size_t limited = 0;
    {
        // Leaving this block has to lift the one-core limit before the last check, which would
        // fail if the count were remembered from the limited call.
        OneCore one;
        ASSERT_TRUE(one.held());
        EXPECT_EQ(all, static_cast<size_t>(one.allowedBefore()));
        limited = usableCores();
    }
    EXPECT_EQ(limited, 1u);
    EXPECT_EQ(usableCores(), all);
}

} // namespace
