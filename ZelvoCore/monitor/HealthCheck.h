#pragma once

#include "records/HardwareRecords.h"
#include "store/AppPaths.h"
#include "store/LogStore.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {

// Weight of one report line; a higher value is more pressing.
enum class HealthSeverity : int { good = 0, info = 1, attention = 2, urgent = 3 };

inline bool operator<(HealthSeverity a, HealthSeverity b) { return static_cast<int>(a) < static_cast<int>(b); }
inline bool operator>(HealthSeverity a, HealthSeverity b) { return b < a; }

std::optional<HealthSeverity> healthSeverityFromRaw(int raw);

struct HealthFinding {
    std::string id; // "disk", "cpu", "thermal", "memory", "battery", "fda", "last-clean"
    std::string symbol;
    std::string title;
    std::string detail;
    HealthSeverity severity = HealthSeverity::good;

    bool operator==(const HealthFinding&) const = default;
};

struct HealthReport {
    std::chrono::system_clock::time_point checkedAt{};
    HealthSeverity severity = HealthSeverity::good;
    std::string headline{};
    std::string summary{};
    std::vector<HealthFinding> findings{}; // most severe first

    bool operator==(const HealthReport&) const = default;
};

namespace HealthCheck {

HealthSeverity severity(HealthLevel level);
HealthSeverity diskSeverity(const DiskUsage& usage);
// The report in the current interface language.
HealthReport run(const HardwareStatus& status, const PermissionsStatus& permissions, const std::optional<CleanLogEntry>& lastLog,
    std::chrono::system_clock::time_point now);

} // namespace HealthCheck
} // namespace zelvo
