#include "Parallel.h"

#include <gtest/gtest.h>

#include <sched.h>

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
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(usableCores(), static_cast<size_t>(CPU_COUNT(&allowed)));
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed))
        ++first;
    ASSERT_LT(first, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // As under `taskset -c N`, whatever the machine has.
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const size_t limited = usableCores();
    ::sched_setaffinity(0, sizeof allowed, &allowed);
    EXPECT_EQ(limited, 1u);
}

} // namespace
