/*
 * Plain value records that together make up one snapshot of the machine. HardwareStatus holds the
 * disk, memory, processor, network, battery and device records by value, so copying a snapshot
 * copies all of its data. The defaults describe a machine not yet measured, and the equality
 * operators compare field by field. The enums travel as text through the toString and FromString
 * pairs.
 */
#pragma once

#include "records/HealthTypes.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// Where a disk's free figure comes from.
enum class DiskCapacitySource { native, statfs };
// A zero-initialised ThermalState would be `nominal`, so CpuStats needs its explicit `unknown` to
// keep an unread state from passing as a good one.
enum class ThermalState { nominal, fair, serious, critical, unknown };
enum class TemperatureSource { powermetrics, sysctl, unavailable };
enum class DeviceKind { disk, timeMachine, bluetooth, other };

std::string_view toString(DiskCapacitySource v);
std::string_view toString(ThermalState v);
std::string_view toString(TemperatureSource v);
std::string_view toString(DeviceKind v);
// Each accepts only its exact value strings (case-sensitive).
std::optional<DiskCapacitySource> diskCapacitySourceFromString(std::string_view raw);
// The text "unknown" is a proper value here and gives ThermalState::unknown; text that matches no
// name gives an empty optional.
std::optional<ThermalState> thermalStateFromString(std::string_view raw);
std::optional<TemperatureSource> temperatureSourceFromString(std::string_view raw);
std::optional<DeviceKind> deviceKindFromString(std::string_view raw);

struct DiskUsage {
    std::string name{};
    std::string mountPoint{};
    int64_t totalBytes = 0;
    int64_t usedBytes = 0;
    int64_t freeBytes = 0;
    int64_t strictFreeBytes = 0;
    int64_t purgeableBytes = 0;
    int usedPercent = 0;
    DiskCapacitySource capacitySource = DiskCapacitySource::statfs;

    // A startup disk not yet measured.
    static const DiskUsage& empty();
    // The name shown for the disk: its own name, or "System disk" in the interface language.
    std::string displayName() const;

    bool operator==(const DiskUsage&) const = default;
};

struct MemoryStats {
    int64_t totalBytes = 0;
    int64_t usedBytes = 0;
    int64_t freeBytes = 0;
    int usedPercent = 0;
    int64_t swapUsedBytes = 0;
    int64_t swapTotalBytes = 0;
    MemoryPressure pressure = MemoryPressure::unknown;

    bool operator==(const MemoryStats&) const = default;
};

struct CpuStats {
    std::string model{};
    int coreCount = 0;
    int usagePercent = 0;
    std::vector<int> perCore{};
    // Empty means there is no reading, which is different from 0.0 degrees. A new record pairs it
    // with the source `unavailable`, and code that fills in one has to set the other too.
    std::optional<double> temperatureC{};
    TemperatureSource temperatureSource = TemperatureSource::unavailable;
    std::vector<double> loadAverage{}; // 1, 5 and 15 minutes
    ThermalState thermalState = ThermalState::unknown;

    // The doubles are compared exactly, with no tolerance, and a NaN among them would make a
    // record unequal even to its own copy.
    bool operator==(const CpuStats&) const = default;
};

struct NetworkStats {
    std::string interfaceName{};
    bool isWifi = false;
    std::optional<std::string> ipv4{};
    double downloadBytesPerSec = 0;
    double uploadBytesPerSec = 0;
    // Starts false beside two zero rates, so a reader can tell a rate not yet worked out from a
    // real rate of 0.
    bool rateReady = false;

    bool operator==(const NetworkStats&) const = default;
};

struct ExternalDevice {
    std::string id{};
    std::string name{};
    std::string mountPoint{};
    DeviceKind kind = DeviceKind::disk;
    // Empty says the capacity is not known, whereas 0 would be a stated size.
    std::optional<int64_t> totalBytes{};
    std::optional<int64_t> freeBytes{};
    bool removable = false;
    bool ejectable = false;

    bool operator==(const ExternalDevice&) const = default;
};

// A default record reads 100 percent with `present` false, so test `present` before using the
// percentage.
struct BatteryStats {
    int percent = 100;
    bool charging = false;
    bool present = false;

    bool operator==(const BatteryStats&) const = default;
};

// One snapshot of the machine.
struct HardwareStatus {
    std::chrono::system_clock::time_point timestamp{};
    HealthAssessment assessment{};
    std::string deviceModel{};
    std::string modelName{};
    std::string chip{};
    int64_t memoryTotalBytes = 0;
    std::string osVersion{};
    // Copies the shared startup-disk value, so a new snapshot has "/" as its mount point, where a
    // bare DiskUsage would have an empty one.
    DiskUsage disk = DiskUsage::empty();
    MemoryStats memory{};
    CpuStats cpu{};
    NetworkStats network{};
    std::vector<ExternalDevice> devices{};
    int bluetoothCount = 0;
    BatteryStats battery{};

    // Read from the assessment at each call, so there is no second copy of the level to keep in
    // step.
    HealthLevel health() const { return assessment.level; }
    // The level word, localised at each call.
    std::string healthText() const;
    // The machine's model as shown: its own name, or "Computer" in the interface language.
    std::string modelDisplayName() const;

    // The timestamp takes part, so two snapshots with the same figures taken at different times
    // are not equal.
    bool operator==(const HardwareStatus&) const = default;
};

} // namespace zelvo
