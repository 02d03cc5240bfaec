#include "shell/AppDelegate.h"

#include "kit/Fonts.h"
#include "model/AppModel.h"
#include "model/LanguageManager.h"
#include "platform/LoginItem.h"
#include "platform/SingleInstance.h"
#include "platform/UrlOpener.h"
#include "shell/DesktopShell.h"
#include "shell/MainMenu.h"
#include "shell/StatusBarController.h"
#include "shell/Trace.h"
#include "shell/Watchdog.h"
#include "shell/WindowCoordinator.h"

#include "base/CancelToken.h"
#include "base/Shell.h"
#include "junk/CleanEngine.h"
#include "monitor/SpeedTester.h"
#include "platform/HomeLayout.h"
#include "store/AppPaths.h"
#include "support/Task.h"
#include "text/I18n.h"

#include <QCoreApplication>
#include <QMenu>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

namespace zelvo::app {

namespace {

constexpr int watchdogIntervalMs = 300 * 1000;
constexpr int startupCheckDelayMs = 1200;
// The status item's latest start when the main window's first frame does not come.
constexpr int statusItemLatestMs = 2000;

int signalPipe[2] = {-1, -1};
// Set once termination has begun; long work started by the shell stops on it.
std::atomic_bool terminating = false;

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

AppDelegate& AppDelegate::shared()
{
    static AppDelegate* instance = new AppDelegate;
    return *instance;
}

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() = default;

bool AppDelegate::ensureSingleInstance()
{
    if (AppPaths::isCaptureMode())
        return true;
    const auto folder = SingleInstance::defaultFolder();
    // A copy that cannot tell whether another one runs says so rather than running silently.
    const auto unguarded = [] {
        std::fprintf(stderr, "%s\n", L("找不到只属于你的文件夹来确认是否已有一份在运行，这一份照常启动，可能与另一份同时运行").c_str());
        trace("instance-unguarded");
        return true;
    };
    if (!folder)
        return unguarded();
    auto instance = std::make_unique<SingleInstance>(*folder);
    switch (instance->claim()) {
    case SingleInstance::Claim::secondary:
        trace("second-copy");
        return false;
    case SingleInstance::Claim::primary:
        connect(instance.get(), &SingleInstance::showRequested, this, [this] {
            trace("show-request");
            reopen();
        });
        m_instance = std::move(instance);
        return true;
    case SingleInstance::Claim::unguarded:
        return unguarded();
    }
    return true;
}

bool AppDelegate::launchedAsLoginItem() const
{
    return QCoreApplication::arguments().mid(1).contains(LoginItem::loginLaunchArgument());
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;
    const bool capture = AppPaths::isCaptureMode();
    // Read while the views are being read; their first texts need it.
    Fonts::readFontListAhead();

    LanguageManager::shared().load();
    installLanguageRefresh();
    trace("language");

    // An XDG variable the scans do not use is said once, in the log as on the clean page.
    for (const HomeLayout::IgnoredVariable& ignored : HomeLayout::current().ignoredVariables)
        std::fprintf(stderr, "%s\n", HomeLayout::current().ignoredText(ignored).c_str());

    buildMainMenu();
    trace("main-menu");

    m_shell = std::make_unique<DesktopShell>(LoginItem::makeDefault(), UrlOpener::makeDefault());
    AppModel& model = AppModel::shared();
    model.setShellHooks(m_shell.get());
    model.bootstrap();
    trace("model");
    // Benchmarks time the junk scan from its start to its result.
    connect(&model.cleaning(), &CleanModel::wizardStageChanged, this, [&model] {
        if (model.cleaning().wizardStage() == WizardStage::scanning)
            trace("junk-scan-started");
    });
    connect(&model.cleaning(), &CleanModel::cleanScanChanged, this, [&model] {
        const bool deep = model.cleaning().cleanScan() && model.cleaning().cleanScan()->source == CleanScanSource::deep;
        trace(deep ? "junk-scan-result-deep" : "junk-scan-result");
    });

    // With the main window coming, the status item comes once the window's first frame is on
    // screen (or after a while, for a window the desktop keeps out of sight) and its popup's panel
    // is built after it, between frames: making the item asks the session bus for the desktop's
    // tray, a wait the window need not share.
    const bool showWindow = capture || !launchedAsLoginItem();
    StatusBarController& bar = StatusBarController::shared();
    // Asked when the window closes; the item may not be there yet.
    WindowCoordinator::shared().setTrayShown([&bar] { return bar.statusItem() && bar.statusItem()->isVisible(); });
    if (showWindow) {
        const auto installBar = [&bar](bool late) {
            if (bar.statusItem())
                return;
            if (late)
                trace("status-item-late");
            bar.install(true);
            trace("status-item");
            bar.buildPanelAhead();
        };
        connect(&WindowCoordinator::shared(), &WindowCoordinator::firstFrameShown, &bar,
                [&bar, installBar] { QTimer::singleShot(0, &bar, [installBar] { installBar(false); }); },
                Qt::SingleShotConnection);
        QTimer::singleShot(statusItemLatestMs, &bar, [installBar] { installBar(true); });
        WindowCoordinator::shared().show(Route::dashboard);
    } else {
        bar.install(false);
        trace("status-item");
    }

    if (!m_watchdogTimer) {
        m_watchdogTimer = new QTimer(this);
        m_watchdogTimer->setInterval(watchdogIntervalMs);
        connect(m_watchdogTimer, &QTimer::timeout, this, [] { Watchdog::shared().tick(); });
        m_watchdogTimer->start();
    }
    trace("watchdog-timer");

    model.updates().startUpdateServices();
    trace("update-services");

    if (capture) {
        startDevDeepScan();
        if (m_selfCheck)
            m_selfCheck();
        trace("capture-runner");
        return;
    }
    QTimer::singleShot(startupCheckDelayMs, this, [] {
        // The assistant's bubble opens only when the user can see the window.
        AppModel::shared().health().runStartupCheck(WindowCoordinator::shared().mainWindowVisible());
        trace("startup-check");
    });
    trace("startup-check-scheduled");
}

void AppDelegate::buildMainMenu()
{
    if (!m_menu)
        m_menu = std::make_unique<MainMenu>(MainMenu::Actions{
            .about = [this] { showAbout(); },
            .settings = [this] { showSettings(); },
            .quit = [this] { quitApp(); },
            .minimize = [] { WindowCoordinator::shared().minimize(); },
            .closeWindow = [] { WindowCoordinator::shared().requestClose(); },
        });
    m_menu->build();
    WindowCoordinator::shared().setMainMenu(m_menu->menu());
}

QMenu* AppDelegate::mainMenu() const
{
    return m_menu ? m_menu->menu() : nullptr;
}

void AppDelegate::installLanguageRefresh()
{
    LanguageManager::shared().setRefreshHook([this] { rebuildAfterLanguageChange(); });
}

void AppDelegate::rebuildAfterLanguageChange()
{
    AppModel::shared().refreshAfterLanguageChange();
    buildMainMenu();
    WindowCoordinator::shared().retitle();
    StatusBarController::shared().retranslate();
}

void AppDelegate::showAbout()
{
    WindowCoordinator::shared().show(Route::about);
}

void AppDelegate::showSettings()
{
    WindowCoordinator::shared().show();
    AppModel::shared().setSettingsOpen(true);
}

void AppDelegate::quitApp()
{
    WindowCoordinator::shared().setAllowClose(true);
    terminate();
}

void AppDelegate::reopen()
{
    WindowCoordinator::shared().show();
}

void AppDelegate::terminate()
{
    trace("terminate");
    QCoreApplication::quit();
}

void AppDelegate::evaluateAlerts()
{
    Watchdog::shared().evaluate();
}

void AppDelegate::terminateCleanup()
{
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    terminating = true;
    TaskRegistry::shared().cancelAll();
    SpeedTester::shared().cancel();
    ChildProcesses::shared().killAll();
    // File scans keep a token of their own.
    AppModel::shared().files().cancelFileScan();
    // Settings changed just before the quit are still on their way to the disk.
    AppModel::shared().flushSettings();
    StatusBarController::shared().hidePanel(QString::fromUtf8(StatusBarController::hideApi));
    StatusBarController::shared().removeStatusItem();
    WindowCoordinator::shared().flushFrame();
    trace("terminate-cleanup");
}

void AppDelegate::handleTerminationSignals()
{
    if (m_signalNotifier || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    m_signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        trace("signal");
        quitApp();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

void AppDelegate::startDevDeepScan()
{
    // A development aid for measuring and testing termination during long scans: deep scans run
    // back to back until the application ends. Honoured only in capture mode, whose home is a
    // sandbox.
    if (qEnvironmentVariable("ZELVO_START_DEEP_SCAN") != QLatin1String("1"))
        return;
    detail::startOnPool([] {
        bool reported = false;
        while (!terminating) {
            const CleanScanResult result = CleanEngine::shared().scan(true, [&reported](const ScanProgress&) {
                if (!std::exchange(reported, true))
                    trace("deep-scan-progress");
            });
            if (result.cancelled) {
                trace("deep-scan-cancelled");
                return;
            }
        }
        trace("deep-scan-stopped");
    });
    trace("deep-scan-started");
}

} // namespace zelvo::app
