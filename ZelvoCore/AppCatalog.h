#pragma once

#include "HomeLayout.h"
#include "UninstallRecords.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zelvo {

struct DesktopEntry;

// One application as the desktop entries of the machine present it.
struct CatalogApp {
    std::string identity; // InstalledApp::path
    AppKind kind = AppKind::appFolder;
    std::string appId; // the desktop-file id without ".desktop", the Flatpak id or the Snap name
    std::string name;  // in the interface language
    std::string untranslatedName;
    std::string version;
    std::string package; // the dpkg package, Flatpak id or Snap name that manages it
    std::string iconName;
    std::string iconPath; // a file to show
    std::vector<std::string> entries;    // the desktop entries that name it, the shown one first
    std::vector<std::string> desktopIds; // their desktop-file ids
    std::vector<std::string> wmClasses;
    std::optional<std::string> program;     // the program its entry starts, as found
    std::optional<std::string> realProgram; // the file that program is
    std::vector<std::string> launcherLinks; // links in the user's program folders that lead into it
    std::vector<std::string> sizePaths;     // what its size on disk is measured on
    std::optional<int64_t> declaredBytes;   // the package's declared size, where nothing is measured
    std::optional<std::chrono::system_clock::time_point> lastUsed;
    std::optional<std::chrono::system_clock::time_point> added;

    // The names its data may be kept under: its ids (and the last part of a reverse-DNS id), window
    // classes, program names and untranslated name. Not yet checked against anything.
    std::vector<std::string> dataNames() const;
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
    std::vector<std::string> names; // as CatalogApp::dataNames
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

    static AppCatalog read(const HomeLayout& layout, const Options& options);

    const std::vector<CatalogApp>& apps() const { return m_apps; }
    const std::vector<BrokenEntry>& broken() const { return m_broken; }
    const CatalogApp* find(const std::string& identity) const;
    // The lower-cased data names of every application but `except`.
    std::set<std::string> namesOfOthers(const CatalogApp* except) const;
    // The application whose files hold `path` (its identity or program), if any but `except`.
    const CatalogApp* ownerOf(const std::string& path, const CatalogApp* except = nullptr) const;

    // Whether the file is an AppImage: by its name or by the AppImage mark in its ELF header.
    static bool isAppImage(const std::string& path);
    // The names a desktop entry gives its application's data (see CatalogApp::dataNames).
    static std::vector<std::string> entryNames(const DesktopEntry& entry, const std::optional<std::string>& program);
    // The icon files named `icon` in the user's own icon folders (every theme and size).
    static std::vector<std::string> userIconFiles(const HomeLayout& layout, const std::string& icon);

private:
    friend class AppCatalogReader;
    std::vector<CatalogApp> m_apps;
    std::vector<BrokenEntry> m_broken;
};

} // namespace zelvo
