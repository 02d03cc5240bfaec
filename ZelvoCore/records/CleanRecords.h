#pragma once

// Value records of a junk scan and a junk clean. Plain data, kept in memory only; byte counts are
// allocated bytes as SizeMeter measures them, durations whole milliseconds.

#include "records/ItemIdentity.h"
#include "records/RecordSupport.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo {

// One path found by the junk scan; its identity is the path.
struct CleanItem {
    std::string path;
    int64_t sizeBytes = 0; // 0 when not measured
    bool sizeKnown = false;
    int64_t count = 0; // file-system entries the item stands for (1 for every junk-scan item)
    bool safe = false;
    bool needsConfirm = false;
    // The object the scan found at the path; a clean removes the path only while it leads there.
    std::optional<ItemIdentity> scanned{};

    const std::string& id() const { return path; }
    bool operator==(const CleanItem&) const = default;
};

// One junk category of a scan result; its identity is `id`.
struct CleanCategory {
    std::string id;
    std::string name;        // localised when built; the fallback display name
    std::string description; // localised when built; the fallback description
    std::vector<CleanItem> items;
    int64_t totalBytes = 0;
    int64_t itemCount = 0;

    bool operator==(const CleanCategory&) const = default;
};

// Why a path may not be deleted.
// Why the safety layer keeps a path: unsafe (a system folder, a link there), permission (the user
// may not), inUse (a running program holds it), signedAppResource, unknown, and protectedData (the
// protection list keeps an application's data of value: it is not in use, it is kept).
enum class PathRejectionReason { unsafe, permission, inUse, signedAppResource, unknown, protectedData };

std::string_view toString(PathRejectionReason reason);
std::optional<PathRejectionReason> pathRejectionReasonFromString(std::string_view text);
// Every case in declaration order.
const std::vector<PathRejectionReason>& allPathRejectionReasons();

// The locked paths of one scan that share one reason.
struct LockedReasonSummary {
    PathRejectionReason reason = PathRejectionReason::unknown;
    int64_t count = 0;
    int64_t bytes = 0;

    bool operator==(const LockedReasonSummary&) const = default;
};

// Where a scan result came from.
enum class CleanScanSource { deep, builtin };

std::string_view toString(CleanScanSource source);
std::optional<CleanScanSource> cleanScanSourceFromString(std::string_view text);

// A running application whose caches the scan held back.
struct InUseOwner {
    std::string bundleId;
    int64_t bytes = 0;

    bool operator==(const InUseOwner&) const = default;
};

// Unneeded language resources inside installed applications: reported, never offered.
struct LanguageResources {
    int64_t count = 0;
    int64_t bytes = 0;

    bool operator==(const LanguageResources&) const = default;
};

// What a scan left inside a cache because its application cannot make it again: a login token, a
// cookie or site-storage database, a package built on this computer, an offline-download index.
// `reason` is a source text (a localisation key), so it shows in the language of the moment.
struct KeptEntry {
    std::string path;
    int64_t bytes = 0;
    std::string reason;

    bool operator==(const KeptEntry&) const = default;
};

// The outcome of one junk scan.
struct CleanScanResult {
    std::chrono::system_clock::time_point scannedAt;
    int64_t durationMs = 0;
    std::vector<CleanCategory> categories;
    int64_t totalBytes = 0;
    int64_t totalItems = 0;
    int64_t lockedCount = 0;
    int64_t lockedBytes = 0;
    std::vector<LockedReasonSummary> lockedReasons;
    LanguageResources languageResources;
    bool sizePartial = false;
    CleanScanSource source = CleanScanSource::builtin;
    std::vector<std::string> warnings;
    bool cancelled = false;
    std::vector<InUseOwner> inUseOwners;
    // Mount points of volumes that did not answer while their Trash was looked for: left out.
    std::vector<std::string> silentVolumes{};
    // Not offered: what the offered caches hold that is not junk. Not part of the locked totals,
    // which count what the deletability checks refused.
    std::vector<KeptEntry> kept{};

    // Two results are the same scan when their time, categories and total bytes agree; the
    // other fields do not take part.
    bool operator==(const CleanScanResult& other) const
    {
        return scannedAt == other.scannedAt && categories == other.categories && totalBytes == other.totalBytes;
    }
};

// A path that was refused or failed, with the user-facing reason text (already localised).
struct CleanFailure {
    std::string path;
    std::string reason;

    bool operator==(const CleanFailure&) const = default;
};

// How many failures a result lists; the full number is kept in its failedCount.
inline constexpr size_t kListedFailureLimit = 60;

// The outcome of one clean.
struct CleanExecuteResult {
    int64_t releasedBytes = 0;
    int64_t removedCount = 0; // removed by this clean
    std::vector<std::string> removed;
    // Chosen paths that were gone before the clean came to them: neither removed nor failed.
    int64_t alreadyGoneCount = 0;
    std::vector<std::string> alreadyGone{};
    std::vector<CleanFailure> failed; // at most kListedFailureLimit
    int64_t failedCount = 0;
    int64_t durationMs = 0;
    std::string logId;
    bool cancelled = false;
    // Localised texts the user must see: a log that could not be written.
    std::vector<std::string> warnings{};

    bool operator==(const CleanExecuteResult&) const = default;
};

// The stage of one category row during a scan or a clean.
enum class CategoryStatus { pending, scanning, done };

std::string_view toString(CategoryStatus status);
std::optional<CategoryStatus> categoryStatusFromString(std::string_view text);

// Live progress of one category row; its identity is `id`.
struct CategoryProgress {
    CategoryProgress() = default;
    // Every counter zero, stage pending.
    CategoryProgress(std::string id, std::string name) : id(std::move(id)), name(std::move(name)) {}

    std::string id;
    std::string name;
    int64_t bytes = 0;
    int64_t items = 0; // found so far in a scan, to be deleted in a clean
    int64_t removedBytes = 0;
    int64_t removedItems = 0;
    int64_t failedItems = 0;
    CategoryStatus status = CategoryStatus::pending;

    bool operator==(const CategoryProgress&) const = default;
};

// One live progress report of a scan.
struct ScanProgress {
    std::string phase; // localised text of the current step
    int64_t percent = 0;
    std::optional<std::string> detail;
    int64_t foundBytes = 0;
    int64_t foundItems = 0;
    std::vector<CategoryProgress> categories;

    bool operator==(const ScanProgress&) const = default;
};

// One live progress report of a clean.
struct CleanProgress {
    std::string phase; // localised text of the current step
    int64_t percent = 0;
    std::optional<std::string> detail;  // the path just processed, or a step text
    std::optional<bool> detailOk;       // absent when `detail` is not a processed path
    std::string categoryId;
    std::string categoryName;
    int64_t removedBytes = 0;
    int64_t removedItems = 0;
    int64_t processedItems = 0;
    int64_t totalBytes = 0; // 0 when the producer does not know them
    int64_t totalItems = 0;
    int64_t failedItems = 0;
    std::vector<CategoryProgress> categories;

    bool operator==(const CleanProgress&) const = default;
};

} // namespace zelvo

template <>
struct std::hash<zelvo::CleanItem> {
    size_t operator()(const zelvo::CleanItem& i) const noexcept
    {
        return zelvo::hashFields(i.path, i.sizeBytes, i.sizeKnown, i.count, i.safe, i.needsConfirm);
    }
};

template <>
struct std::hash<zelvo::CleanFailure> {
    size_t operator()(const zelvo::CleanFailure& f) const noexcept { return zelvo::hashFields(f.path, f.reason); }
};
