/*
 * Converts the uninstall enums to fixed text and back, and gives two of them a label to show. Each
 * enum has one table that serves both directions, so a name written by toString is found again by
 * the matching FromString function. The labels come from text(), which switches over the enum
 * instead, so their wording can change without touching the names.
 */
#include "UninstallRecords.h"

#include "I18n.h"

namespace zelvo {

namespace {

// A new kind needs a row here with the count raised to match, and a case in text(). No two rows
// share a name, so reading one back is unambiguous.
constexpr EnumNames<LeftoverKind, 8> kLeftoverKinds{{
    {LeftoverKind::cache, "cache"},
    {LeftoverKind::preferences, "preferences"},
    {LeftoverKind::applicationSupport, "application-support"},
    {LeftoverKind::containers, "containers"},
    {LeftoverKind::logs, "logs"},
    {LeftoverKind::launchAgent, "launch-agent"},
    {LeftoverKind::savedState, "saved-state"},
    {LeftoverKind::other, "other"},
}};

constexpr EnumNames<AppQuitStatus, 4> kQuitStatuses{{
    {AppQuitStatus::notRunning, "not-running"},
    {AppQuitStatus::graceful, "graceful"},
    {AppQuitStatus::forced, "forced"},
    {AppQuitStatus::failed, "failed"},
}};

constexpr EnumNames<AppUninstallStatus, 3> kUninstallStatuses{{
    {AppUninstallStatus::complete, "complete"},
    {AppUninstallStatus::partial, "partial"},
    {AppUninstallStatus::failed, "failed"},
}};

} // namespace

std::string_view toString(LeftoverKind kind) { return enumToString(kLeftoverKinds, kind); }

std::optional<LeftoverKind> leftoverKindFromString(std::string_view text)
{
    return enumFromString(kLeftoverKinds, text);
}

std::string text(LeftoverKind kind)
{
    switch (kind) {
    case LeftoverKind::cache: return L("缓存");
    case LeftoverKind::preferences: return L("偏好设置");
    case LeftoverKind::applicationSupport: return L("应用支持文件");
    case LeftoverKind::containers: return L("沙盒容器");
    case LeftoverKind::logs: return L("日志");
    case LeftoverKind::launchAgent: return L("启动代理");
    case LeftoverKind::savedState: return L("窗口状态");
    case LeftoverKind::other: return L("其他");
    }
    // Reached only by a value outside the cases above, such as one cast from an integer; it reads
    // as "other".
    return L("其他");
}

std::string_view toString(AppQuitStatus status) { return enumToString(kQuitStatuses, status); }

std::optional<AppQuitStatus> appQuitStatusFromString(std::string_view text)
{
    return enumFromString(kQuitStatuses, text);
}

std::string text(AppQuitStatus status)
{
    switch (status) {
    case AppQuitStatus::notRunning: return L("原本未运行");
    case AppQuitStatus::graceful: return L("正常退出");
    case AppQuitStatus::forced: return L("强制退出");
    case AppQuitStatus::failed: return L("未能退出");
    }
    // An unlisted value reads as a failed quit, never as a clean one.
    return L("未能退出");
}

std::string_view toString(AppUninstallStatus status) { return enumToString(kUninstallStatuses, status); }

std::optional<AppUninstallStatus> appUninstallStatusFromString(std::string_view text)
{
    return enumFromString(kUninstallStatuses, text);
}

} // namespace zelvo
