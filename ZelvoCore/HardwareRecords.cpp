/*
 * Converts hardware enums to stable text names and back, with one constexpr table per enum serving
 * both directions. The toString and FromString functions only pick the table, so a name written by
 * one is read back by the other. It also supplies a shared placeholder disk record.
 */
#include "HardwareRecords.h"

#include <array>
#include <utility>

namespace zelvo {

namespace {

// Matches the whole name, case included; other text gives nullopt, so the caller chooses the
// default.
template <class E, size_t N>
std::optional<E> fromTable(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view raw)
{
    for (const auto& [value, name] : table)
        if (name == raw)
            return value;
    return std::nullopt;
}

// A value with no row yields an empty view, so a new enumerator needs a row here and a larger
// array size. The views point at string literals and stay valid for the whole run.
template <class E, size_t N>
std::string_view nameIn(const std::array<std::pair<E, std::string_view>, N>& table, E value)
{
    for (const auto& [v, name] : table)
        if (v == value)
            return name;
    return {};
}

constexpr std::array<std::pair<DiskCapacitySource, std::string_view>, 2> kCapacitySources{{
    {DiskCapacitySource::native, "native"},
    {DiskCapacitySource::statfs, "statfs"},
}};
// "unknown" is a real row: reading it gives ThermalState::unknown, while unrecognised text gives
// nullopt.
constexpr std::array<std::pair<ThermalState, std::string_view>, 5> kThermalStates{{
    {ThermalState::nominal, "nominal"},
    {ThermalState::fair, "fair"},
    {ThermalState::serious, "serious"},
    {ThermalState::critical, "critical"},
    {ThermalState::unknown, "unknown"},
}};
constexpr std::array<std::pair<TemperatureSource, std::string_view>, 3> kTemperatureSources{{
    {TemperatureSource::powermetrics, "powermetrics"},
    {TemperatureSource::sysctl, "sysctl"},
    {TemperatureSource::unavailable, "unavailable"},
}};
constexpr std::array<std::pair<DeviceKind, std::string_view>, 4> kDeviceKinds{{
    {DeviceKind::disk, "disk"},
    {DeviceKind::timeMachine, "timeMachine"},
    {DeviceKind::bluetooth, "bluetooth"},
    {DeviceKind::other, "other"},
}};

} // namespace

std::string_view toString(DiskCapacitySource v) { return nameIn(kCapacitySources, v); }
std::string_view toString(ThermalState v) { return nameIn(kThermalStates, v); }
std::string_view toString(TemperatureSource v) { return nameIn(kTemperatureSources, v); }
std::string_view toString(DeviceKind v) { return nameIn(kDeviceKinds, v); }

std::optional<DiskCapacitySource> diskCapacitySourceFromString(std::string_view raw) { return fromTable(kCapacitySources, raw); }
std::optional<ThermalState> thermalStateFromString(std::string_view raw) { return fromTable(kThermalStates, raw); }
std::optional<TemperatureSource> temperatureSourceFromString(std::string_view raw) { return fromTable(kTemperatureSources, raw); }
std::optional<DeviceKind> deviceKindFromString(std::string_view raw) { return fromTable(kDeviceKinds, raw); }

// Built on the first call and shared afterwards, so the returned reference stays valid; the fields
// not named here keep their defaults.
const DiskUsage& DiskUsage::empty()
{
    static const DiskUsage value{.name = "Macintosh HD", .mountPoint = "/"};
    return value;
}

std::string HardwareStatus::healthText() const { return text(assessment.level); }

} // namespace zelvo
