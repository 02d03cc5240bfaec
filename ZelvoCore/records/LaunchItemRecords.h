#pragma once

// Value records of the startup items the uninstaller lists and toggles. Plain data, in memory only.

#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// Where a startup item comes from.
enum class LaunchItemScope {
    autostart,         // an XDG autostart entry of the user's own
    systemAutostart,   // an XDG autostart entry the system provides (the user may override it)
    userService,       // a systemd user unit of the user's own
    systemUserService, // a systemd user unit the system provides
    systemService,     // an enabled systemd system service (read-only)
};

std::string_view toString(LaunchItemScope scope);
std::optional<LaunchItemScope> launchItemScopeFromString(std::string_view text);

// Why an item cannot be switched here; none when it can.
enum class LaunchItemLock {
    none,
    adminRights,    // a system service: only its administrator switches it
    otherDesktop,   // the entry starts only in other desktops (OnlyShowIn, NotShowIn)
    missingProgram, // the program it starts is not installed (TryExec)
};

std::string_view toString(LaunchItemLock lock);
std::optional<LaunchItemLock> launchItemLockFromString(std::string_view text);

// One startup item; its identity is `id` (its scope's source and its file name). The lister sets
// every field.
struct LaunchItem {
    std::string id;
    std::string label; // the entry's name, or the unit's name
    std::string path;  // absolute path of the file that decides (the user's override when there is one)
    LaunchItemScope scope = LaunchItemScope::autostart;
    std::string program; // as shown; undeclaredProgramText() when the item declares none
    bool runAtLoad = false; // starts with the session (autostart) or the user manager (units)
    bool loaded = false;    // running now
    bool canToggle = false;
    bool disabled = false;
    LaunchItemLock lock = LaunchItemLock::none;

    bool operator==(const LaunchItem&) const = default;
};

// The program shown for an item that declares no executable, in the current interface language.
std::string undeclaredProgramText();

} // namespace zelvo
