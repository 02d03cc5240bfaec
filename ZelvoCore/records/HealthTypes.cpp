/*
 * Turns health levels, memory pressure and the reasons behind an assessment into text. The
 * toString functions give fixed identifiers that the FromString functions read back, while the
 * text functions give localised words for display. A HealthReason builds its title and detail from
 * its dimension, level and figures, and HealthAssessment::summary joins the two for its first
 * reason.
 */
#include "records/HealthTypes.h"

#include "text/Format.h"
#include "text/I18n.h"

namespace zelvo {

std::optional<HealthLevel> healthLevelFromRaw(int raw)
{
    // The bounds have to follow the enumerators. Raw 3 is accepted and 4 gives nothing; cast
    // unchecked, a stray number would become a level that text answers with an empty string.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<HealthLevel>(raw);
}

std::string text(HealthLevel level)
{
    switch (level) {
    case HealthLevel::excellent: return L("极佳");
    case HealthLevel::good: return L("良好");
    case HealthLevel::attention: return L("需关注");
    case HealthLevel::critical: return L("告急");
    }
    return {};
}

std::string_view toString(MemoryPressure pressure)
{
    switch (pressure) {
    case MemoryPressure::normal: return "normal";
    case MemoryPressure::warning: return "warning";
    case MemoryPressure::critical: return "critical";
    case MemoryPressure::unknown: return "unknown";
    }
    // Reached only by a value outside the enumerators. With no default label in the switch,
    // compilers can warn when a new enumerator has no case.
    return "unknown";
}

std::optional<MemoryPressure> memoryPressureFromString(std::string_view raw)
{
    // Tries each value through toString, so the spellings stand in one place. A new enumerator
    // must join this list too, or its own string would not be read back.
    for (auto p : {MemoryPressure::normal, MemoryPressure::warning, MemoryPressure::critical, MemoryPressure::unknown})
        if (toString(p) == raw)
            return p;
    return std::nullopt;
}

std::string text(MemoryPressure pressure)
{
    switch (pressure) {
    case MemoryPressure::normal: return L("正常");
    case MemoryPressure::warning: return L("警告");
    case MemoryPressure::critical: return L("严重");
    case MemoryPressure::unknown: return L("未知");
    }
    return {};
}

std::string_view toString(HealthReason::Dimension dimension)
{
    switch (dimension) {
    case HealthReason::Dimension::disk: return "disk";
    case HealthReason::Dimension::cpu: return "cpu";
    case HealthReason::Dimension::thermal: return "thermal";
    case HealthReason::Dimension::memory: return "memory";
    }
    return "disk";
}

std::optional<HealthReason::Dimension> healthDimensionFromString(std::string_view raw)
{
    using D = HealthReason::Dimension;
    for (auto d : {D::disk, D::cpu, D::thermal, D::memory})
        if (toString(d) == raw)
            return d;
    return std::nullopt;
}

std::string HealthReason::title() const
{
    // Disk and thermal have three wordings: critical, attention, and the mildest for any other
    // level. Memory has two, so everything below critical shares one.
    const bool crit = level == HealthLevel::critical;
    const bool attn = level == HealthLevel::attention;
    switch (dimension) {
    case Dimension::disk: return crit ? L("磁盘空间告急") : attn ? L("磁盘空间偏紧") : L("磁盘占用较多");
    case Dimension::thermal: return crit ? L("机器严重过热") : attn ? L("机器温度较高") : L("机器略有发热");
    case Dimension::memory: return crit ? L("内存严重不足") : L("内存压力偏大");
    case Dimension::cpu: return attn ? L("CPU 负载很高") : L("CPU 负载较高");
    }
    return {};
}

std::string HealthReason::detail() const
{
    switch (dimension) {
    // The arguments fill the placeholders by position: with usedPercent 91 the second part reads
    // 91%. Swapping them would put the byte figure before the percent sign.
    case Dimension::disk: return L("可用 {0}，已用 {1}%", Format::diskBytes(freeBytes, 1), usedPercent);
    case Dimension::cpu: return L("当前负载 {0}%", cpuPercent);
    case Dimension::thermal:
        return level == HealthLevel::critical ? L("系统热状态严重") : level == HealthLevel::attention ? L("系统热状态较高") : L("系统热状态轻微");
    case Dimension::memory: return L("系统内存压力：{0}", text(memoryPressure));
    }
    return {};
}

std::optional<std::string> HealthAssessment::summary() const
{
    // Must come before front(), which is undefined on an empty vector.
    if (reasons.empty())
        return std::nullopt;
    // Only the first reason is shown, so the order of `reasons` decides what the user reads. A
    // critical disk reason at 95 percent gives its title, a middle dot, then the free space and
    // 95%.
    return reasons.front().title() + " \u00B7 " + reasons.front().detail();
}

} // namespace zelvo
