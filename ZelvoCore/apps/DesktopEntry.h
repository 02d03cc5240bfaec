#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

struct HomeLayout;

// One desktop entry file as the Desktop Entry specification defines it, read with GLib's key-file
// reader: the keys the uninstaller and the startup items use, names in the interface language.
struct DesktopEntry {
    std::string path;
    std::string id; // the desktop-file id, "org.example.Tool.desktop"
    std::string type;
    std::string name;             // localised; the untranslated name when there is no translation
    std::string untranslatedName; // Name as written without a locale
    std::string icon;
    std::string exec;                  // as written (unescaped)
    std::vector<std::string> execArgs; // split as the specification quotes them, field codes dropped
    std::string tryExec;
    std::string startupWMClass;
    std::string version; // the application's own version where the entry carries one (AppImage)
    bool hidden = false;
    bool noDisplay = false;
    std::vector<std::string> onlyShowIn;
    std::vector<std::string> notShowIn;
    std::optional<bool> autostartEnabled; // X-GNOME-Autostart-enabled
    std::string flatpakId;                // X-Flatpak
    std::string snapName;                 // X-SnapInstanceName
};

namespace DesktopEntries {

inline constexpr std::string_view kEnding = ".desktop";

// The desktop-file id of an entry below an applications folder: its path relative to the folder
// with "/" written as "-".
std::string fileId(std::string_view folder, std::string_view path);

// The entry's keys of the group "Desktop Entry", names in `locale` ("pt_BR"; empty: untranslated).
// None when the file cannot be read or holds no such group.
std::optional<DesktopEntry> read(const std::string& path, const std::string& id, std::string_view locale);

// The program the entry's Exec line starts (see commandProgram); none when that cannot be told.
std::optional<std::string> execProgram(const DesktopEntry& entry);
// The program a command line (its words) starts: its first word, or with env (env, /usr/bin/env,
// /bin/env) in front, the first word after env's own arguments as env reads them: assignments,
// -i, -0, -v, -u NAME, --unset=NAME, -C DIR, --chdir=DIR, the signal options, and -S STRING whose
// words are read on. None when env has an option this reading does not know, or nothing follows.
std::optional<std::string> commandProgram(std::vector<std::string> args);

// The spec's OnlyShowIn and NotShowIn rules for the desktops named in `desktops` (none named: no
// desktop is excluded but OnlyShowIn then keeps the entry out).
bool shownIn(const DesktopEntry& entry, const std::vector<std::string>& desktops);

// The desktops the session names in XDG_CURRENT_DESKTOP.
std::vector<std::string> currentDesktops();

// The locale that names entries in the interface language, as desktop entries write it ("zh_CN").
std::string interfaceLocale();

// Where the program `name` is: an absolute name as it is, a bare name in the layout's program
// folders (on a real machine also in the session's search path). Only executable files count.
std::optional<std::string> findProgram(const std::string& name, const HomeLayout& layout);

// The entry of the desktop-file id `id` ("org.example.Tool.desktop") as menus find it: in the first
// of the layout's applications folders that holds one; none when none does or that one is hidden.
std::optional<DesktopEntry> findById(const HomeLayout& layout, const std::string& id, std::string_view locale);

// Writes `path` atomically: the entry at `from` (none: an empty entry) with `changes` applied (a value
// of none removes the key) in its "Desktop Entry" group; comments and translations are kept. The
// error text when it failed.
std::optional<std::string> writeChanged(const std::string& path, const std::optional<std::string>& from,
    const std::map<std::string, std::optional<std::string>>& changes);

} // namespace DesktopEntries
} // namespace zelvo
