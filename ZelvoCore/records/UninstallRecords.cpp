/*
 * Gives the uninstaller's enumerations two kinds of text: fixed words that do not change with the
 * language, and display texts looked up through L at each call. Where a word can also be parsed
 * back, one table serves both directions, so they cannot drift apart. The display texts come from
 * switches instead, so a new case needs a table row as well as a branch in each switch. The rule
 * on which kinds of application may be removed also lives here, and the texts naming another
 * manager must agree with it.
 */
#include "records/UninstallRecords.h"

#include "text/I18n.h"

namespace zelvo {

namespace {

// Rows are found by value, not by position, so their order is free. A kind without a row would
// turn into an empty string and could not be parsed back.
constexpr EnumNames<AppKind, 9> kAppKinds{{
    {AppKind::appImage, "app-image"},
    {AppKind::appFolder, "app-folder"},
    {AppKind::userProgram, "user-program"},
    {AppKind::userManaged, "user-managed"},
    {AppKind::flatpakUser, "flatpak-user"},
    {AppKind::flatpakSystem, "flatpak-system"},
    {AppKind::snap, "snap"},
    {AppKind::systemPackage, "system-package"},
    {AppKind::systemOther, "system-other"},
}};

constexpr EnumNames<LeftoverKind, 10> kLeftoverKinds{{
    {LeftoverKind::cache, "cache"},
    {LeftoverKind::preferences, "preferences"},
    {LeftoverKind::applicationSupport, "application-support"},
    {LeftoverKind::containers, "containers"},
    {LeftoverKind::logs, "logs"},
    {LeftoverKind::launchAgent, "launch-agent"},
    {LeftoverKind::savedState, "saved-state"},
    {LeftoverKind::other, "other"},
    {LeftoverKind::desktopEntry, "desktop-entry"},
    {LeftoverKind::icon, "icon"},
}};

// The word "failed" also stands in the table of uninstall statuses below, so a stored word does
// not show which enumeration it belongs to; the caller must pick the matching parser.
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

std::string_view toString(AppKind kind) { return enumToString(kAppKinds, kind); }

std::optional<AppKind> appKindFromString(std::string_view text) { return enumFromString(kAppKinds, text); }

// A list of what may be removed, so a kind added to the enumeration counts as protected until it
// is named here. managedByText must return an empty text for exactly these kinds.
bool isRemovable(AppKind kind)
{
    return kind == AppKind::appImage || kind == AppKind::appFolder || kind == AppKind::userProgram
        || kind == AppKind::flatpakUser;
}

std::string text(AppKind kind)
{
    switch (kind) {
    // Returned without a lookup, as is "Snap" below, so both read the same in every language.
    case AppKind::appImage: return "AppImage";
    case AppKind::appFolder: return L("应用文件夹");
    case AppKind::userProgram: return L("个人程序");
    case AppKind::userManaged: return L("其他工具安装");
    case AppKind::flatpakUser: return L("Flatpak（个人）");
    case AppKind::flatpakSystem: return L("Flatpak（系统）");
    case AppKind::snap: return "Snap";
    case AppKind::systemPackage: return L("系统软件包");
    case AppKind::systemOther: return L("系统安装");
    }
    return {};
}

// The package name fills {0}; systemOther has no such slot and ignores it. Only userManaged tests
// for an empty name, so the dpkg, Flatpak and Snap texts need one from the caller.
std::string managedByText(AppKind kind, const std::string& package)
{
    switch (kind) {
    case AppKind::systemPackage: return L("由系统的软件包管理器（dpkg）安装为「{0}」，请用系统的软件管理工具卸载", package);
    case AppKind::flatpakSystem: return L("由 Flatpak 安装在系统中（{0}），卸载需要管理员权限", package);
    case AppKind::snap: return L("由 Snap 管理（{0}），请用 snap 卸载", package);
    case AppKind::systemOther: return L("由管理员安装在系统文件夹中，卸载需要管理员权限");
    case AppKind::userManaged:
        // With package "foo" the text names foo twice, as installer and as the place to uninstall;
        // without a name it speaks only of a folder managed by another tool.
        return package.empty() ? L("位于其他工具管理的文件夹中，请用安装它的工具卸载")
                               : L("由 {0} 安装，请在 {0} 中卸载", package);
    // The kinds isRemovable accepts: no other manager to name, hence the empty text.
    case AppKind::appImage:
    case AppKind::appFolder:
    case AppKind::userProgram:
    case AppKind::flatpakUser: return {};
    }
    return {};
}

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
    case LeftoverKind::applicationSupport: return L("应用数据");
    case LeftoverKind::containers: return L("沙盒容器");
    case LeftoverKind::logs: return L("日志");
    case LeftoverKind::launchAgent: return L("自启动项");
    case LeftoverKind::savedState: return L("窗口状态");
    case LeftoverKind::other: return L("其他");
    case LeftoverKind::desktopEntry: return L("菜单项");
    case LeftoverKind::icon: return L("图标");
    }
    // A value outside the enumeration reads as "other" here, while toString gives an empty string
    // for it.
    return L("其他");
}

// Written as a switch rather than a table because this word is only produced here, with no parser
// to share it.
std::string_view toString(HeldBackReason reason)
{
    switch (reason) {
    case HeldBackReason::protectedData: return "protected";
    case HeldBackReason::inUse: return "in-use";
    case HeldBackReason::noPermission: return "no-permission";
    case HeldBackReason::usersOwn: return "users-own";
    }
    // The fallback matches the one in text() below, so word and display text agree even for a
    // value outside the enumeration.
    return "protected";
}

std::string text(HeldBackReason reason)
{
    switch (reason) {
    case HeldBackReason::protectedData: return L("受保护的数据");
    case HeldBackReason::inUse: return L("正在使用");
    case HeldBackReason::noPermission: return L("没有删除权限");
    case HeldBackReason::usersOwn: return L("不是该应用的文件");
    }
    return L("受保护的数据");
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
    // An unexpected value is shown as a failed quit, not as a successful one.
    return L("未能退出");
}

std::string_view toString(AppUninstallStatus status) { return enumToString(kUninstallStatuses, status); }

std::optional<AppUninstallStatus> appUninstallStatusFromString(std::string_view text)
{
    return enumFromString(kUninstallStatuses, text);
}

} // namespace zelvo
