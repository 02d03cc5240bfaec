#pragma once

#include "base/Service.h"
#include "platform/SysFiles.h"
#include "records/HardwareRecords.h"
#include "records/HealthTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::platform {

// Cumulative tick counts of one processor.
struct CpuTicks {
    uint64_t busy = 0;
    uint64_t total = 0;
};

// Raw memory counters in bytes.
struct MemoryCounters {
    int64_t totalBytes = 0;
    std::optional<int64_t> availableBytes{};
    int64_t freeBytes = 0;
    int64_t buffersBytes = 0;
    int64_t cachedBytes = 0;
    int64_t reclaimableBytes = 0;
    int64_t swapTotalBytes = 0;
    int64_t swapFreeBytes = 0;
};

// The machine's processor, memory, sensors, identity and battery.
class SystemProbe : public Service<SystemProbe> {
public:
    // One entry per active processor in processor order; none when unreadable.
    virtual std::optional<std::vector<CpuTicks>> cpuTicks() = 0;
    virtual int activeProcessorCount() = 0;
    virtual std::optional<std::array<double, 3>> loadAverage() = 0;
    // Processor temperature in degrees Celsius from the kernel's sensors.
    virtual std::optional<double> sensorTemperature() = 0;
    virtual ThermalState thermalState() = 0;
    virtual MemoryPressure memoryPressure() = 0;
    virtual std::optional<MemoryCounters> memory() = 0;
    // A kernel tunable by its dotted name, trimmed; none when missing or blank.
    virtual std::optional<std::string> sysctlString(const std::string& name) = 0;
    virtual std::optional<std::string> machineModel() = 0;
    virtual std::optional<std::string> processorName() = 0;
    // Operating-system name and version as the system itself displays it.
    virtual std::string osDisplayName() = 0;
    virtual BatteryStats battery() = 0;
    // Whether the system withholds other applications' data from the user's own processes.
    virtual bool hasPrivacyProtection() = 0;

    static std::shared_ptr<SystemProbe> makeDefault();
};

class LinuxSystemProbe : public SystemProbe {
public:
    explicit LinuxSystemProbe(ProbeRoots roots = {}) : m_roots(std::move(roots)) {}

    std::optional<std::vector<CpuTicks>> cpuTicks() override;
    int activeProcessorCount() override;
    std::optional<std::array<double, 3>> loadAverage() override;
    std::optional<double> sensorTemperature() override;
    ThermalState thermalState() override;
    MemoryPressure memoryPressure() override;
    std::optional<MemoryCounters> memory() override;
    std::optional<std::string> sysctlString(const std::string& name) override;
    std::optional<std::string> machineModel() override;
    std::optional<std::string> processorName() override;
    std::string osDisplayName() override;
    BatteryStats battery() override;
    bool hasPrivacyProtection() override { return false; }

private:
    ProbeRoots m_roots;
};

// Pressure-stall text of the memory resource mapped onto the pressure levels; unknown when unparsable.
MemoryPressure memoryPressureFromPsi(std::string_view text);

} // namespace zelvo::platform
