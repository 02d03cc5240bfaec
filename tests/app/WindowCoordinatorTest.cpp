// The main window's rules: first showing, the close rule for every close request, the saved frame,
// the window commands, and the main menu with its shortcuts.
#include "model/LanguageManager.h"
#include "presenters/UIState.h"
#include "Patience.h"
#include "shell/AppDelegate.h"
#include "shell/MainMenu.h"
#include "shell/StatusBarController.h"
#include "shell/WindowCoordinator.h"

#include "model/AppModel.h"
#include "platform/UserDefaults.h"
#include "support/Task.h"

#include "TestEnv.h"
#include "store/Settings.h"
#include "text/I18n.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "QmlTestEngine.h"

#include <gtest/gtest.h>

using namespace zelvo::app;

namespace {

// A coordinator over a view-model whose settings live in a temporary folder.
class WindowTest : public ::testing::Test {
protected:
    void make(bool keepAlive)
    {
        ASSERT_TRUE(tmp.isValid());
        store = std::make_unique<zelvo::SettingsStore>(tmp.filePath("settings.json").toStdString());
        store->update([keepAlive](zelvo::AppSettings& s) { s.trayKeepAlive = keepAlive; });
        model = std::make_unique<AppModel>(AppModelServices{.settingsStore = store.get()});
        defaults = std::make_unique<FileUserDefaults>(tmp.filePath("user-defaults.conf"));
        coordinator = std::make_unique<WindowCoordinator>(*model, zelvo::test::qmlTestEngine(), defaults.get());
        coordinator->setTerminate([this] { ++terminations; });
        coordinator->setTrayShown([this] { return trayShown; });
    }
    QString savedFrame() const { return FileUserDefaults(defaults->filePath()).value(WindowCoordinator::frameKey).toString(); }
    QQuickWindow* window() const { return coordinator->mainWindow(); }

    QTemporaryDir tmp;
    std::unique_ptr<zelvo::SettingsStore> store;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<FileUserDefaults> defaults;
    std::unique_ptr<WindowCoordinator> coordinator;
    int terminations = 0;
    // Whether a status item is on screen to bring a hidden window back.
    bool trayShown = true;
};

bool sendKey(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    return QCoreApplication::sendEvent(window, &press);
}

} // namespace

TEST_F(WindowTest, FirstShowingCentresTheInitialSizeOnThePage)
{
    make(true);
    EXPECT_EQ(window(), nullptr);
    coordinator->show(Route::files);
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(coordinator->mainWindowVisible());
    EXPECT_EQ(model->route(), Route::files);
    EXPECT_EQ(window()->size(), QSize(1220, 840));
    EXPECT_GE(window()->minimumWidth(), 1020);
    EXPECT_GE(window()->minimumHeight(), 700);
    EXPECT_EQ(window()->title(), QString::fromUtf8("钧禾 Zov iz"));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint centred = area.center() - QPoint(610, 420);
    EXPECT_EQ(window()->framePosition(), QPoint(std::max(centred.x(), area.x()), std::max(centred.y(), area.y())));

    // Without a route the page stays.
    coordinator->show();
    EXPECT_EQ(model->route(), Route::files);
}

TEST_F(WindowTest, TheFirstFrameIsDrawnAtTheWindowsSizeBeforeTheWindowIsShown)
{
    make(true);
    UIState::shared().setBuildAhead(false);
    QQuickWindow* w = coordinator->ensureMainWindow();
    ASSERT_NE(w, nullptr);
    struct Frame {
        bool visible;
        QSizeF content;
    };
    std::vector<Frame> frames;
    QObject::connect(w, &QQuickWindow::afterFrameEnd, w, [&] { frames.push_back({w->isVisible(), w->contentItem()->size()}); },
                     Qt::DirectConnection);

    coordinator->show();
    // Drawn within the call, hidden, at the size the window shows with; the overlays may be built
    // ahead from then on.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(frames[0].visible);
    EXPECT_EQ(frames[0].content, QSizeF(1220, 840));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(UIState::shared().buildAhead());

    // Only the first showing: a window shown again has its picture already.
    w->close();
    ASSERT_FALSE(w->isVisible());
    coordinator->show();
    EXPECT_EQ(frames.size(), 1u);
    UIState::shared().setBuildAhead(false);
}

TEST_F(WindowTest, CloseWithKeepAliveHidesTheSameWindow)
{
    make(true);
    coordinator->show();
    QQuickWindow* first = window();
    // A close from the window manager arrives as a close event.
    first->close();
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(coordinator->allowClose());
    EXPECT_FALSE(model->health().hardwareRefreshRunning());

    coordinator->show();
    EXPECT_EQ(window(), first);
    EXPECT_TRUE(first->isVisible());
    coordinator->requestClose();
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(terminations, 0);
}

// Without a tray to bring it back, a hidden window could only come back through a second start:
// the close minimises it instead, and the task list keeps it.
TEST_F(WindowTest, CloseWithKeepAliveButNoTrayMinimisesAndKeepsTheWindowInTheTaskList)
{
    make(true);
    trayShown = false;
    coordinator->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    window()->close();
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(window()->windowStates() & Qt::WindowMinimized);
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(coordinator->allowClose());

    coordinator->show();
    EXPECT_FALSE(window()->windowStates() & Qt::WindowMinimized);
    coordinator->requestClose();
    EXPECT_TRUE(window()->isVisible()) << "the close button follows the same rule";
    EXPECT_TRUE(window()->windowStates() & Qt::WindowMinimized);
}

TEST(WindowClose, OutcomeByQuitPathKeepAliveAndTray)
{
    using O = WindowCoordinator::CloseOutcome;
    const struct {
        bool allowClose, keepAlive, trayShown;
        O outcome;
    } cases[] = {
        {true, true, true, O::close},     {true, false, false, O::close},
        {false, true, true, O::hideToTray}, {false, true, false, O::minimize},
        {false, false, true, O::terminate}, {false, false, false, O::terminate},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowCoordinator::closeOutcome(c.allowClose, c.keepAlive, c.trayShown), c.outcome)
            << c.allowClose << c.keepAlive << c.trayShown;
}

TEST_F(WindowTest, CloseWithoutKeepAliveTerminates)
{
    make(false);
    coordinator->show();
    window()->close();
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(coordinator->allowClose());
    // On the way to termination a further close is let through without terminating again.
    window()->close();
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(terminations, 1);
}

TEST_F(WindowTest, AllowedCloseIsLetThrough)
{
    make(true);
    coordinator->show();
    coordinator->setAllowClose(true);
    coordinator->requestClose();
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(terminations, 0);
}

TEST_F(WindowTest, FrameIsSavedAndRestoredOnTheNextLaunch)
{
    make(true);
    coordinator->show();
    window()->setGeometry(40, 30, 1100, 760);
    // Written through to the file at once: a later launch reads it from there.
    ASSERT_TRUE(waitUntil([this] { return !savedFrame().isEmpty(); }, zelvo::test::patienceMs(5000)));
    EXPECT_TRUE(savedFrame().startsWith("40 30 1100 760 ")) << savedFrame().toStdString();

    // The next launch: a new coordinator over the same defaults file.
    coordinator.reset();
    FileUserDefaults next(defaults->filePath());
    coordinator = std::make_unique<WindowCoordinator>(*model, zelvo::test::qmlTestEngine(), &next);
    coordinator->show();
    // As saved, as far as the screen holds it (the offscreen screen is narrower than the minimum).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect expected = WindowCoordinator::fittedFrame(QRect(40, 30, 1100, 760), area, window()->minimumSize());
    EXPECT_EQ(window()->geometry(), expected);
    if (area.contains(QRect(40, 30, 1100, 760))) {
        EXPECT_EQ(expected, QRect(40, 30, 1100, 760));
    }
    coordinator.reset();
}

TEST_F(WindowTest, UnusableSavedFramesAreNotRestored)
{
    make(true);
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    const std::pair<QString, QSize> cases[] = {
        {"10 10 500 300 0 0 800 600", QSize(1020, 700)},  // below the minimum: grown to it
        {"9000 9000 1100 760 0 0 800 600", QSize(1220, 840)}, // on no screen: centred anew
        {"garbage", QSize(1220, 840)},
        // Far larger than any screen: held to the screen, and never below the minimum.
        {"0 0 100000 100000 0 0 800 600", screen.expandedTo(QSize(1020, 700))},
        {"-50000 -50000 100000 100000 0 0 800 600", screen.expandedTo(QSize(1020, 700))},
    };
    for (const auto& [text, size] : cases) {
        defaults->setValue(WindowCoordinator::frameKey, text);
        coordinator = std::make_unique<WindowCoordinator>(*model, zelvo::test::qmlTestEngine(), defaults.get());
        coordinator->setTerminate([] {});
        ASSERT_NE(coordinator->ensureMainWindow(), nullptr);
        EXPECT_EQ(window()->size(), size) << text.toStdString();
    }
}

TEST(WindowFrame, RestoredFrameFitsTheScreenArea)
{
    const QRect area(0, 30, 1920, 1050);
    const QSize minimum(1020, 700);
    const struct {
        QRect saved;
        QRect restored;
    } cases[] = {
        {{100, 80, 1100, 760}, {100, 80, 1100, 760}},          // fits: as saved
        {{0, 0, 100000, 100000}, {0, 30, 1920, 1050}},         // as large as the area at most
        {{1500, 900, 1100, 760}, {820, 320, 1100, 760}},       // moved back inside
        {{-400, -400, 500, 300}, {0, 30, 1020, 700}},          // grown to the minimum, inside
        {{2000, -10, 300, 200}, {900, 30, 1020, 700}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowCoordinator::fittedFrame(c.saved, area, minimum), c.restored) << c.saved.x() << " " << c.saved.width();
    // A screen smaller than the minimum: the minimum wins, its top left on the screen.
    EXPECT_EQ(WindowCoordinator::fittedFrame({300, 300, 100000, 100000}, QRect(0, 0, 800, 600), minimum), QRect(0, 0, 1020, 700));
}

TEST_F(WindowTest, WindowCommandsMinimiseAndZoom)
{
    make(true);
    coordinator->show();
    coordinator->zoom();
    EXPECT_TRUE(window()->windowStates() & Qt::WindowMaximized);
    coordinator->zoom();
    EXPECT_FALSE(window()->windowStates() & Qt::WindowMaximized);
    coordinator->minimize();
    EXPECT_TRUE(window()->windowStates() & Qt::WindowMinimized);
    // Showing brings a minimised window back.
    coordinator->show();
    EXPECT_FALSE(window()->windowStates() & Qt::WindowMinimized);
}

// Minimised, restored from the taskbar, closed to the tray: the window manager may map the window
// minimised again at the next showing (Qt's minimised hint outlives the restore). A show request,
// such as a second launch's, still ends with the window on screen, normal and focused.
TEST_F(WindowTest, AShowRequestUndoesAMinimiseTheWindowManagerAppliesWhenMapping)
{
    make(true);
    coordinator->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    coordinator->minimize();
    window()->setWindowStates(Qt::WindowNoState); // the taskbar's restore
    coordinator->requestClose();
    ASSERT_FALSE(window()->isVisible());

    coordinator->show();
    window()->setWindowStates(Qt::WindowMinimized); // the window manager maps it iconic
    EXPECT_FALSE(window()->windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(window()->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
    EXPECT_FALSE(window()->windowStates() & Qt::WindowMinimized);

    // Once on screen, a minimise is the user's and stays.
    coordinator->minimize();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window()->windowStates() & Qt::WindowMinimized);
    // And the next request brings it back.
    coordinator->show();
    EXPECT_FALSE(window()->windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
}

TEST_F(WindowTest, MenuShortcutsWorkAnywhereInTheWindow)
{
    make(true);
    QStringList ran;
    MainMenu menu({
        .about = [&] { ran << "about"; },
        .settings = [&] { ran << "settings"; },
        .quit = [&] { ran << "quit"; },
        .minimize = [&] { ran << "minimize"; },
        .closeWindow = [&] { coordinator->requestClose(); },
    });
    menu.build();
    coordinator->setMainMenu(menu.menu());
    coordinator->show();

    EXPECT_TRUE(sendKey(window(), Qt::Key_Comma, Qt::ControlModifier));
    EXPECT_TRUE(sendKey(window(), Qt::Key_Q, Qt::ControlModifier));
    // No item hides the window out of the task list, and minimising keeps to the window manager's key.
    EXPECT_EQ(MainMenu::actionFor(menu.menu(), QKeySequence(Qt::CTRL | Qt::Key_H)), nullptr);
    EXPECT_EQ(MainMenu::actionFor(menu.menu(), QKeySequence(Qt::CTRL | Qt::Key_M)), nullptr);
    sendKey(window(), Qt::Key_H, Qt::ControlModifier);
    sendKey(window(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_FALSE(window()->windowStates() & Qt::WindowMinimized);
    sendKey(window(), Qt::Key_Q, Qt::NoModifier);
    sendKey(window(), Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(ran, QStringList({"settings", "quit"}));

    EXPECT_TRUE(sendKey(window(), Qt::Key_W, Qt::ControlModifier));
    EXPECT_FALSE(window()->isVisible()) << "Ctrl+W goes through the close rule";
    EXPECT_EQ(terminations, 0);
}

TEST_F(WindowTest, TitleBarPopsUpTheMainMenu)
{
    make(true);
    MainMenu menu({});
    menu.build();
    coordinator->setMainMenu(menu.menu());
    coordinator->show();
    coordinator->popupMainMenu(12, 20);
    EXPECT_TRUE(menu.menu()->isVisible());
    menu.menu()->hide();
}

namespace {

// The menu as lines: "-" for a separator, "[title]" opening a submenu whose items follow with ">".
QStringList menuLines(QMenu* menu, const QString& indent = {})
{
    QStringList lines;
    for (QAction* item : menu->actions()) {
        if (item->isSeparator())
            lines << indent + "-";
        else if (item->menu())
            lines << indent + "[" + item->text() + "]" << menuLines(item->menu(), indent + ">");
        else
            lines << indent + item->text() + " " + item->shortcut().toString(QKeySequence::PortableText);
    }
    return lines;
}

} // namespace

TEST(MainMenu, HasEveryItemWithItsShortcutInTheCurrentLanguage)
{
    MainMenu menu({});
    menu.build();
    // A Linux application's menu: preferences, editing, the window, about and quit.
    const QStringList expected = QString::fromUtf8("首选项 Ctrl+,|-|[编辑]|>撤销 Ctrl+Z|>重做 Ctrl+Shift+Z|>-|>剪切 Ctrl+X|"
                                                   ">复制 Ctrl+C|>粘贴 Ctrl+V|>全选 Ctrl+A|-|最小化 |关闭窗口 Ctrl+W|-|"
                                                   "关于钧禾 Zov iz |退出钧禾 Zov iz Ctrl+Q")
                                     .split(u'|');
    EXPECT_EQ(menuLines(menu.menu()), expected);

    // A rebuild after a language switch replaces the whole menu with the new titles.
    QPointer<QMenu> old = menu.menu();
    zelvo::I18n::apply(zelvo::AppLanguage::en);
    menu.build();
    zelvo::I18n::apply(zelvo::AppLanguage::zhHans);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(menuLines(menu.menu()),
              QString::fromUtf8("Preferences Ctrl+,|-|[Edit]|>Undo Ctrl+Z|>Redo Ctrl+Shift+Z|>-|>Cut Ctrl+X|>Copy Ctrl+C|"
                                ">Paste Ctrl+V|>Select all Ctrl+A|-|Minimize |Close window Ctrl+W|-|"
                                "About Zelvo Rir Edarede |Quit Zelvo Rir Edarede Ctrl+Q")
                  .split(u'|'));
}

TEST(MainMenu, EditItemsActOnTheFocusedTextField)
{
    QQmlComponent component(&zelvo::test::qmlTestEngine());
    component.setData("import QtQuick\nTextInput { text: \"hello world\" }", QUrl());
    std::unique_ptr<QObject> field(component.create());
    ASSERT_NE(field, nullptr);
    MainMenu menu({});
    menu.build();
    QAction* selectAll = MainMenu::actionFor(menu.menu(), QKeySequence(Qt::CTRL | Qt::Key_A));
    ASSERT_NE(selectAll, nullptr);
    EXPECT_TRUE(MainMenu::perform(selectAll, field.get()));
    EXPECT_EQ(field->property("selectedText").toString(), "hello world");

    // Without a field that can do it, the key goes on to whatever handles it.
    QObject plain;
    EXPECT_FALSE(MainMenu::perform(selectAll, &plain));
    EXPECT_FALSE(MainMenu::perform(selectAll, nullptr));
    EXPECT_EQ(MainMenu::actionFor(menu.menu(), QKeySequence(Qt::CTRL | Qt::Key_B)), nullptr);
}

TEST(ShellLanguage, RefreshingSwitchRetranslatesMenuWindowTitleAndStatusItem)
{
    // The process-wide objects read the stores and defaults of folders of this test's own.
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    zelvo::test::ScopedEnv env;
    env.set("ZELVO_DATA_DIR", data.path().toStdString());
    env.set("XDG_CONFIG_HOME", data.filePath("config").toStdString());
    env.unset("ZELVO_CAPTURE");

    AppDelegate& delegate = AppDelegate::shared();
    delegate.installLanguageRefresh();
    delegate.buildMainMenu();
    StatusBarController::shared().install();
    ASSERT_NE(WindowCoordinator::shared().ensureMainWindow(), nullptr);
    QPointer<QMenu> before = delegate.mainMenu();

    LanguageManager::shared().set(zelvo::AppLanguage::fr, true);
    const QString windowTitle = WindowCoordinator::shared().mainWindow()->title();
    const QString tooltip = StatusBarController::shared().statusItem()->toolTip();
    const auto menu = delegate.mainMenu()->actions();
    const auto context = StatusBarController::shared().contextMenu()->actions();
    const QString firstItem = menu.isEmpty() ? QString() : menu.constFirst()->text();
    const QString quitItem = context.isEmpty() ? QString() : context.constLast()->text();
    LanguageManager::shared().set(zelvo::AppLanguage::zhHans, false);

    EXPECT_TRUE(before.isNull()) << "the menu is built anew";
    EXPECT_EQ(windowTitle, "Zelvo Rir Edarede");
    EXPECT_EQ(tooltip, "Zelvo Rir Edarede");
    EXPECT_EQ(firstItem, QString::fromUtf8("Préférences"));
    EXPECT_EQ(delegate.mainMenu()->actions().at(2)->text(), QString::fromUtf8("Édition")) << "a switch without refresh rebuilds nothing";
    EXPECT_EQ(quitItem, "Quitter Zelvo Rir Edarede");
    StatusBarController::shared().removeStatusItem();
}
