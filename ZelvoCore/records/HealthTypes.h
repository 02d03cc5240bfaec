#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// Grade of one measured dimension; a higher value is worse health.
enum class HealthLevel : int { excellent = 0, good = 1, attention = 2, critical = 3 };

inline bool operator<(HealthLevel a, HealthLevel b) { return static_cast<int>(a) < static_cast<int>(b); }
inline bool operator>(HealthLevel a, HealthLevel b) { return b < a; }
inline bool operator<=(HealthLevel a, HealthLevel b) { return !(b < a); }
inline bool operator>=(HealthLevel a, HealthLevel b) { return !(a < b); }

// None for a raw value outside 0-3.
std::optional<HealthLevel> healthLevelFromRaw(int raw);
// The level word in the current interface language.
std::string text(HealthLevel level);

enum class MemoryPressure { normal, warning, critical, unknown };

std::string_view toString(MemoryPressure pressure);
// Exact match of "normal", "warning", "critical" or "unknown".
std::optional<MemoryPressure> memoryPressureFromString(std::string_view raw);
std::string text(MemoryPressure pressure);

// One reason why a dimension is graded above excellent.
struct HealthReason {
    enum class Dimension { disk, cpu, thermal, memory };

    Dimension dimension = Dimension::disk;
    HealthLevel level = HealthLevel::excellent;
    int64_t freeBytes = 0;
    int usedPercent = 0;
    MemoryPressure memoryPressure = MemoryPressure::normal;
    int cpuPercent = 0;

    // Localised at each call, so they follow a language switch.
    std::string title() const;
    std::string detail() const;

    bool operator==(const HealthReason&) const = default;
};

std::string_view toString(HealthReason::Dimension dimension);
std::optional<HealthReason::Dimension> healthDimensionFromString(std::string_view raw);

struct HealthAssessment {
    HealthLevel level = HealthLevel::excellent;
    std::vector<HealthReason> reasons{}; // most severe first

    // First reason's title and detail joined by " · "; none without reasons.
    std::optional<std::string> summary() const;

    bool operator==(const HealthAssessment&) const = default;
};

} // namespace zelvo
