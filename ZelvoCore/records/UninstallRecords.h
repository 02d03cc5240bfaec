#pragma once

// Value records of the application uninstaller's scan, plan, run and live progress. Plain data,
// kept in memory only; byte counts are allocated bytes as SizeMeter measures them.

#include "records/CleanRecords.h"
#include "records/ItemIdentity.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo {

// How an application came onto this machine, which decides who may remove it.
enum class AppKind {
    appImage,      // an AppImage file under the home
    appFolder,     // an unpacked application folder under the home
    userProgram,   // a program in the user's own program folder (~/.local/bin)
    userManaged,   // under the home, inside a folder another tool manages (not removed here)
    flatpakUser,   // the per-user Flatpak installation
    flatpakSystem, // the system's Flatpak installation
    snap,          // a Snap package
    systemPackage, // a Debian package (dpkg)
    systemOther,   // installed into the system by its administrator, no package manager knows it
};

std::string_view toString(AppKind kind);
std::optional<AppKind> appKindFromString(std::string_view text);
// Whether this program removes applications of the kind (the others are listed and protected).
bool isRemovable(AppKind kind);
// A short display text of the kind, in the current interface language.
std::string text(AppKind kind);
// Who manages an application this program does not remove, and where to remove it; empty for a
// removable kind. `package` names the package where there is one.
std::string managedByText(AppKind kind, const std::string& package);

// One installed application; its identity is `path`: the AppImage file, the application's folder,
// the program file, the Flatpak installation's folder of the app, or (installed by the system) the
// desktop entry that names it.
struct InstalledApp {
    std::string name;
    std::string path;
    std::optional<std::string> bundleId;
    std::optional<std::string> version;
    int64_t sizeBytes = 0;
    bool sizeKnown = false;
    std::optional<int64_t> lastUsedDays;
    std::optional<int64_t> installedDays;
    bool idle = false;
    AppKind kind = AppKind::appFolder;
    std::string package;      // the package that manages it (dpkg package, Snap or Flatpak id); empty for the user's own
    std::string desktopEntry; // the desktop entry that names it
    std::string iconPath;     // an icon file to show; empty when none was found
    // What the scan measured at `path`, for an application this program removes.
    std::optional<ItemIdentity> scanned{};

    const std::string& id() const { return path; }
    bool operator==(const InstalledApp&) const = default;
};

// The kind of a leftover path of an application.
// On this platform: cache ($XDG_CACHE_HOME), preferences ($XDG_CONFIG_HOME), applicationSupport
// ($XDG_DATA_HOME), containers (a Flatpak or Snap app's own home), logs ($XDG_STATE_HOME),
// launchAgent (a startup entry), desktopEntry (a menu entry), icon.
enum class LeftoverKind {
    cache,
    preferences,
    applicationSupport,
    containers,
    logs,
    launchAgent,
    savedState,
    other,
    desktopEntry,
    icon,
};

std::string_view toString(LeftoverKind kind);
std::optional<LeftoverKind> leftoverKindFromString(std::string_view text);
// Display text in the current interface language.
std::string text(LeftoverKind kind);

// One leftover path of an installed application.
struct AppLeftover {
    std::string path;
    int64_t sizeBytes = 0;
    LeftoverKind kind = LeftoverKind::other;
    bool sizeKnown = false;

    bool operator==(const AppLeftover&) const = default;
};

// A leftover whose application is no longer installed; its identity is the path.
struct OrphanItem {
    std::string name; // the last dot-separated part of bundleId
    std::string bundleId;
    std::string path;
    int64_t sizeBytes = 0; // 0 when not measured
    LeftoverKind kind = LeftoverKind::other;
    std::optional<ItemIdentity> scanned{}; // what the scan measured at `path`

    const std::string& id() const { return path; }
    bool operator==(const OrphanItem&) const = default;
};

// Why a leftover the scan found is not offered: what is true of it.
enum class HeldBackReason {
    protectedData, // the protection list keeps it (an application's own data of value), or the system's
    inUse,         // a running program holds it
    noPermission,  // this user may not remove it
    usersOwn,      // the central check refused it: the user's own files, a shared folder, another app's
};

std::string_view toString(HeldBackReason reason);
// A short display text, in the current interface language.
std::string text(HeldBackReason reason);

// One leftover the scan found and held back, with its reason and, where there is one, its owner:
// the application whose data it is, the program that holds it, the user it belongs to.
struct HeldBackItem {
    std::string path;
    int64_t sizeBytes = 0;
    HeldBackReason reason = HeldBackReason::protectedData;
    std::string owner;
    std::string detail; // the check's own words

    bool operator==(const HeldBackItem&) const = default;
};

// The outcome of one uninstaller scan.
struct UninstallScanResult {
    std::chrono::system_clock::time_point scannedAt;
    int64_t durationMs = 0;
    std::vector<InstalledApp> apps;
    std::vector<OrphanItem> orphans;
    int64_t orphanLockedCount = 0;
    int64_t orphanLockedBytes = 0;
    int64_t orphanPermissionCount = 0;
    int64_t orphanPermissionBytes = 0;
    int64_t totalAppBytes = 0;
    int64_t orphanBytes = 0;
    // The leftovers held back (their count and bytes are the locked ones above), largest first.
    std::vector<HeldBackItem> heldBack;
    // Stopped when asked before its end: nothing of it was issued.
    bool cancelled = false;
    // What the page should say about how the home was read (an XDG variable that was not used).
    std::vector<std::string> notes;

    bool operator==(const UninstallScanResult&) const = default;
};

// One application with the leftovers an uninstall of it would remove. Not comparable.
struct UninstallPlan {
    InstalledApp app;
    std::vector<AppLeftover> leftovers;
    int64_t leftoverBytes = 0;
    // What the rules found that the central check refused as not the application's, with why.
    std::vector<CleanFailure> kept;
};

// How an application was brought to a stop before its removal.
enum class AppQuitStatus { notRunning, graceful, forced, failed };

std::string_view toString(AppQuitStatus status);
std::optional<AppQuitStatus> appQuitStatusFromString(std::string_view text);
// Display text in the current interface language.
std::string text(AppQuitStatus status);

// The result for one application of an uninstall run.
enum class AppUninstallStatus { complete, partial, failed };

std::string_view toString(AppUninstallStatus status);
std::optional<AppUninstallStatus> appUninstallStatusFromString(std::string_view text);

// The report of one application of an uninstall run.
struct AppUninstallOutcome {
    std::string appPath;
    std::optional<std::string> bundleId;
    std::string appName;
    AppQuitStatus quitStatus = AppQuitStatus::notRunning;
    bool bundleRemoved = false;
    bool stillRunning = false;
    std::vector<std::string> removedPaths;
    std::vector<CleanFailure> remainingPaths;
    // Found with it but not its to remove (the user's own, another application's), with why.
    std::vector<CleanFailure> keptPaths;
    AppUninstallStatus status = AppUninstallStatus::failed;

    bool operator==(const AppUninstallOutcome&) const = default;
};

// The outcome of one uninstall run (applications and orphaned leftovers together).
struct UninstallResult {
    std::vector<std::string> removed;
    std::vector<CleanFailure> failed; // at most kListedFailureLimit
    std::vector<AppUninstallOutcome> apps;
    // Applications not uninstalled at all (failed to quit, or the running program itself).
    std::vector<CleanFailure> quitFailures;
    int64_t failedCount = 0;
    int64_t releasedBytes = 0;
    std::string logId;
    // What the user must hear besides the outcome: the clean log or the audit log not written.
    std::vector<std::string> warnings;

    bool operator==(const UninstallResult&) const = default;
};

// One recently processed path.
struct RecentPath {
    std::string path;
    bool ok = false;

    bool operator==(const RecentPath&) const = default;
};

// How many recent paths an uninstall run's progress carries.
inline constexpr size_t kRecentPathLimit = 8;

// One live progress report of an uninstall scan or run.
struct UninstallProgress {
    UninstallProgress() = default;
    // The counters and lists stay absent.
    UninstallProgress(std::string phase, int64_t percent, std::optional<std::string> detail)
        : phase(std::move(phase)), percent(percent), detail(std::move(detail))
    {
    }

    std::string phase; // localised text of the current step
    int64_t percent = 0;
    std::optional<std::string> detail;
    std::optional<int64_t> doneItems;
    std::optional<int64_t> totalItems;
    std::optional<std::vector<RecentPath>> recentPaths; // newest first
    std::optional<int64_t> removedBytes;
    std::optional<int64_t> failedItems;

    bool operator==(const UninstallProgress&) const = default;
};

} // namespace zelvo

template <>
struct std::hash<zelvo::RecentPath> {
    size_t operator()(const zelvo::RecentPath& r) const noexcept { return zelvo::hashFields(r.path, r.ok); }
};
