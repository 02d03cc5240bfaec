// Group "fit" of the self-check (run only when listed): every interface language walked through the
// pages, the wizard's stages, the modals and the tray panel at the window's usual and smallest size
// in the dark theme, and at the usual size in the light theme; on every screen each text must be
// whole (not elided, clipped or spilling where the view does not mean it), drawn with installed
// glyphs, and readable against its background. One check per language and pass.
#include "capture/CaptureRunner.h"
#include "capture/TextAudit.h"
#include "capture/Tours.h"
#include "capture/UIChecks.h"
#include "model/AppModel.h"
#include "model/FileScanRoots.h"
#include "model/LanguageManager.h"
#include "presenters/UIState.h"
#include "shell/StatusBarController.h"

#include "files/FileScanner.h"
#include "monitor/HardwareMonitor.h"
#include "monitor/HealthEvaluator.h"
#include "monitor/SystemMetrics.h"
#include "store/AppPaths.h"
#include "text/I18n.h"

#include <QQuickWindow>

#include <filesystem>
#include <map>
#include <optional>

namespace zelvo::app {

namespace fit_walk {

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

struct Pass {
    ThemeMode theme;
    QSize size;
    const char* label;
};

// The main window's usual size and the smallest it allows.
constexpr QSize kUsual{1220, 840};
constexpr QSize kSmallest{1020, 700};
// Long enough for a page or modal to fade in; a screen still moving is looked at again.
constexpr double kSettle = 0.3;

// The topmost layer a person sees: an open modal or overlay, else the window's base.
QQuickItem* auditRoot(QQuickWindow* window)
{
    QQuickItem* root = window ? findNamedItem(window->contentItem(), QStringLiteral("rootView")) : nullptr;
    if (!root)
        return window ? window->contentItem() : nullptr;
    const QList<QQuickItem*> children = root->childItems();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QQuickItem* child = *it;
        if (child->objectName().endsWith(QLatin1String("Layer")) && child->isVisible() && child->opacity() > 0.99)
            return child;
    }
    return children.isEmpty() ? root : children.first();
}

// The machine every screen is judged on: a laptop as its firmware, kernel and disk name
// themselves, with long but real names, and figures that stand still. The machine the check runs
// on (a build server's processor, disk model and memory, its load) changes no text.
HardwareStatus typicalMachine()
{
    constexpr int64_t GiB = 1'073'741'824;
    HardwareStatus status;
    status.deviceModel = status.modelName = "LENOVO ThinkPad X1 Carbon Gen 11";
    status.chip = "11th Gen Intel(R) Core(TM) i7-1185G7 @ 3.00GHz";
    status.osVersion = "Debian GNU/Linux 12 (bookworm)";
    status.memoryTotalBytes = 16 * GiB;

    status.disk.name = "Samsung SSD 980 PRO with Heatsink 2TB";
    status.disk.mountPoint = "/";
    status.disk.totalBytes = 2'000'398'934'016;
    status.disk.usedBytes = 1'284'000'000'000;
    status.disk.freeBytes = status.disk.strictFreeBytes = status.disk.totalBytes - status.disk.usedBytes;
    status.disk.usedPercent = 64;
    status.disk.capacitySource = DiskCapacitySource::statfs;

    status.memory.totalBytes = 16 * GiB;
    status.memory.usedBytes = 10 * GiB + 314'572'800;
    status.memory.freeBytes = status.memory.totalBytes - status.memory.usedBytes;
    status.memory.usedPercent = 64;
    status.memory.swapTotalBytes = 2 * GiB;
    status.memory.swapUsedBytes = 268'435'456;
    status.memory.pressure = MemoryPressure::normal;

    status.cpu.model = status.chip;
    status.cpu.coreCount = 8;
    status.cpu.usagePercent = 23;
    status.cpu.perCore = {31, 18, 27, 12, 40, 9, 22, 25};
    status.cpu.temperatureC = 54.0;
    status.cpu.temperatureSource = TemperatureSource::sysctl;
    status.cpu.loadAverage = {1.84, 1.52, 1.31};
    status.cpu.thermalState = ThermalState::nominal;

    status.network.interfaceName = "wlp0s20f3";
    status.network.isWifi = true;
    status.network.ipv4 = "192.168.178.123";
    status.network.downloadBytesPerSec = 1'843'200;
    status.network.uploadBytesPerSec = 262'144;
    status.network.rateReady = true;

    ExternalDevice stick;
    stick.id = "sdb1";
    stick.name = "SanDisk Extreme Pro";
    stick.mountPoint = "/media/user/SanDisk Extreme Pro";
    stick.kind = DeviceKind::disk;
    stick.totalBytes = 128'035'676'160;
    stick.freeBytes = 41'875'931'136;
    stick.removable = stick.ejectable = true;
    status.devices = {stick};
    status.bluetoothCount = 1;
    status.battery = BatteryStats{78, false, true};

    status.assessment = HealthEvaluator::assess(status.disk, status.cpu.usagePercent, status.cpu.thermalState,
                                                status.memory.pressure);
    status.timestamp = std::chrono::system_clock::now();
    return status;
}

class Walk {
public:
    explicit Walk(CaptureRunner& runner) : m_runner(runner) {}

    // With a prefix, every screen audited is also photographed as "<prefix>-<screen>".
    void setShotPrefix(QString prefix) { m_shotPrefix = std::move(prefix); }

    // Audits the screen now; what is still wrong a moment later counts (a screen that was still
    // settling is not judged on its way in).
    Task<> audit(QString screen, QQuickItem* root = nullptr, QQuickWindow* window = nullptr)
    {
        std::vector<TextProblem> found = auditNow(root, window);
        if (!found.empty()) {
            co_await pauseOnMain(0.6);
            found = auditNow(root, window);
        }
        for (const TextProblem& problem : found)
            m_problems << screen + QStringLiteral(": ") + problem.describe();
        if (!m_shotPrefix.isEmpty())
            m_runner.snapshot(m_shotPrefix + u'-' + screen, window ? window->contentItem() : nullptr);
        co_return;
    }

    QStringList takeProblems() { return std::exchange(m_problems, {}); }

private:
    std::vector<TextProblem> auditNow(QQuickItem* root, QQuickWindow* window)
    {
        QQuickWindow* target = window ? window : m_runner.mainWindow();
        if (!target)
            return {};
        const QImage image = target->grabWindow();
        return auditTexts(root ? root : auditRoot(target), image);
    }

    CaptureRunner& m_runner;
    QStringList m_problems;
    QString m_shotPrefix;
};

Task<> walkScreens(Walk& walk, CaptureRunner& runner, AppModel& model)
{
    UIState& ui = UIState::shared();
    model.navigate(Ui::Route::dashboard);
    co_await pauseOnMain(kSettle);
    co_await walk.audit(QStringLiteral("dashboard"));

    if (publishFreshReport(model)) {
        model.health().setAssistantBubble(true);
        co_await pauseOnMain(kSettle);
        co_await walk.audit(QStringLiteral("assistant"));
        model.health().setAssistantBubble(false);
    }
    if (const auto scan = model.cleaning().cleanScan()) {
        model.cleaning().openWizard(*scan);
        co_await pauseOnMain(kSettle);
        co_await walk.audit(QStringLiteral("wizard-summary"));
        // The cleaning stage with its status line part way through.
        CleanProgress progress;
        progress.phase = L("正在清理{0}", L("应用缓存"));
        progress.categoryId = "app-cache";
        progress.categoryName = L("应用缓存");
        progress.percent = 42;
        progress.detail = scan->totalItems > 0 ? std::optional<std::string>(AppPaths::home() + "/.cache/thumbnails/large/"
                                                                              "0f3c9a1e5b7d2c4a6e8f0b1d3c5e7a9b.png")
                                               : std::nullopt;
        progress.detailOk = true;
        progress.removedBytes = 1'234'567'890;
        progress.removedItems = 1234;
        progress.processedItems = 1300;
        progress.totalItems = 3100;
        progress.totalBytes = 3'456'789'012;
        model.cleaning().publishCleaning(progress);
        co_await pauseOnMain(kSettle);
        co_await walk.audit(QStringLiteral("wizard-cleaning"));
        // Back to the summary, so the wizard closes as after any stage.
        model.cleaning().openWizard(*scan);
        model.cleaning().closeWizard();
        co_await pauseOnMain(kSettle);
    }

    model.navigate(Ui::Route::clean);
    co_await pauseOnMain(kSettle);
    co_await walk.audit(QStringLiteral("clean"));
    if (QObject* clean = shownPagePresenter(runner, QStringLiteral("page-SystemCleanView"), "presenter"))
        QMetaObject::invokeMethod(clean, "confirmClean");
    co_await pauseOnMain(kSettle);
    co_await walk.audit(QStringLiteral("clean-confirm"));
    ui.setConfirm(std::nullopt);
    co_await pauseOnMain(kSettle);

    model.navigate(Ui::Route::files);
    for (const bool duplicates : {false, true}) {
        model.files().setFileTabDuplicates(duplicates);
        co_await pauseOnMain(kSettle);
        co_await walk.audit(duplicates ? QStringLiteral("files-duplicates") : QStringLiteral("files-large"));
    }
    model.files().setFileTabDuplicates(false);

    model.navigate(Ui::Route::uninstall);
    co_await pauseOnMain(kSettle);
    co_await walk.audit(QStringLiteral("uninstall-apps"));
    if (QObject* uninstall = shownPagePresenter(runner, QStringLiteral("page-AppUninstallView"), "presenterObject"))
        uninstall->setProperty("tab", 1);
    co_await pauseOnMain(kSettle);
    co_await walk.audit(QStringLiteral("uninstall-leftovers"));
    if (QObject* presenter = co_await openLaunchItemsTab(runner)) {
        co_await pauseOnMain(kSettle);
        co_await walk.audit(QStringLiteral("uninstall-launch"));
        presenter->setProperty("tab", 0);
    }

    model.navigate(Ui::Route::about);
    co_await pauseOnMain(kSettle);
    co_await walk.audit(QStringLiteral("about"));

    model.navigate(Ui::Route::dashboard);
    model.setSettingsOpen(true);
    co_await pauseOnMain(kSettle);
    // The demo home's own system places are the user's to clean; an ordinary user's are not, and
    // the settings then name them: the texts are judged as that user sees them.
    const std::optional<PermissionsStatus> ownPermissions = model.health().permissions();
    PermissionsStatus ordinaryUser = ownPermissions.value_or(SystemMetrics::permissions());
    ordinaryUser.lockedPlaces = {{LockedPlace::Kind::systemLogs, "/var/log"}, {LockedPlace::Kind::crashReports, "/var/crash"}};
    model.health().publishPermissions(ordinaryUser);
    co_await pauseOnMain(kSettle);
    co_await walk.audit(QStringLiteral("settings"));
    if (scrollOverflowingFlickable(runner.mainWindow())) {
        co_await pauseOnMain(kSettle);
        co_await walk.audit(QStringLiteral("settings-bottom"));
    }
    model.setSettingsOpen(false);
    if (ownPermissions)
        model.health().publishPermissions(*ownPermissions);
    model.setLogsOpen(true);
    co_await pauseOnMain(kSettle);
    co_await walk.audit(QStringLiteral("logs"));
    model.setLogsOpen(false);
    model.setDisclaimerOpen(true);
    co_await pauseOnMain(kSettle);
    co_await walk.audit(QStringLiteral("disclaimer"));
    model.setDisclaimerOpen(false);
    co_await pauseOnMain(kSettle);

    StatusBarController& bar = StatusBarController::shared();
    bar.showPanel();
    co_await pauseOnMain(0.8);
    if (QQuickWindow* panel = bar.panel())
        co_await walk.audit(QStringLiteral("tray"), panel->contentItem(), panel);
    bar.hidePanel(QString::fromLatin1(StatusBarController::hideApi));
}

} // namespace fit_walk


Task<> runFitChecks(CaptureRunner& runner)
{
    AppModel& model = AppModel::shared();
    const AppLanguage savedLanguage = I18n::language();
    QQuickWindow* window = runner.mainWindow();
    const QSize savedSize = window ? window->size() : fit_walk::kUsual;

    // Every screen with something on it: a snapshot, the report, a junk scan, the apps and a
    // file search's results over a small tree of its own.
    // Every snapshot taken during the walk (the dashboard's refresh, the tray's) is the same
    // machine; one begun before may still land, so it is awaited before the machine is shown.
    TrayModel& tray = *StatusBarController::shared().trayModel();
    std::optional<HardwareMonitor::ScopedFixedStatus> machine;
    machine.emplace(fit_walk::typicalMachine());
    while (model.health().hardwareRefreshInFlight() || tray.collecting())
        co_await pauseOnMain(0.1);
    model.health().publishHardware(fit_walk::typicalMachine());
    tray.setStatus(fit_walk::typicalMachine());
    model.health().publishPermissions(SystemMetrics::permissions());
    if (!model.cleaning().cleanScan())
        co_await model.cleaning().scanClean(false);
    model.cleaning().closeWizard();
    co_await model.uninstaller().scanUninstall();
    const std::filesystem::path root = captureFixtureRoot() / "fit-files";
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    constexpr int64_t MiB = 1'048'576;
    writeFilledFile(root / "Videos/Family holiday 2024 (full length, 4K).mkv", 3 * MiB, 1);
    writeFilledFile(root / "Downloads/debian-12.8.0-amd64-netinst.iso", 2 * MiB, 2);
    writeFilledFile(root / "Documents/Annual report.pdf", 1 * MiB + 4096, 7);
    writeFilledFile(root / "Desktop/Annual report.pdf", 1 * MiB + 4096, 7);
    setFileScanRootsOverride(std::vector<std::string>{root.string()});
    model.files().setLargeMinSize(MiB);
    co_await model.files().scanLargeFiles();
    co_await model.files().scanDuplicates();
    setFileScanRootsOverride(std::nullopt);

    const fit_walk::Pass passes[] = {
        {ThemeMode::dark, fit_walk::kUsual, "1220 深色"},
        {ThemeMode::dark, fit_walk::kSmallest, "1020 深色"},
        {ThemeMode::light, fit_walk::kUsual, "1220 浅色"},
    };
    // ZELVO_FIT_PASSES: which of the three passes to walk (0, 1, 2, comma-separated); all by default.
    std::optional<QStringList> passFilter;
    if (const auto value = runner.envValue(QStringLiteral("ZELVO_FIT_PASSES")))
        passFilter = value->split(u',', Qt::SkipEmptyParts);
    const auto filter = languageFilter(runner);
    fit_walk::Walk walk(runner);
    for (int index = 0; index < int(std::size(passes)); ++index) {
        const fit_walk::Pass& pass = passes[index];
        if (passFilter && !passFilter->contains(QString::number(index)))
            continue;
        model.setTheme(pass.theme);
        if (window)
            window->resize(pass.size);
        co_await pauseOnMain(0.5);
        for (const AppLanguage language : concreteAppLanguages()) {
            if (filter && !filter->contains(fit_walk::qs(std::string(toString(language)))))
                continue;
            LanguageManager::shared().set(language, true);
            // ZELVO_FIT_SHOTS=1: a photograph of every screen walked, to look at.
            if (runner.envValue(QStringLiteral("ZELVO_FIT_SHOTS")) == QStringLiteral("1"))
                walk.setShotPrefix(QStringLiteral("fit-") + fit_walk::qs(std::string(toString(language))) + u'-'
                                   + QString::number(pass.size.width()));
            co_await pauseOnMain(0.4);
            co_await fit_walk::walkScreens(walk, runner, model);
            const QStringList problems = walk.takeProblems();
            runner.check(QStringLiteral("文字完整可读：") + fit_walk::qs(nativeName(language)) + QStringLiteral(" · ")
                             + QString::fromUtf8(pass.label),
                         problems.isEmpty(), problems.join(QStringLiteral(" | ")));
        }
    }

    // This machine again for the checks after this one.
    machine.reset();
    co_await model.health().refreshHardware();
    tray.collect();
    model.files().setLargeMinSize(FileScanner::defaultLargeMin);
    model.setTheme(ThemeMode::dark);
    if (window)
        window->resize(savedSize);
    LanguageManager::shared().set(savedLanguage, true);
    co_await pauseOnMain(0.4);
}

} // namespace zelvo::app
