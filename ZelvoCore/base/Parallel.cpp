/*
 * Spreads indexed calls over threads that each draw their next index from one shared atomic
 * counter.
 */
#include "base/Parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace zelvo {

size_t usableCores()
{
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return std::max(1, CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());
}

void parallelFor(size_t count, size_t width, const std::function<void(size_t)>& fn)
{
    // A count of 3 with width 8 gives 3.
    width = std::max<size_t>(1, std::min(width, count));
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < count; i = next++)
            fn(i);
    };
    // Declared after `next` and `work`, so the jthread destructors join before either is
    // destroyed.
    std::vector<std::jthread> helpers;
    for (size_t t = 1; t < width; ++t)
        helpers.emplace_back(work);
    work();
}

} // namespace zelvo
