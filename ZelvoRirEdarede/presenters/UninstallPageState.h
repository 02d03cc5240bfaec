#pragma once

// What the app-uninstall page decides, apart from any view: search, protection, selection, the
// header boxes, the figures and every text the page shows for a scan.

#include "model/ModelValues.h"
#include "presenters/RichTemplate.h"
#include "presenters/StyledText.h"

#include "records/UninstallRecords.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zelvo::app {

enum class UninstallTab { apps, orphans, launch };

// The search key: blanks (spaces, tabs and other space separators, never line breaks) trimmed from
// both ends, then case-folded.
QString uninstallSearchKey(const QString& keyword);
bool matchesSearch(const InstalledApp& app, const QString& key);

// Applications the system, a package manager or another tool installed, and the program itself,
// are never uninstalled from the page.
bool isProtectedApp(const InstalledApp& app);
// Installed by the system or a package manager of the system (the "system app" tag).
bool isSystemManaged(const InstalledApp& app);

// A removal as the confirmation showed it: the paths in scan order, what they are called and what
// they weigh. Only what the scan of that moment listed, and never a protected application.
struct RemovalRequest {
    bool orphans = false;
    std::vector<std::string> paths;
    std::vector<std::string> names;
    int64_t bytes = 0;
};

// The page's own state, and what follows from it for a scan (absent scan = empty lists).
class UninstallPageState {
public:
    UninstallTab tab = UninstallTab::apps;
    QString keyword;
    std::set<std::string> selectedApps;
    std::set<std::string> selectedOrphans;
    bool busy = false;
    std::optional<UninstallResult> result;

    // Indices into the scan's applications, in scan order.
    std::vector<size_t> filteredApps(const UninstallScanResult* scan) const;
    // The filtered applications that may be selected (not protected).
    std::vector<size_t> selectableApps(const UninstallScanResult* scan) const;
    bool appsHeaderOn(const UninstallScanResult* scan) const;
    bool orphansHeaderOn(const UninstallScanResult* scan) const;

    int64_t selectedCount() const;
    int64_t selectedBytes(const UninstallScanResult* scan) const;

    void toggleApp(const std::string& path);
    // With every selectable application selected, empties the selection; otherwise selects exactly
    // the selectable ones.
    void toggleAllApps(const UninstallScanResult* scan);
    void toggleOrphan(const std::string& path);
    void toggleAllOrphans(const UninstallScanResult* scan);
    // A row's own uninstall button: the selection becomes that one application. False (and nothing
    // changes) for a protected one.
    bool selectOnly(const InstalledApp& app);

    // The current tab's selection as the confirmation will name it; none when nothing selected.
    std::optional<RemovalRequest> removalRequest(const UninstallScanResult* scan) const;
};

// The request's paths that the scan of this moment still lists, filtered for protection again.
std::vector<std::string> removalTargets(const RemovalRequest& request, const UninstallScanResult* scan);

namespace UninstallTexts {

struct Toast {
    std::string text;
    ToastKind kind = ToastKind::info;
    bool operator==(const Toast&) const = default;
};

std::string appCount(const UninstallScanResult* scan);
std::string appSize(const UninstallScanResult* scan);
// " ({n} unknown)" when some sizes are unknown, else empty.
std::string unknownSizes(const UninstallScanResult* scan);
std::string idleCount(const UninstallScanResult* scan);
std::string orphanCount(const UninstallScanResult* scan);
std::string actionLabel(UninstallTab tab, int64_t selectedCount);
StyledText selectionSummary(int64_t count, int64_t bytes);
std::string totals(const UninstallScanResult* scan);
// Empty when the scan held nothing back.
StyledText permissionNote(const UninstallScanResult* scan);
std::string lockedNote(const UninstallScanResult* scan);
// What the scan held back, one sentence per reason (protected, in use, no permission, the user's
// own), each with its count, size and, where known, whose it is; the locked note when the scan
// says no more than a count.
std::vector<std::string> heldBackNotes(const UninstallScanResult* scan);

std::string bundleText(const InstalledApp& app);
std::string versionText(const InstalledApp& app);
std::string sizeText(const InstalledApp& app);
// The button's help: for a protected application, who manages it and where to remove it.
std::string uninstallHelp(const InstalledApp& app, bool isProtected);
// How the application came onto the machine ("AppImage", "Flatpak (user)", ...).
std::string kindText(const InstalledApp& app);

std::string confirmTitle(bool orphans);
StyledText confirmMessage(const RemovalRequest& request);
std::string confirmButton();

// The one toast after a run.
Toast outcome(const UninstallResult& result, bool orphans);
std::string scanDone(const UninstallScanResult& scan);

} // namespace UninstallTexts
} // namespace zelvo::app
