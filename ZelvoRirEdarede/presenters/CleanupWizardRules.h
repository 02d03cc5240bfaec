#pragma once

// What the cleanup wizard shows, computed from the view-model's records: progress lines, the
// time estimate, the recently processed paths, the outcome's tone and texts, and the summary.

#include "model/ModelValues.h"
#include "presenters/PageValues.h"
#include "presenters/StyledText.h"

#include "records/CleanRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace zelvo::app {

// How a finished run ended, as the orb shows it.
using OrbTone = Pages::OrbTone;
std::string toString(OrbTone tone);

// The remaining time of a clean. `percent` is none without clean progress.
std::string etaText(std::optional<int64_t> percent, double elapsedSeconds);

OrbTone doneTone(const std::optional<CleanExecuteResult>& result);
std::string doneTitle(const std::optional<CleanExecuteResult>& result);

struct RecentPath {
    std::string path;
    bool ok = true;
    bool operator==(const RecentPath&) const = default;
};

// The paths the wizard processed last, newest first.
class RecentPaths {
public:
    static constexpr size_t kLimit = 7;

    // Takes a progress detail; phase messages (not absolute paths) and repeats are ignored.
    // True when the list changed.
    bool record(const std::optional<std::string>& detail, bool ok);
    void reset();
    const std::vector<RecentPath>& entries() const { return m_entries; }

private:
    std::vector<RecentPath> m_entries;
    std::string m_lastPath;
};

// The status line under the progress bar.
StyledText scanStatusLine(const std::optional<ScanProgress>& progress);
StyledText cleanStatusLine(const std::optional<CleanProgress>& progress, const std::string& eta);

// One category chip of the progress stage.
struct ChipTexts {
    std::string symbol;
    std::string name;
    std::string bytes;
    std::string count;
    std::string failed; // empty without failures
    std::string status; // "pending", "scanning", "done"
    bool operator==(const ChipTexts&) const = default;
};
ChipTexts chipTexts(const CategoryProgress& row, bool cleaning);

// The done stage's fact lines.
StyledText removedLine(const std::optional<CleanExecuteResult>& result);
std::optional<StyledText> failedLine(const std::optional<CleanExecuteResult>& result);
std::string durationLine(const std::optional<CleanExecuteResult>& result);
// "12.50 MB" of the released bytes.
std::string releasedText(const std::optional<CleanExecuteResult>& result);

// ---- summary stage ----

// Largest first; categories of equal size keep the scan's order.
std::vector<CleanCategory> sortedCategories(const std::vector<CleanCategory>& categories);
// The share of the scan a card's bar shows; a category of a positive scan shows at least a sliver.
double barFraction(int64_t categoryBytes, int64_t totalBytes);
StyledText summaryHeadline(const std::optional<CleanScanResult>& scan);
std::string summaryStatsLine(const std::optional<CleanScanResult>& scan);
// Bytes held back because something uses them.
int64_t inUseBytes(const std::optional<CleanScanResult>& scan);
// What the scan left inside caches because their apps cannot make it again: how much, and of
// which kinds; empty when it left nothing.
std::string keptNote(const std::optional<CleanScanResult>& scan);

struct ToastDecision {
    std::string text;
    ToastKind kind = ToastKind::info;
    bool operator==(const ToastDecision&) const = default;
};
// The toast after the summary's clean of everything; none when stopped or nothing to say.
std::optional<ToastDecision> summaryCleanToast(const std::optional<CleanExecuteResult>& result,
                                               const std::string& wizardError);

} // namespace zelvo::app
