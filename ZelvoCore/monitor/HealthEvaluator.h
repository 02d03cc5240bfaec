/*
 * Declares the grading functions and the disk limits they compare against.
 */
#pragma once

#include "records/HardwareRecords.h"
#include "records/HealthTypes.h"

#include <cstdint>

namespace zelvo::HealthEvaluator {

// Free space must fall below its limit, while a percentage only has to reach it: exactly
// 10'000'000'000 bytes free is not yet critical, but 97% used is.
inline constexpr int64_t criticalFreeBytes = 10'000'000'000;
inline constexpr int criticalUsedPercent = 97;
inline constexpr int64_t lowFreeBytes = 25'000'000'000;
inline constexpr int lowUsedPercent = 90;
inline constexpr int busyUsedPercent = 80;

HealthLevel disk(const DiskUsage& usage);
HealthLevel cpu(int percent);
HealthLevel thermal(ThermalState state);
HealthLevel memory(MemoryPressure pressure);

// Reasons for every dimension above excellent, most severe first.
HealthAssessment assess(const DiskUsage& disk, int cpuPercent, ThermalState thermal, MemoryPressure memory);

} // namespace zelvo::HealthEvaluator
