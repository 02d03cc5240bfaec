// The main screenshot sequence of the self-check, taken once per theme.
#include "capture/CaptureRunner.h"
#include "capture/Tours.h"
#include "model/AppModel.h"
#include "shell/StatusBarController.h"

#include "monitor/HardwareMonitor.h"
#include "monitor/HealthCheck.h"
#include "monitor/SystemMetrics.h"
#include "store/LogStore.h"

#include <QQuickWindow>

#include <chrono>

namespace zelvo::app {

// Builds a health report from the hardware the model already holds and publishes it. Without
// hardware it publishes nothing and returns false, so a caller can skip the screens that need a
// report.
bool publishFreshReport(AppModel& model)
{
    if (!model.health().hardware())
        return false;
    // Permissions already published in the model take precedence; the system is asked only when
    // there are none.
    const PermissionsStatus permissions = model.health().permissions() ? *model.health().permissions() : SystemMetrics::permissions();
    const auto entries = LogStore::shared().list();
    // Relies on the log listing its newest entry first; an empty log passes no entry.
    const std::optional<CleanLogEntry> newest =
        entries.empty() ? std::nullopt : std::optional<CleanLogEntry>(entries.front());
    model.health().publishReport(HealthCheck::run(*model.health().hardware(), permissions, newest, std::chrono::system_clock::now()));
    return true;
}

// Publishes freshly collected hardware before the shot, then waits so the page can show it. The
// name is taken by value because a coroutine keeps its own copy across suspensions; the runner and
// the model are references and must outlive the task.
Task<> snapshotDashboard(CaptureRunner& runner, AppModel& model, double settle, QString name)
{
    model.navigate(Ui::Route::dashboard);
    HardwareStatus hardware = co_await background([] { return HardwareMonitor::collect(); });
    model.health().publishHardware(std::move(hardware));
    co_await pauseOnMain(settle);
    runner.snapshot(name);
}

Task<> snapshotPage(CaptureRunner& runner, AppModel& model, Ui::Route route, double settle, QString name)
{
    model.navigate(route);
    co_await pauseOnMain(settle);
    runner.snapshot(name);
}

// The dashboard comes first because it publishes the hardware that the report after it is built
// from. Each modal is closed before the next one opens, so no shot shows two.
Task<> captureMainScreens(CaptureRunner& runner)
{
    AppModel& model = AppModel::shared();
    co_await snapshotDashboard(runner, model, 0.8, QStringLiteral("main-dashboard"));

    publishFreshReport(model);
    model.health().setAssistantBubble(true);
    co_await pauseOnMain(0.6);
    runner.snapshot(QStringLiteral("main-assistant"));
    model.health().setAssistantBubble(false);

    // Without a junk scan there is no summary to show, and the wizard shot is skipped.
    if (const auto scan = model.cleaning().cleanScan()) {
        model.cleaning().openWizard(*scan);
        co_await pauseOnMain(0.6);
        runner.snapshot(QStringLiteral("wizard-2-summary"));
        model.cleaning().closeWizard();
    }
    co_await snapshotPage(runner, model, Ui::Route::clean, 0.8, QStringLiteral("main-clean"));
    co_await snapshotPage(runner, model, Ui::Route::uninstall, 0.8, QStringLiteral("main-uninstall"));
    co_await snapshotPage(runner, model, Ui::Route::about, 0.6, QStringLiteral("main-about"));

    model.navigate(Ui::Route::dashboard);
    co_await pauseOnMain(0.4);
    model.setSettingsOpen(true);
    co_await pauseOnMain(0.6);
    runner.snapshot(QStringLiteral("main-settings"));
    model.setSettingsOpen(false);
    model.setLogsOpen(true);
    co_await pauseOnMain(0.5);
    runner.snapshot(QStringLiteral("main-logs"));
    model.setLogsOpen(false);
    co_await pauseOnMain(0.5);

    StatusBarController& bar = StatusBarController::shared();
    bar.showPanel();
    // The popup gets the longest wait of the sequence.
    co_await pauseOnMain(1.4);
    runner.snapshot(QStringLiteral("tray-popup"), bar.panel() ? bar.panel()->contentItem() : nullptr);
    bar.hidePanel(QString::fromLatin1(StatusBarController::hideApi));
    // Leaves the window on the dashboard with the popup hidden, so a following run starts from the
    // same place.
    model.navigate(Ui::Route::dashboard);
    co_await pauseOnMain(0.3);
}

} // namespace zelvo::app
