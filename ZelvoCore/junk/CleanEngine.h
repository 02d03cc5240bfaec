#pragma once

#include "base/CancelToken.h"
#include "junk/CleanRules.h"
#include "junk/KeptContent.h"
#include "platform/MountProbe.h"
#include "records/CleanRecords.h"
#include "safety/Deletability.h"
#include "safety/DeletionGuard.h"
#include "safety/SafeDelete.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelvo {

struct HomeLayout;
class LogStore;
struct CleanLogEntry;
class ScanProgressState;
class SettingsStore;

// The junk scan-and-clean engine: lists junk in six categories, offers what may be deleted and
// deletes only what the last scan offered and the user chose.
class CleanEngine final {
public:
    struct Meta {
        std::string name;
        std::string description;
    };

    // An item the deletability pre-flight refused.
    struct RejectedEntry {
        CleanItem item;
        PathRejectionReason reason = PathRejectionReason::unknown;
        std::string category;
        bool operator==(const RejectedEntry&) const = default;
    };

    // Folders refused as in use or unknown from this size on are examined entry by entry.
    static constexpr int64_t kRecheckMinBytes = 2 * 1024 * 1024;
    static constexpr size_t kRecheckEntriesPerFolder = 80;
    static constexpr int64_t kRecheckBudget = 500;

    using ScanCallback = std::function<void(const ScanProgress&)>;
    using CleanCallback = std::function<void(const CleanProgress&)>;
    using CheckOperation = std::function<Deletability::Report(const std::vector<std::string>&)>;
    using MeasureOperation = std::function<std::unordered_map<std::string, int64_t>(const std::vector<std::string>&)>;

    static CleanEngine& shared();

    // Where a clean is recorded; the shared stores when none.
    struct Stores {
        LogStore* log = nullptr;
        SettingsStore* settings = nullptr;
    };

    // Takes the home layout once (the demo home's in capture mode); enforcement of the issued
    // targets is on except in capture mode.
    CleanEngine();
    explicit CleanEngine(Stores stores);
    // An engine that scans the given layout's places.
    explicit CleanEngine(HomeLayout layout);
    CleanEngine(HomeLayout layout, Stores stores);
    ~CleanEngine();
    CleanEngine(const CleanEngine&) = delete;
    CleanEngine& operator=(const CleanEngine&) = delete;

    // "app-cache", "dev-tools", "ai-tools", "browser", "system-log", "trash".
    static const std::vector<std::string>& categoryOrder();
    // Names and descriptions in the current interface language, built at every call.
    static std::map<std::string, Meta> categoryMeta();
    // The display name of a category id; any other text comes back unchanged.
    static std::string name(std::string_view id);
    // The category of a path under the current home folder; always one of the six.
    static std::string classify(std::string_view path);
    // Whether deleting the path costs a rebuild or a new download.
    static bool needsConfirm(std::string_view path);

    // Without duplicates and without paths nested inside another path of the list; shortest first.
    static std::vector<std::string> removeOverlaps(const std::vector<std::string>& paths);
    // Lists refused folders entry by entry; returns the admitted entries and those still refused.
    // An admitted entry carries what was measured at its path; one that cannot be measured any more
    // (gone meanwhile) is left out of both lists.
    static std::pair<std::vector<RejectedEntry>, std::vector<RejectedEntry>> recheckRejected(
        const std::vector<RejectedEntry>& refused, const CancelTokenPtr& token, const CheckOperation& check,
        const MeasureOperation& measure, const std::function<bool(std::string_view)>& needsConfirm = nullptr);

    const std::string& home() const { return m_home; }
    const HomeLayout& layout() const { return *m_layout; }
    const DeletionGuard& guard() const { return *m_guard; }
    // The same tests as the static ones, under this engine's home folder.
    std::string classifyHere(std::string_view path) const;
    bool needsConfirmHere(std::string_view path) const;

    // How the scan looks at other mounted volumes for this user's Trash: which kinds of file system,
    // and how long one may take to answer before it is reported as not answering.
    void setVolumeSearch(MountProbe::Reach reach, std::chrono::milliseconds deadline);

    bool enforceIssuedTargets() const { return m_enforce.load(); }
    void setEnforceIssuedTargets(bool on) { m_enforce.store(on); }
    // Issues the paths as a scan would, with what is at each of them now.
    void setIssuedTargetsForTest(const std::vector<std::string>& paths);
    std::set<std::string> issuedTargets() const;
    // What the last scan measured at an issued path; none for a path it did not issue.
    std::optional<ItemIdentity> issuedIdentity(const std::string& path) const;

    // The junk scan; never fails, a stopped scan returns what it found with `cancelled` set. Every
    // offered item carries what the scan measured at its path; what cannot be measured is not offered.
    CleanScanResult scan(bool deep, const ScanCallback& onProgress);
    // Deletes the issued, absolute paths among `paths`, category by category, each only while it
    // still leads to what the scan measured. The clean log's entry is written when the clean
    // starts and brought up to date as it goes, so a clean that never finishes still shows.
    CleanExecuteResult execute(const std::vector<std::string>& paths, const CleanCallback& onProgress);

private:
    struct Locked;
    struct Candidates;
    struct CleanRun;

    // Scan steps, in order.
    Candidates enumerateCandidates(ScanProgressState& progress, const CancelTokenPtr& token) const;
    // Replaces each candidate that holds something its application cannot make again by its
    // re-creatable parts, noting what is kept.
    void leaveKeptContent(Candidates& candidates, const CancelTokenPtr& token) const;
    std::unordered_map<std::string, int64_t> measureCandidates(
        const Candidates& candidates, ScanProgressState& progress, const CancelTokenPtr& token) const;
    void addDeepCandidates(Candidates& candidates, std::unordered_map<std::string, int64_t>& sizes,
        ScanProgressState& progress, const CancelTokenPtr& token) const;
    // The items with what the scan measured at each path, and the files that go with some of them
    // (a Trash entry's info file), by item path.
    std::map<std::string, std::vector<CleanItem>> itemsByCategory(const Candidates& candidates,
        const std::unordered_map<std::string, int64_t>& sizes, const CancelTokenPtr& token,
        std::map<std::string, SafeDelete::Companion>& companions) const;
    // The companion of an item: the Trash's info file of an entry, measured beside it.
    std::optional<SafeDelete::Companion> companionOf(const std::string& path) const;
    static void fillCategories(CleanScanResult& result, std::map<std::string, std::vector<CleanItem>>& items,
        std::map<std::string, std::pair<int64_t, int64_t>>& totals);
    void rememberIssued(const CleanScanResult& result, const std::map<std::string, SafeDelete::Companion>& companions);
    // What a clean hands the deletion layer for an issued path: the path with what the scan measured.
    SafeDelete::Target issuedTarget(const std::string& path) const;
    static void fillLockedTotals(CleanScanResult& result, const Locked& locked);
    static void fillKept(CleanScanResult& result, std::vector<KeptContent::Found> kept, const CancelTokenPtr& token);

    // Clean steps, in order.
    std::vector<std::string> admitPaths(const std::vector<std::string>& paths, std::vector<CleanFailure>& failures) const;
    void cleanCategory(CleanRun& run, const std::string& id, const std::vector<std::string>& group,
        const CancelTokenPtr& token) const;
    // The clean-log entry of the run as it stands; `finished` when the run is over.
    static CleanLogEntry logEntry(const CleanRun& run, bool finished, bool stopped);
    // Writes the run's entry as it stands now into the clean log.
    void recordProgress(CleanRun& run) const;
    // Writes the final entry and stamps the settings.
    void recordClean(CleanRun& run, bool stopped) const;

    LogStore& logStore() const;
    SettingsStore& settingsStore() const;
    // The deletability check of a batch of items, with the deletion guard's judgement besides.
    Deletability::Report checkItems(const std::vector<std::string>& paths, const CancelTokenPtr& token) const;
    void preflight(std::map<std::string, std::vector<CleanItem>>& items, ScanProgressState& progress, Locked& locked,
        const CancelTokenPtr& token);
    // Whether an unissued path may still be cleaned in capture mode: inside the demo home or the
    // capture sandbox, never elsewhere.
    bool insideCaptureArea(const std::string& path) const;
    // Every rule's glob under the home folder, in table order, until the token is cancelled.
    std::vector<std::pair<std::string, const CleanRule*>> expandDeepRules(ScanProgressState& progress, const CancelTokenPtr& token) const;
    // Takes out the contents of application bundles, counting them (and language folders) as locked.
    static std::vector<CleanItem> extractLanguageResources(std::vector<CleanItem> items, Locked& locked);

    const Stores m_stores;
    const std::unique_ptr<const HomeLayout> m_layout;
    const std::unique_ptr<const DeletionGuard> m_guard; // every item and its companion, at scan and at removal
    const std::string m_home;
    std::atomic<bool> m_enforce;
    mutable std::mutex m_lock;
    struct Issued {
        std::optional<ItemIdentity> identity;
        std::optional<SafeDelete::Companion> companion;
    };
    std::map<std::string, Issued> m_issuedTargets;
    MountProbe::Reach m_volumeReach{};
    std::chrono::milliseconds m_volumeDeadline = MountProbe::kDefaultDeadline;
};

// Category names and descriptions in the current language for the six ids, else as stored.
std::string localizedName(const CleanCategory& category);
std::string localizedDescription(const CleanCategory& category);
std::string localizedName(const CategoryProgress& row);

} // namespace zelvo
