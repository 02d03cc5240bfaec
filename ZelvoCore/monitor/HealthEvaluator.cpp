/*
 * Grades disk, processor, heat and memory pressure separately against fixed limits, then combines
 * the grades into one assessment. Each dimension above excellent becomes a reason that carries the
 * figures behind it, and the worst reason sets the overall level.
 */
#include "monitor/HealthEvaluator.h"

#include <algorithm>

namespace zelvo::HealthEvaluator {

HealthLevel disk(const DiskUsage& usage)
{
    if (usage.totalBytes <= 0)
        return HealthLevel::excellent; // never measured: not graded
    // Either figure is enough, and the stricter pair is tested first. A disk with 120 GB free but
    // 97% used is critical, and so is one half empty with only 9 GB free.
    if (usage.freeBytes < criticalFreeBytes || usage.usedPercent >= criticalUsedPercent)
        return HealthLevel::critical;
    if (usage.freeBytes < lowFreeBytes || usage.usedPercent >= lowUsedPercent)
        return HealthLevel::attention;
    if (usage.usedPercent >= busyUsedPercent)
        return HealthLevel::good;
    return HealthLevel::excellent;
}

// Load alone never reaches critical: 90 gives attention, 89 gives good and 69 gives excellent.
HealthLevel cpu(int percent)
{
    if (percent >= 90)
        return HealthLevel::attention;
    if (percent >= 70)
        return HealthLevel::good;
    return HealthLevel::excellent;
}

HealthLevel thermal(ThermalState state)
{
    switch (state) {
    case ThermalState::fair: return HealthLevel::good;
    case ThermalState::serious: return HealthLevel::attention;
    case ThermalState::critical: return HealthLevel::critical;
    case ThermalState::nominal:
    // An unknown state grades like a normal one, so a machine without this reading gets no reason
    // for it.
    case ThermalState::unknown: return HealthLevel::excellent;
    }
    return HealthLevel::excellent;
}

HealthLevel memory(MemoryPressure pressure)
{
    switch (pressure) {
    // There is no good step here; pressure goes straight from excellent to attention.
    case MemoryPressure::warning: return HealthLevel::attention;
    case MemoryPressure::critical: return HealthLevel::critical;
    case MemoryPressure::normal:
    case MemoryPressure::unknown: return HealthLevel::excellent;
    }
    return HealthLevel::excellent;
}

HealthAssessment assess(const DiskUsage& diskUsage, int cpuPercent, ThermalState thermalState, MemoryPressure pressure)
{
    using D = HealthReason::Dimension;
    std::vector<HealthReason> reasons;
    if (diskUsage.totalBytes > 0) {
        if (auto level = disk(diskUsage); level > HealthLevel::excellent)
            reasons.push_back({.dimension = D::disk, .level = level, .freeBytes = diskUsage.freeBytes, .usedPercent = diskUsage.usedPercent});
    }
    if (auto level = thermal(thermalState); level > HealthLevel::excellent)
        reasons.push_back({.dimension = D::thermal, .level = level});
    if (auto level = memory(pressure); level > HealthLevel::excellent)
        reasons.push_back({.dimension = D::memory, .level = level, .memoryPressure = pressure});
    if (auto level = cpu(cpuPercent); level > HealthLevel::excellent)
        reasons.push_back({.dimension = D::cpu, .level = level, .cpuPercent = cpuPercent});

    // Equal levels keep the order disk, thermal, memory, processor.
    std::stable_sort(reasons.begin(), reasons.end(), [](const HealthReason& a, const HealthReason& b) { return a.level > b.level; });
    HealthAssessment result;
    // Read after sorting, when the first reason is the worst, and before the list is moved away.
    // Disk at attention with memory at critical puts memory first and makes the whole critical.
    result.level = reasons.empty() ? HealthLevel::excellent : reasons.front().level;
    result.reasons = std::move(reasons);
    return result;
}

} // namespace zelvo::HealthEvaluator
