/*
 * Supplies the enum strings and the display texts of the hardware records. Each enum has one
 * table, read by toString in one direction and by its FromString function in the other. The
 * display functions choose their text when called and store nothing in the record.
 */
#include "records/HardwareRecords.h"

#include "records/RecordSupport.h"
#include "text/I18n.h"

namespace zelvo {

namespace {

constexpr EnumNames<DiskCapacitySource, 2> kCapacitySources{{
    {DiskCapacitySource::native, "native"},
    {DiskCapacitySource::statfs, "statfs"},
}};
constexpr EnumNames<ThermalState, 5> kThermalStates{{
    {ThermalState::nominal, "nominal"},
    {ThermalState::fair, "fair"},
    {ThermalState::serious, "serious"},
    {ThermalState::critical, "critical"},
    {ThermalState::unknown, "unknown"},
}};
constexpr EnumNames<TemperatureSource, 3> kTemperatureSources{{
    {TemperatureSource::powermetrics, "powermetrics"},
    {TemperatureSource::sysctl, "sysctl"},
    {TemperatureSource::unavailable, "unavailable"},
}};
// A new kind needs a row here as well as an enumerator, since both conversions know only what the
// table lists.
constexpr EnumNames<DeviceKind, 4> kDeviceKinds{{
    {DeviceKind::disk, "disk"},
    {DeviceKind::timeMachine, "timeMachine"},
    {DeviceKind::bluetooth, "bluetooth"},
    {DeviceKind::other, "other"},
}};

} // namespace

std::string_view toString(DiskCapacitySource v) { return enumToString(kCapacitySources, v); }
std::string_view toString(ThermalState v) { return enumToString(kThermalStates, v); }
std::string_view toString(TemperatureSource v) { return enumToString(kTemperatureSources, v); }
std::string_view toString(DeviceKind v) { return enumToString(kDeviceKinds, v); }

std::optional<DiskCapacitySource> diskCapacitySourceFromString(std::string_view raw) { return enumFromString(kCapacitySources, raw); }
std::optional<ThermalState> thermalStateFromString(std::string_view raw) { return enumFromString(kThermalStates, raw); }
std::optional<TemperatureSource> temperatureSourceFromString(std::string_view raw) { return enumFromString(kTemperatureSources, raw); }
std::optional<DeviceKind> deviceKindFromString(std::string_view raw) { return enumFromString(kDeviceKinds, raw); }

// A function-local static is built on first use, so a HardwareStatus created while other globals
// are still being set up gets a finished value to copy.
const DiskUsage& DiskUsage::empty()
{
    // Unnamed until measured; shown as the system disk.
    static const DiskUsage value{.name = "", .mountPoint = "/"};
    return value;
}

// The fallback is worked out here and `name` stays empty, so a language change alters the shown
// text but not how two records compare.
std::string DiskUsage::displayName() const { return name.empty() ? L("系统磁盘") : name; }

std::string HardwareStatus::modelDisplayName() const { return modelName.empty() ? L("电脑") : modelName; }

// Goes through text(HealthLevel), which gives an empty string for a value outside its four levels.
std::string HardwareStatus::healthText() const { return text(assessment.level); }

} // namespace zelvo
