#pragma once

// The settings modal's, the pickers' and the disclaimer's rules: the theme segments, the language
// menu, the launch-at-login and permission toasts, the full-disk-access row and the legal links.

#include "kit/KitValues.h"
#include "model/ModelValues.h"

#include "store/AppPaths.h"
#include "store/Settings.h"
#include "text/AppLanguage.h"

#include <optional>
#include <string>
#include <vector>

namespace zelvo::app {

// ---- theme picker ----
struct ThemeSegment {
    ThemeMode mode = ThemeMode::dark;
    std::string label;
    std::string symbol;
    bool selected = false;
    bool operator==(const ThemeSegment&) const = default;
};
std::vector<ThemeSegment> themeSegments(ThemeMode current);

// ---- language menu ----
struct LanguageMenuItem {
    AppLanguage value = AppLanguage::system;
    std::string label;     // the native name ("跟随系统（…）" for the system item)
    std::string secondary; // the name in the interface language; empty for the interface language itself
    bool checked = false;
    bool separatorBefore = false;
    bool operator==(const LanguageMenuItem&) const = default;
};
// "Follow the system" (naming what the preferred languages resolve to), a divider, then the 13
// languages. The check mark stands on the stored choice only.
std::vector<LanguageMenuItem> languageMenu(AppLanguage choice, AppLanguage interfaceLanguage,
                                           const std::vector<std::string>& preferredLanguages);
// The picker button's text: "跟随系统" for the system choice, else the native name.
std::string languagePickerLabel(AppLanguage choice);

// ---- settings toasts ----
// The toast after the launch-at-login switch, when the stored value changed; none when it did not
// (the view-model has already reported a failure).
std::optional<std::string> autoLaunchToast(bool before, bool after);

struct ToastText {
    std::string text;
    ToastKind kind = ToastKind::info;
    bool operator==(const ToastText&) const = default;
};
ToastText recheckToast(const PermissionsStatus& status);

// ---- full disk access ----
// A place the scans visit whose files only an administrator may remove: its name and folder.
struct LockedPlaceRow {
    std::string name;
    std::string path;
    bool operator==(const LockedPlaceRow&) const = default;
};
struct PermissionRow {
    // The card at all. A system that withholds nothing from the user's own processes has no
    // access to grant: the card then only names the places closed to this user, and is left out
    // when there are none.
    bool visible = true;
    // The access row (tag, detail, recheck and grant buttons): only where access is granted.
    bool showAccessRow = true;
    std::vector<LockedPlaceRow> lockedPlaces;
    // What the listed places mean for a clean; empty without places.
    std::string lockedNote;
    bool granted = false;
    std::string tag;
    Kit::TagTone tagTone = Kit::TagTone::amber; // green or amber
    std::string shieldColor; // "green", "amber"
    std::string detail;
    // "去授权": offered only while not granted; disabled with `grantDisabledReason` where the
    // system has no such setting to open.
    bool showGrantButton = false;
    bool grantEnabled = false;
    std::string grantDisabledReason;
    bool operator==(const PermissionRow&) const = default;
};
// `systemProtects`: whether this system withholds other applications' data at all; `settingsLink`:
// the system's page for granting access, none where there is none.
PermissionRow permissionRow(const std::optional<PermissionsStatus>& status, bool systemProtects,
                            const std::optional<std::string>& settingsLink);
// Where the system grants full disk access; none on a system without such a setting.
std::optional<std::string> fullDiskAccessSettingsLink(bool systemProtects);

// ---- legal pages ----
// The terms ("terms") or privacy ("privacy") page for a language: the site root, "/en" unless the
// language is Simplified or Traditional Chinese, then "/<page>/". None unless the root is a valid
// https address without path, query or fragment and the page is one of the two.
std::optional<std::string> legalPageURL(const std::string& siteRoot, const std::string& page, AppLanguage language);
// The build's site root.
std::string legalSiteRoot();

} // namespace zelvo::app
