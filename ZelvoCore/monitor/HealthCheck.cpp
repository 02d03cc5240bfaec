/*
 * Turns a hardware status, the permission state and the last cleaning record into a report in the
 * interface language. The reasons from the assessment become findings first, and dimensions
 * without a reason get a reassuring line instead. Battery, file access and cleaning history
 * follow. The highest severity among the findings then decides which summary is written, and
 * sorting comes last.
 */
#include "monitor/HealthCheck.h"

#include "monitor/HealthEvaluator.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <algorithm>

namespace zelvo {

std::optional<HealthSeverity> healthSeverityFromRaw(int raw)
{
    // Keeps a stored or received number within the enum: 3 gives urgent, while 4 or -1 gives
    // nothing.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<HealthSeverity>(raw);
}

namespace HealthCheck {

namespace {

using D = HealthReason::Dimension;

const char* symbolOf(D dimension)
{
    switch (dimension) {
    case D::disk: return "internaldrive";
    case D::thermal: return "thermometer.high";
    case D::memory: return "memorychip";
    case D::cpu: return "cpu";
    }
    return "";
}

std::string advice(D dimension, const std::string& reasonText)
{
    switch (dimension) {
    case D::disk: return L("{0}，建议清理一下。", reasonText);
    case D::cpu: return L("{0}，可在「系统监视器」查看占用较高的进程。", reasonText);
    case D::thermal: return L("{0}，可能会降频，建议暂停高负载任务。", reasonText);
    case D::memory: return L("{0}，建议关闭不用的应用。", reasonText);
    }
    return reasonText;
}

HealthFinding reasonFinding(const HealthReason& reason, const DiskUsage& disk)
{
    std::string text = reason.detail();
    if (reason.dimension == D::disk)
        text = disk.displayName() + " " + text;
    // Advice is added only from attention upwards; a milder reason is stated as a plain sentence.
    const bool pressing = reason.level == HealthLevel::attention || reason.level == HealthLevel::critical;
    return HealthFinding{
        .id = std::string(toString(reason.dimension)),
        .symbol = symbolOf(reason.dimension),
        .title = reason.title(),
        .detail = pressing ? advice(reason.dimension, text) : L("{0}。", text),
        .severity = severity(reason.level),
    };
}

} // namespace

// Converts by number, so the levels must keep the same order and values as the severities: a level
// with value 2 becomes attention.
HealthSeverity severity(HealthLevel level) { return static_cast<HealthSeverity>(static_cast<int>(level)); }

HealthSeverity diskSeverity(const DiskUsage& usage) { return severity(HealthEvaluator::disk(usage)); }

HealthReport run(const HardwareStatus& status, const PermissionsStatus& permissions, const std::optional<CleanLogEntry>& lastLog,
    std::chrono::system_clock::time_point now)
{
    std::vector<HealthFinding> findings;
    // Indexed by the dimension's numeric value, so the array has to grow with the enum.
    bool has[4] = {};
    for (const auto& reason : status.assessment.reasons) {
        has[static_cast<int>(reason.dimension)] = true;
        findings.push_back(reasonFinding(reason, status.disk));
    }
    auto hasReason = [&](D d) { return has[static_cast<int>(d)]; };

    if (!hasReason(D::disk)) {
        findings.push_back({"disk", "internaldrive", L("磁盘空间充足"),
            L("{0} 可用 {1} / {2}。", status.disk.displayName(), Format::diskBytes(status.disk.freeBytes, 1), Format::diskBytes(status.disk.totalBytes, 0)),
            HealthSeverity::good});
    }
    // A thermal reason also suppresses this line, since calling the processor steady next to a
    // heat warning would contradict it.
    if (!hasReason(D::cpu) && !hasReason(D::thermal)) {
        findings.push_back({"cpu", "cpu", L("CPU 运行平稳"), L("当前负载 {0}%，{1} 核。", status.cpu.usagePercent, status.cpu.coreCount),
            HealthSeverity::good});
    }
    if (!hasReason(D::memory)) {
        findings.push_back({"memory", "memorychip", L("内存压力正常"),
            L("使用率 {0}%（已用 {1}）；系统会用缓存占满空闲内存，属正常。", status.memory.usedPercent, Format::bytes(status.memory.usedBytes, 1)),
            HealthSeverity::good});
    }
    // The limit is inclusive and applies only on battery power: 15% while discharging is reported,
    // 16% or a charging battery is not.
    if (status.battery.present && !status.battery.charging && status.battery.percent <= 15) {
        findings.push_back({"battery", "battery.25", L("电量较低"), L("剩余 {0}%，请及时接上电源。", status.battery.percent), HealthSeverity::attention});
    }
    if (!permissions.fullDiskAccess) {
        findings.push_back({"fda", "lock.shield", L("未获得文件访问权限"), L("应用容器类缓存将无法统计与清理，可在「设置」中前往授权。"),
            HealthSeverity::info});
    }
    if (lastLog) {
        // The log time is a count of milliseconds since the clock's epoch. It passes through a
        // floating-point duration, which needs an explicit cast to the clock's own unit.
        const auto date = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double, std::milli>(lastLog->time)));
        findings.push_back({"last-clean", "clock.arrow.circlepath", L("最近一次清理：{0}", Format::relativeTime(date, now)),
            lastLog->localizedSummary(), HealthSeverity::good});
    } else {
        findings.push_back({"last-clean", "clock.arrow.circlepath", L("尚未清理过"), L("可以在仪表盘点「一键快速扫描」看看有多少可释放的空间。"),
            HealthSeverity::info});
    }

    HealthReport report;
    report.checkedAt = now;
    // The report starts at good and can only rise. The headline below uses the assessment level
    // instead, so a low battery can raise the severity to attention while the headline still
    // praises the hardware.
    for (const auto& f : findings)
        report.severity = std::max(report.severity, f.severity, [](auto a, auto b) { return a < b; });
    report.headline = L("本机健康度：{0}", text(status.assessment.level));
    if (report.severity == HealthSeverity::urgent) {
        // Always finds one, because the urgent severity was taken from this same list. Reasons
        // were added most severe first, so this is the leading one.
        const auto first = std::find_if(findings.begin(), findings.end(), [](const auto& f) { return f.severity == HealthSeverity::urgent; });
        report.summary = L("{0}，需要尽快处理。处理后我会继续安静待着。", first->title);
    } else if (report.severity == HealthSeverity::attention) {
        // Information lines are not counted: a low battery, a filling disk at attention and
        // missing file access give 2.
        const auto count = std::count_if(findings.begin(), findings.end(), [](const auto& f) { return f.severity > HealthSeverity::info; });
        report.summary = Lp("有 {0} 项需要留意，不算紧急；其余各项正常。之后我会安静待着，有严重情况再提醒你。", count);
    } else {
        // Also reached when the worst finding is mere information, such as missing file access.
        report.summary = L("体检一切正常：磁盘可用 {0}，CPU {1}%。之后我会安静待着，有情况再叫你。", Format::diskBytes(status.disk.freeBytes, 1),
            status.cpu.usagePercent);
    }
    // Stable, so findings of equal severity stay in the order they were added.
    std::stable_sort(findings.begin(), findings.end(), [](const auto& a, const auto& b) { return a.severity > b.severity; });
    report.findings = std::move(findings);
    return report;
}

} // namespace HealthCheck
} // namespace zelvo
