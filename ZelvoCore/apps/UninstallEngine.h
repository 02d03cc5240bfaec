#pragma once

#include "apps/AppCatalog.h"
#include "apps/AppQuitter.h"
#include "apps/LaunchItems.h"
#include "base/CancelToken.h"
#include "platform/HomeLayout.h"
#include "records/ItemIdentity.h"
#include "records/UninstallRecords.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

class LogStore;
struct CleanLogEntry;

// Finds the installed applications and the leftovers of removed ones, and removes what the last
// scan handed out.
class UninstallEngine {
public:
    using Clock = std::chrono::system_clock;
    using ProgressCallback = std::function<void(const UninstallProgress&)>;

    // This program's application id (its desktop entry is "com.zelvo.riredarede.desktop").
    static constexpr std::string_view selfBundleId = "com.zelvo.riredarede";

    // A folder of the user's where applications keep data under their own names.
    struct LeftoverPlace {
        std::string dir;
        LeftoverKind kind = LeftoverKind::other;
    };

    struct OrphanPhase {
        std::vector<OrphanItem> orphans;
        int64_t lockedCount = 0;
        int64_t lockedBytes = 0;
        int64_t permissionCount = 0;
        int64_t permissionBytes = 0;
        std::vector<HeldBackItem> heldBack;
    };

    // A rule that proposes further paths: of an application (its leftovers) or of none (orphans).
    // Whatever it proposes passes the same central check as every other rule's proposal.
    using LeftoverRule = std::function<std::vector<std::pair<std::string, LeftoverKind>>(const CatalogApp*)>;

    struct Options {
        HomeLayout layout;
        bool enforceIssuedTargets = true;
        LogStore* log = nullptr; // the shared clean log when none
        // The desktops and the language desktop entries are read for; the session's when none.
        std::function<AppCatalog::Options()> catalogOptions;
        // Where what an uninstall had to leave is remembered, to be offered again by later scans;
        // the data folder's "uninstall-remains.json" when empty.
        std::filesystem::path remainsFile{};
        std::vector<LeftoverRule> laterRules{};
    };

    static constexpr int64_t kRecencyWindowSeconds = 259200;
    static constexpr size_t kRecencyEntryLimit = 200;
    static constexpr int64_t kOrphanSizeFloor = 4096;
    static constexpr size_t kOrphanCap = 300;
    static constexpr int kMeasureWidth = 6;
    // How long the Flatpak tool may take to uninstall one application.
    static constexpr double kFlatpakTimeout = 300.0;

    // This process's layout (the demo home's in capture mode); enforcement off in capture mode.
    static UninstallEngine& shared();
    explicit UninstallEngine(Options options);
    UninstallEngine(const UninstallEngine&) = delete;
    UninstallEngine& operator=(const UninstallEngine&) = delete;

    const HomeLayout& layout() const { return m_options.layout; }
    const std::string& home() const { return m_options.layout.home; }
    bool enforceIssuedTargets() const;
    void setEnforceIssuedTargets(bool enforce);

    // Blocks; reports six progress values on the calling thread. Once `cancel` is cancelled it stops
    // at its next item (within a fraction of a second) and returns a result marked cancelled,
    // leaving the issued targets of the last finished scan as they were.
    UninstallScanResult scan(const ProgressCallback& onProgress, const CancelTokenPtr& cancel = nullptr);
    void setIssuedTargetsForTest(const std::vector<std::string>& apps, const std::vector<std::string>& orphans);

    // The applications of the layout's desktop entries, read now.
    AppCatalog catalog(const CancelTokenPtr& cancel = nullptr) const;
    static std::optional<int64_t> daysSince(std::optional<Clock::time_point> date, Clock::time_point now);

    // The folders searched for an application's data: $XDG_CONFIG_HOME, $XDG_DATA_HOME,
    // $XDG_CACHE_HOME, $XDG_STATE_HOME, and the home, whose hidden folders may be named after one.
    std::vector<LeftoverPlace> leftoverPlaces() const;
    // Names a desktop keeps its own things under ("dconf", "gtk-3.0", "autostart", ...): never an
    // application's leftovers.
    static bool isDesktopName(std::string_view name);
    // Whether a name tells one application's data apart: long enough, not generic, not the desktop's.
    static bool isDistinctiveName(std::string_view name);
    // The lower-cased names of `names` that may select data: distinctive and not in `taken`.
    static std::set<std::string> dataNames(const std::vector<std::string>& names, const std::set<std::string>& taken);
    // What a scan reads once and every application it judges shares (see the source).
    struct ScanContext;
    LeftoverKind leftoverKind(const std::string& path) const;

    static bool recentlyModified(const std::string& path, Clock::time_point now, int64_t windowSeconds);

    UninstallPlan plan(const std::string& appPath);
    UninstallResult execute(const std::vector<std::string>& paths, const ProgressCallback& onProgress);

    // This program itself: its application id, or the identity it runs from.
    static bool isSelf(const std::string& path, const std::optional<std::string>& bundleId);
    static AppUninstallStatus decideStatus(AppQuitStatus quit, bool bundleRemoved, bool stillRunning, int64_t remaining);
    // What makes a running process one of the application's.
    static AppQuitter::Target quitTarget(const CatalogApp& app);

private:
    std::shared_ptr<ScanContext> context(AppCatalog catalog, const CancelTokenPtr& cancel) const;
    // Everything an uninstall of the application removes besides its identity (its data, startup
    // entries, icons, launcher links, own parts, the user's menu entries that name it), and what
    // the rules found that the central check refused, with why.
    struct Found {
        std::vector<std::pair<std::string, LeftoverKind>> leftovers;
        std::vector<CleanFailure> kept;
    };
    Found leftovers(const CatalogApp& app, const ScanContext& context) const;
    OrphanPhase orphanPhase(Clock::time_point now, const ScanContext& context, const ProgressCallback& onProgress);
    UninstallPlan plan(const CatalogApp& app, const ScanContext& context) const;
    std::filesystem::path remainsFile() const;
    InstalledApp installedApp(const CatalogApp& app, const std::optional<int64_t>& size, Clock::time_point now) const;
    AppCatalog::Options catalogOptions() const;

    // Uninstall steps, in order.
    struct Run;
    void admitTargets(Run& run, const std::vector<std::string>& input, const AppCatalog& catalog) const;
    void analyseApps(Run& run, const ScanContext& context);
    static void quitApps(Run& run);
    void deleteTargets(Run& run, const ScanContext& context) const;
    static void checkOutcomes(Run& run);
    void recordIntent(const Run& run) const;
    void keepRemains() const;
    void cleanDock(Run& run) const;
    // The run's clean-log entry: written before anything is removed, brought up to date as the
    // run goes, and given its final form at the end, so a run killed midway is still in the log.
    CleanLogEntry logEntry(const Run& run, bool finished) const;
    void recordUninstall(Run& run, bool finished) const;

    const Options m_options;
    // Scans run one after another, in the order they get here: a scan that began before a change
    // of the home must never end after one that began later, or its older list would be the one
    // issued and shown last.
    std::mutex m_scanOrder;
    // What the last scan measured of an application it issued: the application itself and every
    // file an uninstall of it would then have removed. An uninstall removes only these objects.
    struct IssuedApp {
        std::optional<ItemIdentity> identity;
        // None when not recorded (issued for a test): the leftovers found at the uninstall go.
        std::optional<std::map<std::string, ItemIdentity>> leftovers;
    };
    mutable std::mutex m_lock; // guards the fields below; never held across file-system work
    std::map<std::string, IssuedApp> m_issuedApps;
    std::map<std::string, std::optional<ItemIdentity>> m_issuedOrphans;
    bool m_enforceIssuedTargets = true;
};

} // namespace zelvo
