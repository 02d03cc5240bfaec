#pragma once

#include "records/HardwareRecords.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo {

// Processor load from the kernel's tick counters (smoothed across samples), temperature, load
// averages and thermal state. One shared instance keeps the previous counters between samples.
class CpuSampler {
public:
    static CpuSampler& shared();

    CpuSampler() = default;
    CpuSampler(const CpuSampler&) = delete;
    CpuSampler& operator=(const CpuSampler&) = delete;

    // One full sample; reads the kernel's files, so keep it off the interface thread.
    CpuStats sample();

    static ThermalState thermalState();

    // Overall smoothed load and per-processor percents since the previous call.
    std::pair<int, std::vector<int>> cpuUsage();
    std::pair<std::optional<double>, TemperatureSource> readTemperature();

    static constexpr double smoothing = 0.6;

private:
    struct Tick {
        uint64_t busy = 0;
        uint64_t total = 0;
    };
    struct TempProbe {
        std::chrono::steady_clock::time_point at;
        std::optional<double> value;
        TemperatureSource source = TemperatureSource::unavailable;
    };

    std::mutex m_lock;
    std::optional<std::vector<Tick>> m_last;
    std::optional<double> m_smoothed;
    std::optional<TempProbe> m_tempProbe;
};

} // namespace zelvo
