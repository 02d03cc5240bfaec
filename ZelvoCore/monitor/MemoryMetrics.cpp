#include "monitor/MemoryMetrics.h"

#include "platform/SystemProbe.h"

#include <algorithm>
#include <cmath>

namespace zelvo::MemoryMetrics {

MemoryStats sample()
{
    auto probe = platform::SystemProbe::current();
    MemoryStats stats;
    const auto counters = probe->memory();
    const int64_t total = counters ? counters->totalBytes : 0;
    int64_t used = 0;
    if (counters) {
        // The kernel's own estimate of what can be handed out without swapping; older kernels
        // lack it, and then free memory plus reclaimable caches stand in for it.
        const int64_t available = counters->availableBytes.value_or(
            counters->freeBytes + counters->buffersBytes + counters->cachedBytes + counters->reclaimableBytes);
        used = std::max<int64_t>(total - available, 0);
        stats.swapTotalBytes = counters->swapTotalBytes;
        stats.swapUsedBytes = std::max<int64_t>(counters->swapTotalBytes - counters->swapFreeBytes, 0);
    }
    stats.totalBytes = total;
    stats.usedBytes = std::min(used, total);
    stats.freeBytes = std::max<int64_t>(total - stats.usedBytes, 0);
    stats.usedPercent = total == 0 ? 0
                                   : std::min(100, static_cast<int>(std::round(static_cast<double>(stats.usedBytes) / static_cast<double>(total) * 100.0)));
    stats.pressure = probe->memoryPressure();
    return stats;
}

} // namespace zelvo::MemoryMetrics
