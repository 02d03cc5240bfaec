#pragma once

#include "update/UpdateInstaller.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zelvo {

// How this copy was installed, and so what its updater may do: nothing at all (no check), only
// tell the user of a new version (the package manager or the sandbox updates it), or replace
// itself (a copy in a folder of the user's own, or an AppImage file).
struct InstallKind {
    enum class Updates { none, notify, replace };
    Updates updates = Updates::none;
    // What an update replaces; only with replace.
    UpdateInstaller::Target target;

    bool operator==(const InstallKind&) const = default;

    // The build's choice of updater (ZELVO_UPDATER): "self" lets copies replace themselves where
    // they may, "notify" only tells of new versions, "off" never checks.
    enum class Mode { self, notify, off };
    static Mode buildMode();
    // The build carries the maker's key; without it no update can be verified, so none is looked for.
    static bool buildHasSigningKey();

    // What decides the kind, gathered from the process (or made up by a test).
    struct Facts {
        Mode mode = Mode::self;
        bool signingKey = true;
        std::filesystem::path executable;     // the running program, links resolved
        std::optional<std::string> appImage{};  // $APPIMAGE
        bool sandboxed = false;               // Flatpak ($FLATPAK_ID, /.flatpak-info) or Snap ($SNAP)
        // Whether a package manager's database lists a path; empty: not asked.
        std::function<bool(const std::filesystem::path&)> packaged{};
    };
    // This process's facts; the package databases only when asked (reading them takes a moment).
    static Facts processFacts(bool askPackageDatabases);
    static InstallKind classify(const Facts& facts);
    // The kind of this process.
    static InstallKind current(bool askPackageDatabases);
    // A kind that replaces, checked again as it is now: still this user's to replace, and listed by
    // no package database (notify otherwise). Reads the databases: keep it off the main thread.
    static InstallKind confirmed(const InstallKind& kind,
                                 const std::function<bool(const std::filesystem::path&)>& packaged = listedByPackageManager);
    // Whether dpkg's or rpm's database lists `path`, asked through their query programs.
    static bool listedByPackageManager(const std::filesystem::path& path);

    // Whether `dpkg-query --search` (the program at `dpkgQuery`, when there is one) finds a package
    // that ships `path` itself.
    static bool dpkgOwns(const std::string& dpkgQuery, const std::filesystem::path& path);
    // Whether `rpm -qf` (the program at `rpm`, when there is one) says a package owns `path`.
    static bool rpmOwns(const std::string& rpm, const std::filesystem::path& path);
};

} // namespace zelvo
