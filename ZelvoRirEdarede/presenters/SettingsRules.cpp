/*
 * Works out what the settings modal, the pickers and the legal links show, as plain values made
 * from the arguments. Nothing is kept between calls, so presenters can compare a result with their
 * last one and signal just the differences. Texts are translated while a result is built, so it
 * has to be built again after a language switch.
 */
#include "presenters/SettingsRules.h"

#include "text/I18n.h"

#include <QUrl>

namespace zelvo::app {

std::vector<ThemeSegment> themeSegments(ThemeMode current)
{
    // The order is the picker's order. Each mode stands here once, so at most one segment ends up
    // selected.
    std::vector<ThemeSegment> segments = {
        {ThemeMode::dark, L("深色"), "moon", false},
        {ThemeMode::light, L("浅色"), "sun.max", false},
        {ThemeMode::system, L("跟随系统"), "circle.lefthalf.filled", false},
    };
    for (auto& s : segments)
        s.selected = s.mode == current;
    return segments;
}

std::vector<LanguageMenuItem> languageMenu(AppLanguage choice, AppLanguage interfaceLanguage,
                                           const std::vector<std::string>& preferredLanguages)
{
    std::vector<LanguageMenuItem> items;
    // The resolved language goes into the label alone; the item's value stays AppLanguage::system,
    // so picking it keeps following the system.
    const AppLanguage resolved = I18n::resolveSystem(preferredLanguages);
    items.push_back({AppLanguage::system, L("跟随系统（{0}）", nativeName(resolved)), "",
                     choice == AppLanguage::system, false});
    bool first = true;
    for (const AppLanguage language : concreteAppLanguages()) {
        // The interface language gets no second name, as it would repeat the first.
        // separatorBefore is true for the first language and false for the rest, which puts one
        // divider right below the system item.
        items.push_back({language, nativeName(language),
                         language == interfaceLanguage ? std::string() : localizedName(language), choice == language,
                         first});
        first = false;
    }
    return items;
}

std::string languagePickerLabel(AppLanguage choice)
{
    return choice == AppLanguage::system ? L("跟随系统") : nativeName(choice);
}

std::optional<std::string> autoLaunchToast(bool before, bool after)
{
    if (before == after)
        return std::nullopt;
    // The two values differ here, so before alone gives the direction: true means it was just
    // switched off.
    return before ? L("已关闭开机自动运行") : L("已开启开机自动运行");
}

ToastText recheckToast(const PermissionsStatus& status)
{
    if (status.fullDiskAccess)
        return {L("已确认文件访问权限"), ToastKind::success};
    return {L("仍未获得文件访问权限：允许后请重启本应用再复检"), ToastKind::info};
}

PermissionRow permissionRow(const std::optional<PermissionsStatus>& status, bool systemProtects,
                            const std::optional<std::string>& settingsLink)
{
    PermissionRow row;
    // No status yet counts as not granted: amber tag, empty detail and the grant button shown.
    row.granted = status && status->fullDiskAccess;
    row.tag = row.granted ? L("已授权") : L("未授权");
    row.tagTone = row.granted ? Kit::TagTone::green : Kit::TagTone::amber;
    row.shieldColor = row.granted ? "green" : "amber";
    if (!status)
        row.detail = "";
    else if (!systemProtects)
        // The probe grants here because nothing is withheld; say so rather than speak of a grant.
        row.detail = L("本应用以你的账户运行：你的账户能读取的文件它都能扫描，无需另外授权；系统文件和其他用户的文件受文件权限保护，会自动排除。");
    else
        row.detail = status->detail;
    row.showGrantButton = !row.granted;
    // Set even when the access is granted and the button hidden, so it says nothing about whether
    // the button shows.
    row.grantEnabled = settingsLink.has_value();
    if (!row.grantEnabled)
        row.grantDisabledReason = L("这个系统没有可以打开的授权设置。");
    if (status)
        for (const LockedPlace& place : status->lockedPlaces)
            row.lockedPlaces.push_back({place.kind == LockedPlace::Kind::systemLogs ? L("系统日志") : L("系统崩溃报告"), place.path});
    if (!row.lockedPlaces.empty())
        row.lockedNote = L("这些位置里的文件属于系统，只有管理员能删除；清理时会跳过它们。");
    // Without protection the card stands or falls with the locked places: none gives visible =
    // false, one or more gives a card without the access row.
    if (!systemProtects) {
        // "Granted" would name a grant that does not exist here; what is true is which places are
        // closed to this user.
        row.showAccessRow = false;
        row.visible = !row.lockedPlaces.empty();
    }
    return row;
}

std::optional<std::string> fullDiskAccessSettingsLink(bool systemProtects)
{
    // Only the system with this protection has a settings page for it.
    (void)systemProtects;
    return std::nullopt;
}

std::optional<std::string> legalPageURL(const std::string& siteRoot, const std::string& page, AppLanguage language)
{
    if (page != "terms" && page != "privacy")
        return std::nullopt;
    // StrictMode makes a malformed root invalid, where the tolerant mode would try to repair it.
    const QUrl root(QString::fromStdString(siteRoot), QUrl::StrictMode);
    // A root ending in a slash is refused too, since its path is "/" and not empty; the slash
    // added below would otherwise be doubled. User information in the address is refused as well.
    if (!root.isValid() || root.scheme() != QLatin1String("https") || root.host().isEmpty()
        || !root.userInfo().isEmpty() || !root.path().isEmpty() || root.hasQuery() || root.hasFragment())
        return std::nullopt;
    const bool chinese = language == AppLanguage::zhHans || language == AppLanguage::zhHant;
    return siteRoot + (chinese ? "" : "/en") + "/" + page + "/";
}

std::string legalSiteRoot()
{
    // Fixed when the program is built and returned unchecked; legalPageURL checks the root it is
    // given.
    return ZELVO_LEGAL_SITE_ROOT;
}

} // namespace zelvo::app
