#pragma once

#include "records/HardwareRecords.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zelvo::AlertPolicy {

using Clock = std::chrono::system_clock;

inline constexpr double cooldown = 43'200; // seconds

// What the watchdog remembers of the alerts it raised.
struct Memory {
    std::optional<Clock::time_point> diskAlertAt{};
    std::optional<int64_t> diskAlertFreeBytes{};
    std::optional<Clock::time_point> thermalAlertAt{};

    // JSON object with only the keys that have values; times are seconds since 2001-01-01 UTC.
    std::string encode() const;
    // None when the text is not a JSON object or a key holds the wrong type.
    static std::optional<Memory> decode(const std::string& json);

    bool operator==(const Memory&) const = default;
};

bool shouldAlertDisk(const DiskUsage& usage, const Memory& memory, Clock::time_point now);
bool shouldAlertThermal(ThermalState state, const Memory& memory, Clock::time_point now);

} // namespace zelvo::AlertPolicy
