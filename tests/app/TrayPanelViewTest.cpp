// The popup panel as the user sees it, in both themes: it fits its content, its buttons reach the
// popup's state (speed test, eject, settings), and the pictures of it idle and during a speed test
// are saved when ZELVO_TRAY_SHOTS names a folder.
#include "shell/StatusBarController.h"
#include "Patience.h"

#include "model/AppModel.h"
#include "model/LanguageManager.h"
#include "kit/PaletteObject.h"
#include "kit/ThemeManager.h"
#include "support/Task.h"

#include "QmlTestEngine.h"
#include "QuickItems.h"
#include "WindowDrive.h"

#include "text/I18n.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

#include <atomic>
#include <mutex>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// Builds the fixed snapshot that the panel shows in each of these tests. Several expectations are
// derived from its figures, so a change here has to be followed there: the two devices and the
// Bluetooth count of 2 give the 4 in the device count text, and the devices' mount points return
// in the eject test.
HardwareStatus machine()
{
    HardwareStatus s;
    s.modelName = "ThinkPad X1 Carbon";
    s.chip = "Ryzen 7 5700U";
    s.memoryTotalBytes = 16LL << 30;
    s.osVersion = "Debian GNU/Linux 12";
    s.assessment.level = HealthLevel::attention;
    s.assessment.reasons = {HealthReason{.dimension = HealthReason::Dimension::disk, .level = HealthLevel::attention,
                                         .freeBytes = 18'000'000'000, .usedPercent = 91}};
    // The disk's figures agree with each other: 15 GB strictly free plus 3 GB purgeable make the
    // 18 GB free, and the reason above repeats the same free bytes and percentage.
    s.disk = DiskUsage{.name = "Linux", .mountPoint = "/", .totalBytes = 250'000'000'000, .freeBytes = 18'000'000'000,
                       .strictFreeBytes = 15'000'000'000, .purgeableBytes = 3'000'000'000, .usedPercent = 91};
    s.memory = MemoryStats{.totalBytes = 16LL << 30, .usedBytes = 9LL << 30, .usedPercent = 56};
    s.cpu = CpuStats{.coreCount = 8, .usagePercent = 23, .perCore = {12, 35, 8, 60, 22, 17, 90, 4},
                     .temperatureC = 47.26, .temperatureSource = TemperatureSource::sysctl};
    s.network = NetworkStats{.interfaceName = "wlan0", .isWifi = true, .ipv4 = "192.168.1.23",
                             .downloadBytesPerSec = 2'450'000, .uploadBytesPerSec = 86'000, .rateReady = true};
    // The order matters to the eject test, which clicks the item found as trayEjectButton and
    // expects the first device, /media/backup, to be asked for.
    s.devices = {ExternalDevice{.id = "/media/backup", .name = "Backup", .mountPoint = "/media/backup",
                                .freeBytes = 412'000'000'000, .removable = true, .ejectable = true},
                 ExternalDevice{.id = "/media/usb", .name = "USB Stick", .mountPoint = "/media/usb",
                                .freeBytes = 7'200'000'000, .removable = true, .ejectable = true}};
    s.bluetoothCount = 2;
    s.battery = BatteryStats{.percent = 82, .present = true};
    return s;
}

// The parameter is the theme: true runs a test on the dark panel, false on the light one. The
// services given to the controller are replaced by callbacks that record calls in the members
// below, so a test can check what a click reached.
class TrayPanelView : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The blend time goes to zero before the theme is applied, so that no colour transition
        // runs while the panel is compared or pictured. The palette object is shared by the whole
        // process, which is why TearDown puts 250 ms back.
        PaletteObject::shared().setBlendMs(0);
        ThemeManager::shared().setMode(GetParam() ? ThemeMode::dark : ThemeMode::light);
        ThemeManager::shared().apply();

        TrayServices services;
        services.collect = [] { return machine(); };
        // Nothing is unmounted: the mount point is recorded under the lock and each request is
        // answered with the same failure, which gives the hint test its text.
        services.eject = [this](const std::string& mountPoint) {
            std::lock_guard guard(lock);
            ejected.push_back(mountPoint);
            return DiskMetrics::EjectResult{false, std::string("umount: target is busy")};
        };
        // Plays one progress report and then takes one of two ends: an immediate failure, or a
        // wait that lasts until the test is cancelled. The wait blocks its thread without handling
        // events, so it has to run off the GUI thread, or the click that stops it could not
        // arrive.
        services.runSpeedTest = [this](const std::function<void(const SpeedTestProgress&)>& onProgress) {
            onProgress(SpeedTestProgress{.phase = SpeedTestPhase::download, .percent = 46, .downloadMbps = 212.4,
                                         .latencyMs = 14, .message = std::string("下载测速中 · 212.4 Mbps")});
            // Set after the report was handed over, so a test that sees the flag knows the report
            // was sent, though not yet that the model shows it.
            progressSent = true;
            // Read once per run, after the progress report, so a test must set failSpeed before it
            // clicks the speed button.
            if (failSpeed)
                return SpeedTestResult{.error = std::string("所有测速节点均不可达：Cloudflare: Could not resolve host: "
                                                            "speed.cloudflare.com；镜像: Connection timed out after 8000 milliseconds")};
            while (!cancelled)
                QThread::msleep(2);
            return SpeedTestResult{.cancelled = true};
        };
        services.cancelSpeedTest = [this] {
            cancelled = true;
            return true;
        };
        services.allowOperation = [] { return true; };
        services.openTerminal = [](TerminalLauncher::Completion completion) { completion(false, std::nullopt); };
        // Records "show" for a call without a route and "show N" with the route's number
        // otherwise, so a test can tell the two apart.
        services.showMainWindow = [this](std::optional<Route> route) {
            calls.push_back(route ? "show " + std::to_string(static_cast<int>(*route)) : std::string("show"));
        };
        services.openSettings = [this] { calls.push_back("settings"); };
        // The callbacks moved in here hold a pointer to the fixture. The controller must therefore
        // be destroyed while the fixture still lives, which TearDown does explicitly.
        controller = std::make_unique<StatusBarController>(
            test::qmlTestEngine(), [] { return std::chrono::steady_clock::now(); }, std::move(services));
        controller->install();
        // A fatal failure in SetUp skips the test body but not TearDown, and TearDown uses the
        // controller without a check. It exists from here on.
        ASSERT_NE(controller->panel(), nullptr);
        controller->showPanel();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->panel()));
        // Waits for a snapshot to be present and for no collection to be under way, so that the
        // tests start from the fixed figures and not from a panel still being filled.
        ASSERT_TRUE(waitUntil([this] { return controller->trayModel()->hasStatus() && !controller->trayModel()->collecting(); }, zelvo::test::patienceMs(10000)));
        // The fit and the fade-in have run: the panel no longer changes.
        ASSERT_TRUE(test::waitForSettledPicture(controller->panel(), zelvo::test::patienceMs(10000)))
            << "the panel never settled";
    }
    // The order is stop, wait, hide, wait, destroy. Each wait lets work that may still call back
    // into the fixture finish before the controller goes, and the shared theme and blend time are
    // restored last.
    void TearDown() override
    {
        // Releases the speed test from its waiting loop even when a test failed halfway; otherwise
        // the next wait would run to its limit.
        cancelled = true;
        waitUntil([this] { return !controller->trayModel()->speedRunning(); }, zelvo::test::patienceMs(10000));
        controller->hidePanel("api");
        waitUntil([this] { return !controller->trayModel()->collecting(); }, zelvo::test::patienceMs(10000));
        controller.reset();
        ThemeManager::shared().setMode(ThemeMode::dark);
        ThemeManager::shared().apply();
        PaletteObject::shared().setBlendMs(250);
    }

    QQuickItem* item(const char* name) { return test::findItem(controller->panel(), QString::fromLatin1(name)); }
    // Clicks the middle of an item, converted from the item's own coordinates to the window's: a
    // button 40 wide and 20 high is hit at its local point (20, 10). The assertion for a missing
    // item leaves this helper only; the calling test goes on, with the failure recorded.
    void click(QQuickItem* target)
    {
        ASSERT_TRUE(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(controller->panel(), Qt::LeftButton, {}, centre.toPoint());
    }
    void shoot(const QString& stage)
    {
        const QString dir = qEnvironmentVariable("ZELVO_TRAY_SHOTS");
        if (dir.isEmpty())
            return;
        // A fill or a fade still running is let end; a panel that keeps moving is taken as it is.
        QImage image;
        test::waitForSettledPicture(controller->panel(), zelvo::test::patienceMs(3000), &image);
        // The name joins the theme and the stage, as in tray-dark-idle.png. The folder has to
        // exist, since saving an image creates none.
        image.save(QDir(dir).filePath(QStringLiteral("tray-%1-%2.png").arg(GetParam() ? "dark" : "light", stage)));
    }

    std::unique_ptr<StatusBarController> controller;
    std::mutex lock;
    std::vector<std::string> ejected;
    std::vector<std::string> calls;
    // The flags are atomic because the speed test callback and the test body may touch them from
    // different threads. GoogleTest builds a new fixture for each test, so they start out false
    // each time.
    std::atomic_bool progressSent = false;
    std::atomic_bool cancelled = false;
    std::atomic_bool failSpeed = false;
};

} // namespace

TEST_P(TrayPanelView, PanelFitsItsContentAndShowsTheSnapshot)
{
    QQuickWindow* panel = controller->panel();
    const double wanted = panel->property("fittingHeight").toDouble();
    // The clamp below would hide a panel whose content was never laid out, because a height near
    // zero also ends at the minimum. This lower bound catches that case.
    EXPECT_GT(wanted, 300);
    EXPECT_EQ(panel->width(), StatusBarController::panelWidth);
    // The content's height is rounded up to whole pixels before the limits apply, so that a
    // fraction is not cut off: 412.3 becomes 413 if the limits allow it.
    EXPECT_EQ(panel->height(), std::clamp(int(std::ceil(wanted)), StatusBarController::minPanelHeight,
                                          StatusBarController::maxPanelHeight));
    QQuickItem* count = item("trayDeviceCount");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->property("text").toString(), "4 个外设已挂载");
    // The whole card lies inside the window.
    QQuickItem* power = item("trayOpenMainButton");
    ASSERT_TRUE(power);
    EXPECT_LE(power->mapToScene(QPointF(0, power->height())).y(), panel->height());
    shoot("idle");
}

TEST_P(TrayPanelView, SpeedButtonStartsFollowsAndStopsTheTest)
{
    QQuickItem* button = item("traySpeedButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("text").toString(), "测试速度");
    TrayModel* tray = controller->trayModel();
    // The view starts the toggle; hold on to it through the model's own call.
    click(button);
    // There is no wait here: the model must report a running test as soon as the click has been
    // handled.
    ASSERT_TRUE(tray->speedRunning());
    // The report carries 46 percent, so the fraction exceeds 0.4 once the model has taken it over.
    // The flag alone would not prove that.
    ASSERT_TRUE(waitUntil([&] { return progressSent && tray->speedFraction() > 0.4; }, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(button->property("text").toString(), "停止测速");
    shoot("speed");

    click(button);
    // The second click has to reach cancelSpeedTest, which sets the flag that ends the waiting
    // loop; without it the run would go on.
    ASSERT_TRUE(waitUntil([&] { return !tray->speedRunning(); }, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(button->property("text").toString(), "测试速度");
    // A cancelled run leaves neither a figure nor a failure behind.
    EXPECT_EQ(tray->speedView(), TrayModel::SpeedNothing);
}

TEST_P(TrayPanelView, OfflineSpeedTestShowsOneReasonAndItsDetailsBelowIt)
{
    failSpeed = true;
    TrayModel* tray = controller->trayModel();
    click(item("traySpeedButton"));
    ASSERT_TRUE(waitUntil([&] { return !tray->speedRunning(); }, zelvo::test::patienceMs(5000)));
    ASSERT_EQ(tray->speedView(), TrayModel::SpeedFailed);
    QObject* tip = controller->panel()->findChild<QObject*>("traySpeedErrorTip");
    ASSERT_TRUE(tip);
    // The tooltip's parent is the line with the reason. Its geometry is therefore checked against
    // that item: x from 0 to the item's width, and y at or below its height.
    auto* failure = qobject_cast<QQuickItem*>(tip->parent());
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isVisible());
    // The service's error names two servers with a cause for each. The panel shows a single short
    // reason, and the long text stays in the tooltip.
    EXPECT_EQ(failure->property("text").toString(), "未能连接任何测速服务器");
    EXPECT_EQ(tip->property("text").toString(), tray->speedErrorDetail());
    EXPECT_TRUE(tray->speedErrorDetail().contains("Could not resolve host"));
    // Shown (as on hover), the tooltip opens under the reason and within the network card, never
    // over the CPU card on its left.
    tip->setProperty("shown", true);
    ASSERT_TRUE(waitUntil([&] { return tip->property("visible").toBool(); }, zelvo::test::patienceMs(5000)));
    EXPECT_GE(tip->property("x").toReal(), 0.0);
    // Half a pixel is allowed for fractional widths.
    EXPECT_LE(tip->property("x").toReal() + tip->property("width").toReal(), failure->width() + 0.5);
    EXPECT_GE(tip->property("y").toReal(), failure->height());
    shoot("speed-failed");
}

TEST_P(TrayPanelView, EjectFailureShowsInTheHintAndGrowsThePanel)
{
    QQuickWindow* panel = controller->panel();
    const int before = panel->height();
    click(item("trayEjectButton"));
    TrayModel* tray = controller->trayModel();
    // Both conditions are needed: the hint has arrived and the device is no longer marked as being
    // ejected, so the request is over.
    ASSERT_TRUE(waitUntil([&] { return !tray->hint().isEmpty() && tray->ejecting().isEmpty(); }, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(ejected, std::vector<std::string>{"/media/backup"});
    EXPECT_EQ(tray->hint(), "umount: target is busy");
    QQuickItem* hint = item("trayHint");
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisible());
    // A panel that is already at its maximum height cannot grow, so reaching that limit counts as
    // well.
    ASSERT_TRUE(waitUntil([&] { return panel->height() > before || panel->height() == StatusBarController::maxPanelHeight; }, zelvo::test::patienceMs(5000)));
    shoot("hint");
}

TEST_P(TrayPanelView, SettingsButtonHidesThePopupThenOpensTheSettings)
{
    click(item("traySettingsButton"));
    EXPECT_FALSE(controller->panelVisible());
    EXPECT_EQ(controller->lastHideReason(), "api");
    // The order is part of the check: the main window is shown first, without a route, and the
    // settings follow.
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "settings"}));
}

TEST_P(TrayPanelView, LanguageSwitchRebuildsEveryTextInTheNewLanguage)
{
    LanguageManager::shared().set(AppLanguage::de, true);
    controller->retranslate();
    // A local object, so its destructor runs even when an assertion below returns early.
    test::DefaultLanguageOnExit restore;
    QQuickItem* button = item("traySpeedButton");
    ASSERT_TRUE(button);
    EXPECT_TRUE(waitUntil([&] { return button->property("text").toString() == QString::fromStdString(L("测试速度")); },
        zelvo::test::patienceMs(5000))) << button->property("text").toString().toStdString();
    // The panel has fitted itself to the longer words.
    ASSERT_TRUE(test::waitForSettledPicture(controller->panel(), zelvo::test::patienceMs(10000)));
    // The comparison with L() would also hold if the lookup handed back the Chinese source text,
    // so this line rules that out.
    EXPECT_NE(button->property("text").toString(), "测试速度");
    QQuickItem* count = item("trayDeviceCount");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->property("text").toString(), QString::fromStdString(Lp("{0} 个外设已挂载", 4)));
    // Longer words still fit the panel's limits.
    EXPECT_LE(controller->panel()->property("fittingHeight").toDouble(), StatusBarController::maxPanelHeight);
    shoot("de");
}

// The panel outlives a theme change: its faded text takes the new theme's ink, not the old one's
// (white-ish words on the light panel).
TEST_P(TrayPanelView, ThemeSwitchGivesFadedTextTheNewThemesInk)
{
    QQuickItem* count = item("trayDeviceCount");
    ASSERT_TRUE(count);
    // The opposite of the theme the panel was opened in.
    const bool dark = !GetParam();
    ThemeManager::shared().setMode(dark ? ThemeMode::dark : ThemeMode::light);
    ThemeManager::shared().apply();
    const QColor expected = PaletteObject::inkOf(Palette::forDark(dark), 0.5);
    // The colours are compared as 8-bit values, because QColor's own equality also looks at the
    // colour model and the finer 16-bit components.
    EXPECT_TRUE(waitUntil([&] { return count->property("color").value<QColor>().rgba() == expected.rgba(); }, zelvo::test::patienceMs(5000)))
        << count->property("color").value<QColor>().name(QColor::HexArgb).toStdString() << " instead of "
        << expected.name(QColor::HexArgb).toStdString();
    // The file name still carries the theme the test started in, so the picture named light shows
    // the dark panel.
    shoot("theme-switched");
}

// Every control of the panel activated once (the same control of each device row once), the
// panel shown again when a click hid it: no QML warning, and the panel still draws.
TEST_P(TrayPanelView, EveryControlActivatedOnceLeavesThePanelAnswering)
{
    QQuickWindow* panel = controller->panel();
    // Gives each control a key made of the object names from the panel's root down to it, with the
    // class name where an item has none. Rows built alike share a key, and emplace keeps the
    // first, so one control stands for its counterparts in the other rows. QPointer turns null
    // when an item is destroyed.
    auto keyed = [&] {
        std::map<QString, QPointer<QQuickItem>> out;
        QQuickItem* root = panel->contentItem();
        for (QQuickItem* control : test::activatable(root)) {
            QStringList parts;
            for (QQuickItem* i = control; i && i != root; i = i->parentItem())
                parts.prepend(i->objectName().isEmpty() ? QString::fromLatin1(i->metaObject()->className()) : i->objectName());
            out.emplace(parts.join(u'/'), control);
        }
        return out;
    };
    const auto first = keyed();
    ASSERT_FALSE(first.empty());
    int clicked = 0;
    for (const auto& [key, unused] : first) {
        if (!panel->isVisible()) {
            controller->showPanel();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        }
        // The controls are looked up again for each key, since an earlier click may have rebuilt
        // or removed items. A key that is gone is skipped, not counted as a failure.
        const auto now = keyed();
        const auto found = now.find(key);
        if (found == now.end() || !found->second)
            continue;
        click(found->second);
        ++clicked;
        // Lets the event loop run, so that delayed effects of this click are reported under its
        // own key and not under the next one.
        QTest::qWait(80);
        ASSERT_FALSE(HasFailure()) << "after activating " << key.toStdString();
    }
    // Guards against a loop that skipped nearly everything and so proved nothing.
    EXPECT_GT(clicked, 3);
    if (!panel->isVisible())
        controller->showPanel();
    EXPECT_TRUE(test::windowAnswers(panel));
}

// The generator gives the runs readable names, ending in /Dark or /Light instead of an index.
INSTANTIATE_TEST_SUITE_P(Themes, TrayPanelView, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });
