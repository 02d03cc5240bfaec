#pragma once

#include "model/ModelValues.h"
#include "support/Task.h"

#include <QString>

#include <optional>
#include <set>
#include <string>

namespace zelvo::app {

class AppModel;
class CaptureRunner;

// The main screens in the current theme: dashboard, assistant with a fresh report, the wizard's
// summary, the clean, uninstall and About pages, the settings and clean-log modals and the popup.
Task<> captureMainScreens(CaptureRunner& runner);

// Group "lang": every interface language (or those of ZELVO_LANG_ONLY) walked and photographed,
// then live switching checked.
Task<> runLanguageChecks(CaptureRunner& runner);

// Group "video": numbered frames of a walk from the dashboard through a scan, the clean page and
// its confirmation, the duplicates tab and the leftovers tab.
Task<> captureVideoFrames(CaptureRunner& runner);

// ZELVO_LANG_ONLY split at commas (pieces kept as written, empty ones dropped); none when absent.
std::optional<std::set<QString>> languageFilter(const CaptureRunner& runner);

// Steps the screenshot tours share: each gives the screen `settle` seconds to lay out and load,
// then takes the screenshot `name`.
// The dashboard, with hardware figures collected now off the main thread.
Task<> snapshotDashboard(CaptureRunner& runner, AppModel& model, double settle, QString name);
// One page of the main window.
Task<> snapshotPage(CaptureRunner& runner, AppModel& model, Ui::Route route, double settle, QString name);

// A fresh report for the model's snapshot, permissions (read now when it has none) and the newest
// clean-log entry, published with the model's report. False without a snapshot.
bool publishFreshReport(AppModel& model);

} // namespace zelvo::app
