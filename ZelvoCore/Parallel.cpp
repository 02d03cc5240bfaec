/*
 * Hands each index below count to fn once, as the calling thread and up to width - 1 helpers draw
 * from one atomic counter.
 */
#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace zelvo {

void parallelFor(size_t count, size_t width, const std::function<void(size_t)>& fn)
{
    width = std::max<size_t>(1, std::min(width, count));
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < count; i = next++)
            fn(i);
    };
    // Declared after the counter, so the helpers join on return before the counter they use is
    // destroyed.
    std::vector<std::jthread> helpers;
    for (size_t t = 1; t < width; ++t)
        helpers.emplace_back(work);
    work();
}

} // namespace zelvo
