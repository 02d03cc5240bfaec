// The status item and its popup panel: placement, the reopen guard on a fake clock, the hide rules,
// the badge requests, the panel's size and its refresh.
#include "shell/StatusBarController.h"
#include "Patience.h"

#include "support/Task.h"

#include "monitor/HealthEvaluator.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QThread>

#include "QmlTestEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

using namespace zelvo::app;
using namespace std::chrono_literals;

namespace {

// Time that moves only when a test adds to `now`, so the reopen guard can be checked to the
// millisecond without sleeping. It starts an hour past the clock's epoch, which keeps it apart
// from a default time_point.
struct FakeClock {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    StatusBarController::Clock function()
    {
        // The lambda keeps a pointer to this object, not a copy of the time: later changes of
        // `now` are seen, but the FakeClock must stay where it is and outlive the controller that
        // holds the function.
        return [this] { return now; };
    }
};

// Each test gets a new controller on the engine shared by the tests, with an empty status in place
// of real hardware readings. The collector only counts its calls, which lets a test tell that a
// refresh has really run.
class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller = std::make_unique<StatusBarController>(zelvo::test::qmlTestEngine(), clock.function(), [this] {
            ++collections;
            return zelvo::HardwareStatus{};
        });
        // Without an argument install builds the panel at once, so the tests of this fixture can
        // use panel() straight away. The deferred way has its own tests below.
        controller->install();
        ASSERT_NE(controller->panel(), nullptr);
    }
    void TearDown() override
    {
        // Hiding comes first because it stops the refresh; otherwise a new collection could start
        // while the one in flight is being waited for.
        controller->hidePanel("api");
        // Let a collection still on the pool come back before the controller goes.
        waitUntil([this] { return !controller->trayModel()->collecting(); }, zelvo::test::patienceMs(10000));
    }

    // Members are destroyed in reverse order, so the controller goes before the clock and the
    // counter its callbacks refer to. The counter is atomic because collections run on pool
    // threads.
    FakeClock clock;
    std::atomic_int collections = 0;
    std::unique_ptr<StatusBarController> controller;
};

// Reads one pixel where the badge dot is drawn. In a 32 pixel wide image that is (28, 3); the
// column is taken from the image's real width, as a pixmap may differ from the size asked for.
QRgb topRightPixel(const QIcon& icon)
{
    const QImage image = icon.pixmap(QSize(32, 32)).toImage();
    return image.pixel(image.width() - 4, 3);
}

} // namespace

// The panel is centred on the item, 2 pixels below it, and kept 8 pixels inside the visible area.
// For the first case x is 1000 + 12 - 214 = 798 and y is 24 + 2 = 26. Near the right edge the
// centred x would be 1696, so the limit 1920 - 428 - 8 = 1484 applies.
TEST(StatusBarPlacement, PanelGoesUnderTheItemInsideTheScreen)
{
    struct Case {
        const char* name;
        QRect anchor, visible;
        QSize panel;
        QPoint expected;
    };
    // When the panel is too large for both margins, the right and bottom limits win over the left
    // and top ones: 400 - 428 - 8 gives x = -36, and 400 - 430 - 8 gives y = -38. The rounding
    // case has its centre at 513.5, so x is 299.5 and becomes 300.
    const Case cases[] = {
        {"centred under the item", {1000, 0, 24, 24}, {0, 0, 1920, 1080}, {428, 500}, {798, 26}},
        {"near the right edge", {1900, 0, 20, 24}, {0, 0, 1920, 1080}, {428, 500}, {1484, 26}},
        {"near the left edge", {0, 0, 20, 24}, {0, 0, 1920, 1080}, {428, 500}, {8, 26}},
        {"halves round away from zero", {501, 0, 25, 24}, {0, 0, 1920, 1080}, {428, 500}, {300, 26}},
        {"item in a bottom tray", {1800, 1050, 24, 30}, {0, 0, 1920, 1040}, {428, 600}, {1484, 432}},
        {"very short screen keeps the bottom inside", {700, 0, 20, 22}, {0, 0, 1440, 400}, {428, 430}, {496, -38}},
        {"panel wider than the screen: right edge wins", {200, 0, 20, 20}, {0, 0, 400, 800}, {428, 430}, {-36, 22}},
        {"second screen", {2500, 0, 24, 24}, {1920, 0, 1280, 1024}, {428, 430}, {2298, 26}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusBarController::panelOrigin(c.anchor, c.visible, c.panel), c.expected) << c.name;
}

// The cursor's half of the area picks the side on each axis, and the panel sits 8 pixels from both
// edges of that corner. On the second screen (3100, 1000) is right and low, which gives 1920 +
// 1280 - 428 - 8 = 2764 and 1024 - 430 - 8 = 586.
TEST(StatusBarPlacement, WithoutItemGeometryPanelTakesTheCursorsCorner)
{
    struct Case {
        QPoint cursor;
        QRect visible;
        QPoint expected;
    };
    const QSize panel(428, 430);
    const Case cases[] = {
        {{1900, 5}, {0, 0, 1920, 1080}, {1484, 8}},
        {{1900, 1070}, {0, 0, 1920, 1080}, {1484, 642}},
        {{5, 5}, {0, 0, 1920, 1080}, {8, 8}},
        {{5, 1070}, {0, 0, 1920, 1080}, {8, 642}},
        {{3100, 1000}, {1920, 0, 1280, 1024}, {2764, 586}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusBarController::cornerOrigin(c.cursor, c.visible, panel), c.expected)
            << c.cursor.x() << "," << c.cursor.y();
}

// Only a panel that no longer fits is moved. Placed at 500 with height 700 it would end at 1200,
// so it goes up to 1080 - 700 - 8 = 372. The corner panel grown from 430 to 520 moves from 642 to
// 552, and its bottom stays at 1072. A panel at y = 3 is left there, although a new placement
// would keep 8 pixels.
TEST(StatusBarPlacement, AnOpenPanelThatChangesSizeStaysWhereItOpened)
{
    struct Case {
        const char* name;
        QPoint placed;
        QSize panel;
        QPoint expected;
    };
    const QRect visible(0, 0, 1920, 1080);
    const Case cases[] = {
        {"a refit that fits stays", {1484, 8}, {428, 600}, {1484, 8}},
        {"under a top tray, above the area's margin, stays", {798, 3}, {428, 500}, {798, 3}},
        {"grown past the bottom: up only as far as needed", {1484, 500}, {428, 700}, {1484, 372}},
        {"bottom corner grown: its bottom edge stays", {8, 642}, {428, 520}, {8, 552}},
        {"shrunk: stays", {8, 552}, {428, 430}, {8, 552}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusBarController::keptOrigin(c.placed, visible, c.panel), c.expected) << c.name;
}

TEST(StatusBarPlacement, ThePanelIsAPopupWhereThePlatformMapsOneWithoutAParent)
{
    // The window type is a value within the flags, not a single bit: Qt::Tool contains all bits of
    // Qt::Popup, so testing for Popup with a plain `&` would also accept a Tool. Masking first
    // leaves just the type to compare.
    const auto type = [](Qt::WindowFlags flags) { return flags & Qt::WindowType_Mask; };
    EXPECT_EQ(type(StatusBarController::panelFlags("xcb")), Qt::Popup);
    for (const char* platform : {"wayland", "offscreen"})
        EXPECT_EQ(type(StatusBarController::panelFlags(platform)), Qt::Tool) << platform;
    for (const char* platform : {"xcb", "wayland", "offscreen"})
        EXPECT_TRUE(StatusBarController::panelFlags(platform) & Qt::FramelessWindowHint) << platform;
}

TEST_F(StatusBarTest, ARefreshNeverMovesTheOpenPanelAfterThePointer)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // No tray host here, so the pointer says where the tray is: top left.
    QCursor::setPos(area.topLeft() + QPoint(5, 5));
    controller->showPanel();
    ASSERT_TRUE(controller->panelVisible());
    const QPoint opened = controller->panel()->position();
    EXPECT_EQ(opened, StatusBarController::cornerOrigin(QCursor::pos(), area, controller->panel()->size()));

    // The pointer moves into the panel's lower half and beyond while the panel refreshes and refits.
    QCursor::setPos(area.bottomRight() - QPoint(5, 5));
    ASSERT_EQ(QCursor::pos(), area.bottomRight() - QPoint(5, 5));
    // The count is taken after the pointer has moved, so a higher one proves that a collection
    // began since then. It rises at the start of a collection, which is why the wait also asks for
    // collecting() to end.
    const int before = collections;
    controller->scheduleFit();
    ASSERT_TRUE(waitUntil([&] { return collections > before && !controller->trayModel()->collecting(); }, zelvo::test::patienceMs(20000)));
    controller->scheduleFit();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->panel()->position(), opened);

    // Opened again, it is placed again.
    controller->hidePanel("api");
    // An hour takes the clock well past the reopen guard, which would otherwise swallow this
    // click.
    clock.now += 1h;
    controller->togglePanel();
    ASSERT_TRUE(controller->panelVisible());
    EXPECT_EQ(controller->panel()->position(),
              StatusBarController::cornerOrigin(QCursor::pos(), area, controller->panel()->size()));
    // Guards the check above: if both pointer positions led to the same corner, a panel that was
    // never placed again would pass too.
    EXPECT_NE(controller->panel()->position(), opened);
}

TEST_F(StatusBarTest, PanelExistsHiddenWithoutATrayHost)
{
    EXPECT_FALSE(controller->panelVisible());
    EXPECT_EQ(controller->panel()->width(), StatusBarController::panelWidth);
    EXPECT_TRUE(controller->panel()->flags() & Qt::FramelessWindowHint);
    EXPECT_EQ(controller->panel()->flags(), StatusBarController::panelFlags(QGuiApplication::platformName()));
    ASSERT_NE(controller->statusItem(), nullptr);
    EXPECT_EQ(controller->statusItem()->toolTip(), QString::fromUtf8("钧禾 Zov iz"));
}

// At start-up the panel waits for the main window's first frame; a click before that builds it.
TEST(StatusBarDeferred, AClickBeforeThePanelIsBuiltBuildsAndShowsIt)
{
    FakeClock clock;
    StatusBarController controller(zelvo::test::qmlTestEngine(), clock.function(), [] { return zelvo::HardwareStatus{}; });
    // With true, install creates the status item but leaves the panel unbuilt, so panel() is null
    // until buildPanel, buildPanelAhead or a click makes one.
    controller.install(true);
    ASSERT_NE(controller.statusItem(), nullptr);
    EXPECT_EQ(controller.panel(), nullptr);
    controller.togglePanel();
    ASSERT_NE(controller.panel(), nullptr);
    EXPECT_TRUE(controller.panelVisible());
    QQuickWindow* panel = controller.panel();
    controller.hidePanel("api");
    // Built once: a later build keeps the same window.
    controller.buildPanel();
    EXPECT_EQ(controller.panel(), panel);
    // Let a collection still on the pool come back before the controller goes.
    waitUntil([&] { return !controller.trayModel()->collecting(); }, zelvo::test::patienceMs(10000));
}

// The application's engine builds asynchronously through its main window's controller; the test
// engine has none unless a window lends it one for the test.
class LentIncubation {
public:
    LentIncubation() { zelvo::test::qmlTestEngine().setIncubationController(m_window.incubationController()); }
    // The engine outlives this object, so it has to let go of the controller. The destructor's
    // body runs before m_window is destroyed, which keeps the engine from holding a dangling
    // pointer.
    ~LentIncubation() { zelvo::test::qmlTestEngine().setIncubationController(nullptr); }

private:
    QQuickWindow m_window;
};

TEST(StatusBarDeferred, APanelBuiltAheadComesHiddenAndAClickBeforeItIsDoneFinishesIt)
{
    // Declared ahead of the controllers made in the loop, so the incubation controller is there
    // for as long as any of them may be building.
    LentIncubation incubation;
    FakeClock clock;
    for (const bool clickFirst : {false, true}) {
        SCOPED_TRACE(clickFirst ? "clicked while building" : "left to finish");
        StatusBarController controller(zelvo::test::qmlTestEngine(), clock.function(), [] { return zelvo::HardwareStatus{}; });
        controller.install(true);
        controller.buildPanelAhead();
        // Nothing is built in the call itself: the pieces come between frames.
        EXPECT_EQ(controller.panel(), nullptr);
        if (clickFirst) {
            // A click can't wait for the remaining frames: the build is completed inside this
            // call, so the panel exists and is visible on the next line.
            controller.togglePanel();
            ASSERT_NE(controller.panel(), nullptr);
            EXPECT_TRUE(controller.panelVisible());
            controller.hidePanel("api");
        } else {
            // Here nobody asks for the panel, so waiting lets the pieces be built bit by bit. It
            // must appear as an object without being shown.
            ASSERT_TRUE(waitUntil([&] { return controller.panel() != nullptr; }, zelvo::test::patienceMs(10000)));
            EXPECT_FALSE(controller.panelVisible());
            EXPECT_EQ(controller.panel()->width(), StatusBarController::panelWidth);
        }
        // Built once: a later build keeps the same window.
        QQuickWindow* panel = controller.panel();
        controller.buildPanel();
        controller.buildPanelAhead();
        EXPECT_EQ(controller.panel(), panel);
        waitUntil([&] { return !controller.trayModel()->collecting(); }, zelvo::test::patienceMs(10000));
    }
}

// Pressing the icon of an open panel can close it before the click itself arrives, and the guard
// keeps that click from opening it again. The clicks here come 200, 349 and 350 ms after the
// close: the first two are ignored and the third opens. Ignored clicks don't restart the guard, or
// the last one would count only 1 ms.
TEST_F(StatusBarTest, ToggleGuardKeepsAJustClosedPanelClosed)
{
    controller->togglePanel();
    EXPECT_TRUE(controller->panelVisible());
    controller->togglePanel();
    EXPECT_FALSE(controller->panelVisible());
    EXPECT_EQ(controller->lastHideReason(), QString::fromUtf8("再次点击图标"));

    clock.now += 200ms;
    controller->togglePanel();
    EXPECT_FALSE(controller->panelVisible()) << "reopened within 0.35 s";
    clock.now += 149ms;
    controller->togglePanel();
    EXPECT_FALSE(controller->panelVisible());
    clock.now += 1ms;
    controller->togglePanel();
    EXPECT_TRUE(controller->panelVisible()) << "0.35 s after closing a click opens it again";
}

// The second hide comes 300 ms after the first and the click 360 ms after it. Were the time
// overwritten, only 60 ms would have passed and the click would be ignored.
TEST_F(StatusBarTest, HidingAHiddenPanelKeepsTheFirstReasonAndTime)
{
    controller->showPanel();
    controller->hidePanel("api");
    clock.now += 300ms;
    controller->hidePanel("esc");
    EXPECT_EQ(controller->lastHideReason(), "api");
    clock.now += 60ms;
    controller->togglePanel();
    EXPECT_TRUE(controller->panelVisible()) << "the guard counts from the first hide";
}

TEST_F(StatusBarTest, EscapeClosesThePanelAndIsNotDeliveredFurther)
{
    controller->showPanel();
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(controller->panel(), &other);
    EXPECT_TRUE(controller->panelVisible());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Key events start out accepted. Clearing that makes sure the result below comes from the
    // handling of the key and not from the event's initial state.
    escape.setAccepted(false);
    const bool consumed = QCoreApplication::sendEvent(controller->panel(), &escape);
    EXPECT_TRUE(consumed);
    EXPECT_FALSE(controller->panelVisible());
    EXPECT_EQ(controller->lastHideReason(), "esc");
}

TEST_F(StatusBarTest, PressInAnotherWindowClosesThePanelButNotAPressInside)
{
    QQuickWindow other;
    other.resize(200, 200);
    other.show();
    controller->showPanel();

    // Both presses carry the same coordinates, so the window that receives them is all that tells
    // inside from outside.
    const QPointF inside(10, 10);
    QMouseEvent pressPanel(QEvent::MouseButtonPress, inside, inside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(controller->panel(), &pressPanel);
    EXPECT_TRUE(controller->panelVisible());

    QMouseEvent pressOther(QEvent::MouseButtonPress, inside, inside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&other, &pressOther);
    EXPECT_FALSE(controller->panelVisible());
    EXPECT_EQ(controller->lastHideReason(), QString::fromUtf8("点击了本应用其他窗口"));
}

TEST_F(StatusBarTest, LosingTheFocusClosesThePanel)
{
    QQuickWindow other;
    other.resize(200, 200);
    other.show();
    controller->showPanel();
    // Focus is given asynchronously after show, and some platforms give it to another window or to
    // none. Without focus on the panel there is none to lose, so the test is skipped and not
    // failed.
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::focusWindow() != nullptr; }, zelvo::test::patienceMs(5000)));
    if (QGuiApplication::focusWindow() != controller->panel())
        GTEST_SKIP() << "this platform did not focus the panel";
    other.requestActivate();
    ASSERT_TRUE(waitUntil([this] { return !controller->panelVisible(); }, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(controller->lastHideReason(), QString::fromUtf8("点击了本应用其他窗口"));
}

TEST_F(StatusBarTest, MenuOpeningHidesThePanel)
{
    controller->showPanel();
    ASSERT_NE(controller->contextMenu(), nullptr);
    // Emitting the signal by hand runs what is connected to it without opening a real menu, which
    // would need a tray host.
    emit controller->contextMenu()->aboutToShow();
    EXPECT_FALSE(controller->panelVisible());
    EXPECT_EQ(controller->lastHideReason(), "api");

    QStringList titles;
    for (QAction* action : controller->contextMenu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, QStringList({QString::fromUtf8("打开钧禾 Zov iz"), QString::fromUtf8("系统清理"),
                                   QString::fromUtf8("应用卸载"), "-", QString::fromUtf8("设置…"), "-",
                                   QString::fromUtf8("退出钧禾 Zov iz")}));
}

// The two requests are kept apart and the dot shows while at least one is on. The announcement is
// switched on before the alert goes off, so a controller with one shared flag would lose the dot
// at the first switch-off.
TEST_F(StatusBarTest, DotShowsWhileEitherRequestIsOn)
{
    const QRgb plain = topRightPixel(controller->statusItem()->icon());
    controller->setAlert(true);
    EXPECT_TRUE(controller->badgeShown());
    const QRgb badged = topRightPixel(controller->statusItem()->icon());
    EXPECT_NE(badged, plain);
    // The bounds only ask for a clearly red pixel, which leaves room for smoothing at the dot's
    // edge.
    EXPECT_GT(qRed(badged), 200);
    EXPECT_LT(qGreen(badged), 120);

    controller->setAnnouncementAlert(true);
    controller->setAlert(false);
    EXPECT_TRUE(controller->badgeShown()) << "the announcement still asks for the dot";
    EXPECT_EQ(topRightPixel(controller->statusItem()->icon()), badged);
    controller->setAnnouncementAlert(false);
    EXPECT_FALSE(controller->badgeShown());
    EXPECT_EQ(topRightPixel(controller->statusItem()->icon()), plain);
}

TEST_F(StatusBarTest, PanelHeightFollowsItsContentWithinLimits)
{
    // The limits seen here are 430 and 820. Each height differs from the one before it, so from
    // the second case on the wait can't succeed on a size left over from the previous round. 820.4
    // checks that rounding up doesn't push the panel past its upper limit.
    const std::pair<double, int> cases[] = {{900, 820}, {100, 430}, {600, 600}, {820.4, 820}};
    for (const auto& [wanted, height] : cases) {
        controller->panel()->setProperty("fittingHeight", wanted);
        controller->scheduleFit();
        ASSERT_TRUE(waitUntil([&] { return controller->panel()->height() == height; }, zelvo::test::patienceMs(5000))) << wanted;
        EXPECT_EQ(controller->panel()->width(), StatusBarController::panelWidth);
    }
}

TEST_F(StatusBarTest, RefreshRunsOnlyWhileThePanelIsShown)
{
    controller->showPanel();
    EXPECT_TRUE(controller->refreshRunning());
    // The status for a fresh panel, then the 0.4 s refresh.
    ASSERT_TRUE(waitUntil([this] { return collections >= 2; }, zelvo::test::patienceMs(10000)));
    EXPECT_TRUE(controller->trayModel()->hasStatus());
    controller->hidePanel("api");
    EXPECT_FALSE(controller->refreshRunning());
}

// A fresh sample that adds a finding line (the processor past its threshold) grows the open panel in
// place, while refreshes of an unchanged machine leave its frame as it opened. The self-check's
// warm-up check therefore holds the machine still while it compares the frames.
TEST(StatusBarRefit, OnlyNewContentResizesTheOpenPanelAndItStaysWhereItOpened)
{
    FakeClock clock;
    // Atomic because the collector reads it on a pool thread while the test changes it.
    std::atomic_int busy = 20;
    std::atomic_int collections = 0;
    StatusBarController controller(zelvo::test::qmlTestEngine(), clock.function(), [&] {
        ++collections;
        zelvo::HardwareStatus status;
        status.cpu.usagePercent = busy;
        status.assessment = zelvo::HealthEvaluator::assess(zelvo::DiskUsage::empty(), busy, zelvo::ThermalState::nominal,
                                                           zelvo::MemoryPressure::normal);
        return status;
    });
    controller.install();
    TrayModel& tray = *controller.trayModel();
    QQuickWindow* panel = controller.panel();
    ASSERT_NE(panel, nullptr);
    // True once the height matches the content's wish, rounded up and held within the limits. One
    // pixel of difference is allowed. It reads the wish anew on each call, so it can be polled
    // while the content is still being laid out.
    const auto fitted = [&] {
        return std::abs(panel->height() - std::clamp(static_cast<int>(std::ceil(panel->property("fittingHeight").toDouble())),
                                                     StatusBarController::minPanelHeight, StatusBarController::maxPanelHeight))
               <= 1;
    };
    // Opened in the top left corner, where growing moves nothing.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCursor::setPos(area.topLeft() + QPoint(5, 5));
    // Warmed up before it opens, as the application does.
    tray.collect();
    ASSERT_TRUE(waitUntil([&] { return tray.hasStatus() && !tray.collecting(); }, zelvo::test::patienceMs(10000)));
    EXPECT_TRUE(tray.summary().isEmpty());
    controller.showPanel();
    // The warm-up made the first collection, so a second means the open panel has been refreshed.
    // The frame is recorded only after that refresh and the fit have settled; an earlier one would
    // make the comparison below fail on the first layout.
    ASSERT_TRUE(waitUntil([&] { return collections >= 2 && !tray.collecting() && fitted(); }, zelvo::test::patienceMs(20000)));
    const QRect opened = panel->geometry();

    // The same machine again: nothing moves.
    tray.collect();
    ASSERT_TRUE(waitUntil([&] { return collections >= 3 && !tray.collecting(); }, zelvo::test::patienceMs(10000)));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->geometry(), opened);

    // A finding appears: the panel grows to fit it, its top left corner kept.
    busy = 95;
    tray.collect();
    // Waits for the finding and the size, not for a count: a collection begun before `busy`
    // changed may still report 20, and the call above is skipped while one runs. The height must
    // also have grown, since `fitted` can still hold for the old content.
    ASSERT_TRUE(waitUntil([&] { return !tray.summary().isEmpty() && fitted() && panel->height() > opened.height(); },
                          zelvo::test::patienceMs(20000)))
        << panel->height() << " " << opened.height();
    EXPECT_EQ(panel->position(), opened.topLeft());

    controller.hidePanel("api");
    waitUntil([&] { return !tray.collecting(); }, zelvo::test::patienceMs(10000));
}

// The collector blocks until `release` is set, which keeps the first collection running for as
// long as the test needs. collect() returns true when it starts one and false when it skips.
TEST(TrayModel, CollectionAskedWhileOneRunsIsSkipped)
{
    std::atomic_bool release = false;
    std::atomic_int calls = 0;
    TrayServices services;
    services.collect = [&] {
        ++calls;
        while (!release)
            QThread::msleep(5);
        return zelvo::HardwareStatus{};
    };
    TrayModel model(std::move(services));
    // These checks must not end the test early: the worker leaves its loop only after `release` is
    // set, so returning before that would leave it spinning.
    EXPECT_TRUE(model.collect());
    EXPECT_FALSE(model.collect());
    model.refreshIfEmpty();
    release = true;
    ASSERT_TRUE(waitUntil([&] { return model.hasStatus() && !model.collecting(); }, zelvo::test::patienceMs(10000)));
    // Counted only after the first collection has finished, so a request that had been queued
    // instead of skipped has had a chance to show up. The single call also covers refreshIfEmpty,
    // which was asked while there was no status yet.
    EXPECT_EQ(calls, 1);
    model.refreshIfEmpty();
    EXPECT_FALSE(model.collecting()) << "a status exists: nothing to refresh";
}
