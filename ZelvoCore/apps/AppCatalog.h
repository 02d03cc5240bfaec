#pragma once

#include "base/CancelToken.h"
#include "platform/HomeLayout.h"
#include "records/UninstallRecords.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zelvo {

struct DesktopEntry;

// The names an application's data may be kept under. Ids (desktop-file ids, Flatpak and Snap ids)
// are compared with their letter case, as they are written; the other names (program names,
// window classes, the untranslated name, the last part of a reverse-DNS id) without it.
struct AppNames {
    std::vector<std::string> ids;
    std::vector<std::string> names;
    // Both, ids first.
    std::vector<std::string> all() const;
    bool operator==(const AppNames&) const = default;
};

// A tool of the user's that installs applications into a folder of its own and keeps its record
// there (JetBrains Toolbox, pipx): what it installed is its to remove.
struct HomeAppManager {
    std::string name;                  // as the page names it
    std::string program;               // present while this file is
    std::vector<std::string> records;  // folders whose entries are the applications it installed
    std::string list{};                // where it lists them by name (quoted), when it keeps such a list
    std::string listed{};              // that list's text
};

// One application as the desktop entries of the machine present it.
struct CatalogApp {
    std::string identity; // InstalledApp::path
    AppKind kind = AppKind::appFolder;
    std::string appId; // the desktop-file id without ".desktop", the Flatpak id or the Snap name
    std::string name;  // in the interface language
    std::string untranslatedName;
    std::string version;
    std::string package; // the dpkg package, Flatpak id or Snap name, or the home tool that manages it
    std::string iconName;
    std::string iconPath; // a file to show
    std::vector<std::string> entries;    // the desktop entries that name it, the shown one first
    std::vector<std::string> desktopIds; // their desktop-file ids
    std::vector<std::string> wmClasses;
    std::optional<std::string> program;     // the program its entry starts, as found
    std::optional<std::string> realProgram; // the file that program is
    std::vector<std::string> launcherLinks; // links in the user's program folders that lead into it
    std::vector<std::string> sizePaths;     // what its size on disk is measured on
    // Its own parts of a folder that carries its name but holds other applications too (a toolbox
    // holding the tools it installed): removed with it, besides its identity.
    std::vector<std::string> ownParts;
    std::optional<int64_t> declaredBytes;   // the package's declared size, where nothing is measured
    std::optional<std::chrono::system_clock::time_point> lastUsed;
    std::optional<std::chrono::system_clock::time_point> added;

    // The names its data may be kept under: its ids (and the last part of a reverse-DNS id), window
    // classes, program names and untranslated name. Not yet checked against anything.
    AppNames dataNames() const;
    // Whether `path` is its identity or lies inside it.
    bool owns(const std::string& path) const;
};

// A desktop or autostart entry of the user's own whose program is gone: evidence that the
// application it started was removed.
struct BrokenEntry {
    std::string path;
    std::string id;
    std::string name; // the entry's name, in the interface language
    bool autostart = false;
    AppNames names; // as CatalogApp::dataNames
};

// The applications of a home: every desktop entry of the user's and the system's applications
// folders (the user's first: an id found twice counts once), grouped into applications, each with
// its kind, identity, program and icon; and the user's entries whose program is gone.
class AppCatalog {
public:
    struct Options {
        std::vector<std::string> desktops; // the session's desktops (XDG_CURRENT_DESKTOP)
        std::string locale;                // names in this locale ("de_DE"); empty: untranslated
    };
    // The session's desktops and the interface language.
    static Options sessionOptions();

    // Stops once `cancel` is cancelled and returns no application then.
    static AppCatalog read(const HomeLayout& layout, const Options& options, const CancelTokenPtr& cancel = nullptr);

    const std::vector<CatalogApp>& apps() const { return m_apps; }
    const std::vector<BrokenEntry>& broken() const { return m_broken; }
    const CatalogApp* find(const std::string& identity) const;
    // The number of an application (its index in apps()), or -1.
    int indexOf(const std::string& identity) const;
    // Every application's own files, each with its number: identity, program as found and as it
    // really is, menu entries, launcher links and own parts (for DeletionGuard::setApplications).
    std::vector<std::pair<std::string, int>> applicationFiles() const;
    std::vector<std::string> applicationNames() const;
    // The home tools present that install applications (see HomeAppManager).
    const std::vector<HomeAppManager>& managers() const { return m_managers; }

    // Whether the file is an AppImage: by its name or by the AppImage mark in its ELF header.
    static bool isAppImage(const std::string& path);
    // The names a desktop entry gives its application's data (see CatalogApp::dataNames).
    static AppNames entryNames(const DesktopEntry& entry, const std::optional<std::string>& program);
    // The icon files named `icon` in the user's own icon folders (every theme and size; a name
    // written with its image ending counts without it).
    static std::vector<std::string> userIconFiles(const HomeLayout& layout, const std::string& icon);
    // Whether a folder's name carries one of the application's names: the name itself, the name
    // with a version or ending after a separator ("Tiler-1.2", "zed.app"), or the name written
    // across the folder and its parent ("JetBrains/Toolbox" for jetbrains-toolbox).
    static bool carriesName(const std::string& folder, const AppNames& names);
    // The tools of the layout's home that install applications, those present only.
    static std::vector<HomeAppManager> presentManagers(const HomeLayout& layout);
    // Whether a missing program is evidence that its application was removed: an absolute path on
    // a local volume the user controls (never a removable, network or absent one), whose nearest
    // folder still there belongs to the user.
    static bool programProvenGone(const std::string& declared, const HomeLayout& layout);

private:
    friend class AppCatalogReader;
    std::vector<CatalogApp> m_apps;
    std::vector<BrokenEntry> m_broken;
    std::vector<HomeAppManager> m_managers;
};

} // namespace zelvo
