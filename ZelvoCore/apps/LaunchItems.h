#pragma once

#include "apps/DesktopEntry.h"
#include "platform/HomeLayout.h"
#include "records/LaunchItemRecords.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// What starts with the user's session: XDG autostart entries (the user's and the system's) and
// systemd units (the user's own and the system's user units, switched with `systemctl --user`; the
// enabled system services, listed read-only). Switching them is done here too.
namespace LaunchItems {

struct ToggleResult {
    bool ok = false;
    std::optional<std::string> error;
    bool operator==(const ToggleResult&) const = default;
};

// How long one systemctl run may take.
inline constexpr double kSystemctlTimeout = 8.0;

// One autostart entry as the Desktop Application Autostart specification reads it: the user's
// file of a name overrides every system file of that name.
struct AutostartEntry {
    std::string name;       // the file name, "tool.desktop"
    std::string userPath;   // the user's file of that name; empty when none
    std::string systemPath; // the most important system file of that name; empty when none
    std::string path;       // the file that decides: the user's when there is one
    DesktopEntry entry;     // that file's keys
    std::optional<std::string> program; // the program it starts, where it is installed
    bool enabled = false;   // neither Hidden nor X-GNOME-Autostart-enabled=false
    LaunchItemLock lock = LaunchItemLock::none;
};

// Whether a folder's name is one whose links enable units ("default.target.wants", ".requires",
// ".upholds").
bool isEnablementFolderName(std::string_view name);

// Whether an entry is switched on by its own keys (Hidden, X-GNOME-Autostart-enabled).
bool autostartSwitchedOn(const DesktopEntry& entry);

// Every autostart entry of the layout's autostart folders (Type=Application only), by file name.
std::vector<AutostartEntry> autostartEntries(const HomeLayout& layout, const std::vector<std::string>& desktops,
    std::string_view locale);

// One systemd unit file that can be enabled (it has an [Install] section).
struct UnitFile {
    std::string name; // "tool.service"
    std::string path; // the file that decides (the most important folder's)
    bool userOwned = false; // in the user's own unit folders
    std::string description;
    std::optional<std::string> program; // ExecStart's program as written
    bool enabled = false;
    bool masked = false;
    std::vector<std::string> enablementLinks; // its links in the user's ".wants"-like folders
};

// Units of a unit file's text: description, ExecStart's program, whether it can be enabled.
struct UnitText {
    std::string description;
    std::optional<std::string> program;
    bool installable = false;
};
UnitText parseUnit(std::string_view text);

// The user units of the user's and of the system's user-unit folders, by name.
std::vector<UnitFile> userUnits(const HomeLayout& layout);
// The system services that start with the machine (enabled through /etc/systemd/system).
std::vector<UnitFile> systemServices(const HomeLayout& layout);

// Names of active units as `systemctl list-units --plain --no-legend` prints them.
std::set<std::string> parseActiveUnits(std::string_view output);
// Whether `systemctl --user is-system-running` printed a state of a manager that answers.
bool managerAnswers(std::string_view isSystemRunningOutput);

// Running first, then by lower-cased label.
bool launchItemOrder(const LaunchItem& a, const LaunchItem& b);

// Every startup item of the layout; blocks on up to two systemctl runs.
std::vector<LaunchItem> list(const HomeLayout& layout, const std::vector<std::string>& desktops, std::string_view locale);
// This process's layout, the session's desktops, the interface language.
std::vector<LaunchItem> list();

// Switches the item with this id. The item is found again by its id; the caller's path is not
// trusted, and an item that cannot be switched here is not switched.
ToggleResult setEnabled(const HomeLayout& layout, const std::vector<std::string>& desktops, const std::string& id,
    bool enabled);
ToggleResult setEnabled(const std::string& id, bool enabled, const std::string& path);

} // namespace LaunchItems
} // namespace zelvo
