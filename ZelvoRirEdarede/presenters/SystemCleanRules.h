#pragma once

// The system-clean page's selection and the texts of its confirmation, outcome and result card.

#include "kit/KitValues.h"
#include "presenters/CleanupWizardRules.h"
#include "presenters/StyledText.h"

#include "records/CleanRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace zelvo {
struct HomeLayout;
}

namespace zelvo::app {

// A check box's look: nothing, everything or part of it chosen.
using TriState = Kit::CheckState;
std::string toString(TriState state);

// The chosen item paths across all categories. Paths the current scan no longer lists stay in
// the set (a later scan may list them again) but are never counted, shown or cleaned.
class CleanSelection {
public:
    bool contains(const std::string& path) const { return m_paths.contains(path); }
    bool empty() const { return m_paths.empty(); }
    void clear() { m_paths.clear(); }
    void toggle(const std::string& path);
    // Every item the scan marked safe; every item of the scan.
    void selectSafe(const CleanScanResult& scan);
    void selectAll(const CleanScanResult& scan);

    // The chosen items of the scan, category by category in scan order.
    std::vector<CleanItem> chosenItems(const std::optional<CleanScanResult>& scan) const;
    std::vector<std::string> chosenPaths(const std::optional<CleanScanResult>& scan) const;
    int64_t chosenCount(const std::optional<CleanScanResult>& scan) const;
    int64_t chosenBytes(const std::optional<CleanScanResult>& scan) const;

    // Select-all covers every item of the scan, also those beyond the rows a card shows.
    TriState allState(const std::optional<CleanScanResult>& scan) const;
    void toggleAll(const std::optional<CleanScanResult>& scan);
    TriState categoryState(const CleanCategory& category) const;
    void toggleCategory(const CleanCategory& category);

private:
    std::unordered_set<std::string> m_paths;
};

// The page's clean confirmation: count and size of what will be deleted, then the Trash entries
// among them (`trashEntries`) that go for good, then the rebuild warning.
StyledText cleanConfirmMessage(const std::vector<CleanItem>& chosen, int64_t trashEntries = 0);

// Whether the cleanup wizard asks before cleaning `items`, and what it says. It asks when an item
// is not marked safe, needs a rebuild, or is one of the Trash's entries (`trashEntries` of them),
// which the clean deletes for good; the message names the Trash first, then the rebuild warning.
struct CleanConfirmation {
    bool ask = false;
    StyledText message;
};
CleanConfirmation wizardCleanConfirmation(const std::vector<CleanItem>& items, int64_t trashEntries);

// What the page does after its clean: whether the selection stays, and the toast.
struct PageCleanReport {
    bool keepSelection = false;
    std::optional<ToastDecision> toast;
    bool operator==(const PageCleanReport&) const = default;
};
PageCleanReport reportCleanResult(const std::optional<CleanExecuteResult>& result, const std::string& wizardError);

// ---- result card ----
inline constexpr size_t kListedFailureRows = 12;
std::string resultTitle(const CleanExecuteResult& result);
// "green" without failures, "gold" with.
std::string resultShieldColor(const CleanExecuteResult& result);
StyledText resultSummary(const CleanExecuteResult& result);
std::string resultDuration(const CleanExecuteResult& result);
std::vector<CleanFailure> listedFailures(const CleanExecuteResult& result);
// Empty without failures.
std::string failureHeading(const CleanExecuteResult& result);

// ---- notes on what a scan could not look at as usual ----
// One short note per XDG variable the scans do not use (the layout's), and per volume the scan found
// not answering.
std::vector<std::string> scanNotes(const HomeLayout& layout, const std::optional<CleanScanResult>& scan);

// ---- in-use applications hint ----
StyledText inUseHintMessage(int64_t heldBytes, const std::string& names);
std::string quitConfirmMessage(const std::string& names);
// Names of the applications that did not quit, all of them.
std::string notQuitToast(const std::vector<std::string>& names);

} // namespace zelvo::app
