// Group "video" of the self-check: the frames of a demonstration walk, numbered in walk order.
#include "capture/CaptureRunner.h"
#include "capture/FileChecks.h"
#include "capture/Tours.h"
#include "model/AppModel.h"
#include "model/FileScanRoots.h"
#include "presenters/UIState.h"

#include "files/FileScanner.h"
#include "monitor/SystemMetrics.h"

#include <QPointer>

namespace zelvo::app {

Task<> captureVideoFrames(CaptureRunner& runner)
{
    AppModel& model = AppModel::shared();
    UIState& ui = UIState::shared();

    model.setTheme(ThemeMode::dark);
    co_await pauseOnMain(0.6);
    model.health().publishPermissions(SystemMetrics::permissions());
    co_await snapshotDashboard(runner, model, 1.0, QStringLiteral("video-2-dashboard"));

    co_await model.cleaning().scanClean(false);
    co_await pauseOnMain(0.8);
    runner.snapshot(QStringLiteral("video-3-summary"));
    model.cleaning().closeWizard();
    co_await snapshotPage(runner, model, Ui::Route::clean, 1.2, QStringLiteral("video-4-clean"));

    // The page's own operations, as its card and its clean button call them.
    QPointer<QObject> clean = shownPagePresenter(runner, QStringLiteral("page-SystemCleanView"), "presenter");
    if (clean)
        QMetaObject::invokeMethod(clean, "expandCategory", Q_ARG(QString, QStringLiteral("app-cache")));
    co_await pauseOnMain(0.9);
    runner.snapshot(QStringLiteral("video-5-review"));
    if (clean)
        QMetaObject::invokeMethod(clean, "confirmClean");
    co_await pauseOnMain(0.9);
    runner.snapshot(QStringLiteral("video-6-confirm"));
    // Dropped, never confirmed: nothing is cleaned.
    ui.setConfirm(std::nullopt);
    co_await pauseOnMain(0.4);

    // The duplicates frame shows the fixed demo tree's copies (the demo home holds none).
    setFileScanRootsOverride(std::vector<std::string>{writeFileFixtures().string()});
    model.files().setLargeMinSize(FileScanner::defaultLargeMin);
    model.navigate(Ui::Route::files);
    co_await pauseOnMain(0.6);
    co_await model.files().scanDuplicates();
    model.files().setFileTabDuplicates(true);
    co_await pauseOnMain(0.8);
    runner.snapshot(QStringLiteral("video-7-duplicates"));
    model.files().setFileTabDuplicates(false);
    setFileScanRootsOverride(std::nullopt);
    co_await model.uninstaller().scanUninstall();
    model.navigate(Ui::Route::uninstall);
    co_await pauseOnMain(0.6);

    if (QObject* uninstall = shownPagePresenter(runner, QStringLiteral("page-AppUninstallView"), "presenterObject"))
        uninstall->setProperty("tab", 1);
    co_await pauseOnMain(0.9);
    runner.snapshot(QStringLiteral("video-8-leftovers"));
    model.navigate(Ui::Route::dashboard);
}

} // namespace zelvo::app
