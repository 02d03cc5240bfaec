#pragma once

#include "base/RunMode.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {

struct HomeLayout;

// Where the application runs and keeps its things. Every call reads the process environment afresh.
namespace AppPaths {

// Capture mode and its demo home, where the program then runs (see RunMode.h).
using RunMode::isCaptureMode;
using RunMode::demoHome;
// The demo home when there is one, else the user's real home folder.
std::string home();
// The name of this program's own folders (data, logs, settings): "zelvo-riredarede".
inline constexpr const char* folderName = "zelvo-riredarede";
// The name earlier versions gave them.
inline constexpr const char* earlierFolderName = "zelvo-mac-manager";
// ZELVO_DATA_DIR when set and not empty; in capture mode a folder in the user's own temporary
// folder; otherwise `folderName` in the user's data folder.
std::filesystem::path dataDirectory();
// In capture mode "audit/deletions.log" in the data folder; otherwise in the user's Logs folder
// (in the real home, never the demo home).
std::filesystem::path auditLog();
// Every folder this program keeps its own things in under a home layout: the data folder, the
// audit log's folder, its settings and its caches (the toolkit's compiled-view cache among them).
// Scans never offer them.
std::vector<std::string> ownFolders(const HomeLayout& layout);
// Moves the folders earlier versions kept under `earlierFolderName` (data, audit log, settings) to
// `folderName`, once: only a real folder of this user is moved, and only where the new name is
// still free. Not in capture mode; the data folder not when ZELVO_DATA_DIR names one. Returns the
// folders moved (their new paths).
std::vector<std::filesystem::path> moveEarlierFolders();
// Creates the data folder and its parents, private to the user; errors are ignored.
void ensureDataDirectory();
// Creates the data folder when missing and closes it and the files in it to everybody but the
// user (mode 0700 and 0600), as earlier versions did not.
void securePrivateData();
// The self-check's sandbox folder "zelvo-native-capture" in the system's temporary folder: in
// `temporary` (the value of TMPDIR) when it begins with "/", else in "/tmp". Parallel runs of the
// self-check (tests) keep apart by giving each its own TMPDIR.
std::filesystem::path captureSandbox(const std::optional<std::string>& temporary);
// The same for this process's TMPDIR.
std::filesystem::path captureSandbox();

} // namespace AppPaths

// A place the scans visit whose files this user cannot remove (they belong to the system).
struct LockedPlace {
    enum class Kind { systemLogs, crashReports };
    Kind kind = Kind::systemLogs;
    std::string path;

    bool operator==(const LockedPlace&) const = default;
};

// Whether the application may reach the user's protected folders, and which places it visits
// are closed to this user.
struct PermissionsStatus {
    bool fullDiskAccess = false;
    bool canWriteLibrary = false;
    std::string detail;
    std::vector<LockedPlace> lockedPlaces;

    bool operator==(const PermissionsStatus&) const = default;
};

} // namespace zelvo
