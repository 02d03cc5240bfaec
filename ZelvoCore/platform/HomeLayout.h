#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// Where a Linux desktop keeps a user's things: the XDG base directories with their defaults, the
// places of the packaging systems (Flatpak, Snap, AppImage) and the system's shared folders. Every
// scan reads the folders it visits from here; none spells one of its own.
//
// Plain values: tests build a layout for a home they made and change any field.
struct HomeLayout {
    std::string home;

    // The user's base directories ($XDG_*_HOME, each an absolute path, else its default).
    std::string cacheHome;  // ~/.cache
    std::string configHome; // ~/.config
    std::string dataHome;   // ~/.local/share
    std::string stateHome;  // ~/.local/state
    std::string binHome;    // ~/.local/bin
    std::string runtimeDir; // $XDG_RUNTIME_DIR; empty when unset

    // The system's base directories, most important first ($XDG_DATA_DIRS, $XDG_CONFIG_DIRS).
    std::vector<std::string> dataDirs;   // /usr/local/share, /usr/share
    std::vector<std::string> configDirs; // /etc/xdg

    // Everything below that the system owns is prefixed with this folder: "" on a real machine, a
    // folder inside the demo home in a demonstration, so a demo never reaches the machine's own.
    std::string systemRoot;

    // The user's own folders: those $XDG_CONFIG_HOME/user-dirs.dirs names, and the English defaults
    // (Desktop, Documents, Downloads, Music, Pictures, Public, Templates, Videos) besides. What lies
    // in them is the user's, never an application's. An entry naming the home itself (the way a
    // folder is switched off) names none.
    std::vector<std::string> userFolders;

    // An XDG variable that was set but is not used: the scans would have taken the user's own
    // files for an application's. Its default is used instead.
    enum class Misplaced { relative, root, home, userFolder, notOwned };
    struct IgnoredVariable {
        std::string name;  // "XDG_CACHE_HOME"
        std::string value; // as set
        Misplaced why = Misplaced::relative;
        bool operator==(const IgnoredVariable&) const = default;
    };
    // The variables resolve() did not use, in the order it read them; callers log them and a page
    // may note them.
    std::vector<IgnoredVariable> ignoredVariables;
    // One line that says which variable was ignored and why, in the interface language.
    std::string ignoredText(const IgnoredVariable& ignored) const;

    // --- The user's places, derived from the fields above.
    std::string trash() const;                // $XDG_DATA_HOME/Trash
    std::string userApplications() const;     // ~/Applications (AppImages, unpacked apps)
    std::string desktopEntries() const;       // $XDG_DATA_HOME/applications
    std::string autostart() const;            // $XDG_CONFIG_HOME/autostart
    std::string userUnits() const;            // $XDG_CONFIG_HOME/systemd/user
    std::string icons() const;                // $XDG_DATA_HOME/icons
    std::string flatpakUser() const;          // $XDG_DATA_HOME/flatpak (the per-user installation)
    std::string flatpakAppData() const;       // ~/.var/app (each Flatpak app's home: cache, config, data)
    std::string snapUserData() const;         // ~/snap (each Snap app's home)
    std::string sessionLogs() const;          // $XDG_DATA_HOME/xorg (X session logs)
    std::string sessionErrors() const;        // ~/.xsession-errors (its rotated copies carry a suffix)
    std::string mozillaHome() const;          // ~/.mozilla (Firefox profiles and crash reports)
    std::string thunderbirdHome() const;      // ~/.thunderbird (mail profiles)
    std::string flatpakUserEntries() const;   // the per-user Flatpak installation's exported desktop entries
    std::string gnomeShellAppState() const;   // $XDG_DATA_HOME/gnome-shell/application_state (GNOME's app usage)

    // --- The system's places (under systemRoot).
    std::string flatpakSystem() const;        // /var/lib/flatpak
    std::string snapInstallations() const;    // /snap
    std::string systemLogs() const;           // /var/log
    std::string systemCrashReports() const;   // /var/crash
    std::string mountTable() const;           // /proc/self/mountinfo
    std::string fileSystemTypes() const;      // /proc/filesystems (which types need a block device)
    std::string flatpakSystemEntries() const; // the system Flatpak installation's exported desktop entries
    std::string snapDesktopEntries() const;   // /var/lib/snapd/desktop/applications
    std::string snapPackages() const;         // /var/lib/snapd/snaps (each installed revision's package file)
    std::string systemOpt() const;            // /opt (add-on software the administrator installed)

    // Folders of desktop entries, the user's first: $XDG_DATA_HOME and every $XDG_DATA_DIRS entry,
    // then the Flatpak and Snap export folders when the data dirs do not name them already.
    std::vector<std::string> applicationFolders() const;
    // XDG autostart folders, the user's first: $XDG_CONFIG_HOME/autostart, then each $XDG_CONFIG_DIRS.
    std::vector<std::string> autostartFolders() const;
    // systemd user-unit folders the user manages ($XDG_CONFIG_HOME/systemd/user, $XDG_DATA_HOME/systemd/user).
    std::vector<std::string> userUnitFolders() const;
    // systemd user-unit folders the system provides (/etc/systemd/user, /usr/local/lib/systemd/user,
    // /usr/lib/systemd/user, ...), listed read-only.
    std::vector<std::string> systemUserUnitFolders() const;
    // Icon folders, the user's first: $XDG_DATA_HOME/icons, ~/.icons, each data dir's icons, pixmaps.
    std::vector<std::string> iconFolders() const;
    // Where a Flatpak app keeps its caches and its configuration: ~/.var/app/<id>/cache, .../config.
    std::string flatpakCache(std::string_view appId) const;
    std::string flatpakConfig(std::string_view appId) const;

    // The Trash folders a user may have at the top of a mounted file system, in the order the
    // freedesktop.org Trash specification tries them: "<top>/.Trash/<uid>", then "<top>/.Trash-<uid>".
    static std::vector<std::string> volumeTrashFolders(std::string_view mountPoint, unsigned uid);
    // The path lies inside a Trash folder of this layout's user: the home Trash or the Trash at the
    // top of another file system ("<top>/.Trash/<uid>", "<top>/.Trash-<uid>").
    bool inTrash(std::string_view path) const;
    // The path is an entry of a Trash folder's files/ or info/ folder (what emptying the Trash removes).
    bool isTrashEntry(std::string_view path) const;

    // Every field in one text: two layouts with the same key name the same folders. Tables built
    // against a layout are kept by it.
    std::string key() const;
    // The icon folders under the home only ($XDG_DATA_HOME/icons, ~/.icons).
    std::vector<std::string> userIconFolders() const;
    // Folders of the user's own programs: ~/.local/bin, ~/bin.
    std::vector<std::string> userProgramFolders() const;
    // Folders where users keep whole applications, one folder or file each: ~/Applications,
    // ~/.local/opt, ~/opt.
    std::vector<std::string> userAppFolders() const;
    // Where a program named without a path is looked for: the user's program folders, then the
    // system's (/usr/local/bin, /usr/bin, /bin, /usr/local/games, /usr/games, /snap/bin).
    std::vector<std::string> programFolders() const;
    // systemd's system unit folders (/etc/systemd/system, /usr/local/lib/systemd/system, ...),
    // listed read-only.
    std::vector<std::string> systemUnitFolders() const;

    // The layout of a home with the environment `env` answers (nullopt: unset). Relative values of
    // the XDG variables are ignored, as the base-directory rules say, and so is a value that names
    // "/", the home or a folder above it, a user folder or a place inside one, or a folder of
    // another user (see ignoredVariables). The user folders are read from user-dirs.dirs.
    using Environment = std::function<std::optional<std::string>(std::string_view)>;
    static HomeLayout resolve(std::string home, const Environment& env);
    // The process environment, read afresh at every lookup.
    static Environment processEnvironment();
    // The layout of a demonstration home: every user folder at its default under `home`, the system's
    // folders under `home`/.system, and nothing read from the environment.
    static HomeLayout forDemoHome(std::string home);
    // This process's layout: the demo home's in capture mode with one, else the real home's with the
    // process environment. Kept while neither the home, the variables nor user-dirs.dirs change.
    static HomeLayout current();

    // The user folder that `path` is or lies in (compared as written), or none.
    std::optional<std::string> userFolderOf(std::string_view path) const;
    // The folders below the home that belong to no application but hold everyone's: the base
    // directories, their shared folders (applications, autostart, icons, Trash, ...), the program
    // and application folders, ~/.local, ~/.var, ~/snap. Never removed as a whole.
    std::vector<std::string> sharedFolders() const;
};

} // namespace zelvo
