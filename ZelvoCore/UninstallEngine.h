#pragma once

#include "UninstallRecords.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

class LogStore;

// Finds installed applications and the leftovers of removed ones, and removes what the last scan
// handed out.
class UninstallEngine {
public:
    using Clock = std::chrono::system_clock;
    using ProgressCallback = std::function<void(const UninstallProgress&)>;

    static constexpr std::string_view selfBundleId = "com.zelvo.riredarede";

    struct AppMeta {
        std::optional<std::string> bundleId;
        std::optional<std::string> version;
        std::optional<std::string> displayName;
        std::optional<Clock::time_point> lastUsed;
        std::optional<Clock::time_point> added;

        bool operator==(const AppMeta&) const = default;
    };

    struct MatchMode {
        bool prefix = true;
        std::string suffix; // only for a suffix rule
    };

    struct LeftoverRule {
        std::string dir;
        LeftoverKind kind = LeftoverKind::other;
        MatchMode mode;
    };

    struct LaunchdJobs {
        std::vector<std::string> labels; // lower-cased
        std::set<std::string> logPaths;
    };

    struct OrphanPhase {
        std::vector<OrphanItem> orphans;
        int64_t lockedCount = 0;
        int64_t lockedBytes = 0;
        int64_t permissionCount = 0;
        int64_t permissionBytes = 0;
    };

    struct Options {
        std::string home;
        bool enforceIssuedTargets = true;
        LogStore* log = nullptr;                  // the shared clean log when none
        std::function<bool()> fullDiskAccess;     // the system's answer when none
    };

    static constexpr int64_t kRecencyWindowSeconds = 259200;
    static constexpr size_t kRecencyEntryLimit = 200;
    static constexpr int64_t kOrphanSizeFloor = 4096;
    static constexpr size_t kOrphanCap = 300;
    static constexpr int kMeasureWidth = 6;

    // The demo home in capture mode, else the user's home; enforcement off in capture mode.
    static UninstallEngine& shared();
    explicit UninstallEngine(Options options);
    UninstallEngine(const UninstallEngine&) = delete;
    UninstallEngine& operator=(const UninstallEngine&) = delete;

    const std::string& home() const { return m_options.home; }
    bool enforceIssuedTargets() const;
    void setEnforceIssuedTargets(bool enforce);

    // Blocks; reports six progress values on the calling thread. Cannot be cancelled.
    UninstallScanResult scan(const ProgressCallback& onProgress);
    void setIssuedTargetsForTest(const std::vector<std::string>& apps, const std::vector<std::string>& orphans);

    std::vector<std::string> appRoots() const;
    // The bundles of the application folders, in folder and listing order.
    std::vector<std::string> enumerateBundles() const;
    // Cached per bundle path and modification time, so a bundle replaced in place is read anew.
    AppMeta appMeta(const std::string& bundlePath);
    static std::optional<int64_t> daysSince(std::optional<Clock::time_point> date, Clock::time_point now);

    static bool matchesLeftover(std::string_view name, std::string_view bundleId, bool prefix, std::string_view suffix);
    std::vector<LeftoverRule> leftoverRules() const;
    // The leftover paths of one application, given the identifiers of the other installed
    // applications. An entry that belongs to another installed application with a more specific
    // identifier is not listed, and nothing is listed while another copy with the same identifier
    // stays installed; an identifier too short to be distinctive, or in the system's own
    // namespace, selects nothing by prefix; a name that is not one plain path component names no
    // folder.
    std::vector<std::string> leftovers(const std::string& bundleId, const std::string& name,
        const std::vector<std::string>& otherInstalledIds) const;
    // The same for the bundle at `bundlePath`, against every other bundle of the application
    // folders; without a bundle path every installed bundle with this identifier counts as this one.
    std::vector<std::string> leftovers(const std::string& bundleId, const std::string& name,
        const std::optional<std::string>& bundlePath = std::nullopt);
    LeftoverKind leftoverKind(const std::string& path) const;

    static bool isOrphanCandidateName(std::string_view name);
    static bool isAppleOrInstalled(std::string_view lowerName, const std::vector<std::string>& installedIds);
    LaunchdJobs launchdJobLabels() const;
    static bool recentlyModified(const std::string& path, Clock::time_point now, int64_t windowSeconds);
    OrphanPhase orphanPhase(Clock::time_point now, const std::vector<std::string>& installedIds,
        const ProgressCallback& onProgress);

    UninstallPlan plan(const std::string& appPath);
    UninstallResult execute(const std::vector<std::string>& paths, const ProgressCallback& onProgress);

    static bool isSelf(const std::string& path, const std::optional<std::string>& bundleId);
    static AppUninstallStatus decideStatus(AppQuitStatus quit, bool bundleRemoved, bool stillRunning, int64_t remaining);

private:
    struct MetaKey {
        std::string path;
        int64_t bundleTime = 0;
        int64_t infoTime = 0;
        auto operator<=>(const MetaKey&) const = default;
    };

    AppMeta readAppMeta(const std::string& bundlePath) const;
    // Lower-cased identifiers of the installed bundles other than `except`.
    std::vector<std::string> installedBundleIds(const std::optional<std::string>& except = std::nullopt);
    bool isAllowedAppBundle(const std::string& path) const;

    // Uninstall steps, in order.
    struct Run;
    void admitTargets(Run& run, const std::vector<std::string>& input) const;
    void analyseApps(Run& run);
    static void quitApps(Run& run);
    static void deleteTargets(Run& run);
    static void checkOutcomes(Run& run);
    static void cleanDock(Run& run);
    // Appends the clean-log entry; returns its id.
    std::string recordUninstall(const Run& run) const;

    const Options m_options;
    mutable std::mutex m_lock; // guards the fields below; never held across file-system work
    std::set<std::string> m_issuedApps;
    std::set<std::string> m_issuedOrphans;
    bool m_enforceIssuedTargets = true;
    std::map<MetaKey, AppMeta> m_metaCache;
};

} // namespace zelvo
