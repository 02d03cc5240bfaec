// The main window's QML: the singletons QML sees, the chrome's geometry, the confirmation and
// Escape through real input, the layers taking input, and the rebuild on a language switch.
#include "capture/CaptureRunner.h"
#include "Patience.h"
#include "capture/UIChecks.h"
#include "model/LanguageManager.h"
#include "kit/PaletteObject.h"
#include "kit/TemplateText.h"
#include "kit/ThemeManager.h"
#include "presenters/TitleBarLayout.h"
#include "presenters/UIState.h"
#include "model/AppModel.h"
#include "support/Task.h"

#include "text/I18n.h"

#include <QDir>
#include <QJSValue>
#include <QQmlComponent>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "QuickItems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace zelvo;
using namespace zelvo::app;

namespace {

using test::findItem;

QPointF centerOf(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LanguageManager::shared().set(AppLanguage::zhHans, false);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = zelvo::test::showMainWindow(*engine);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override
    {
        UIState::shared().cancelConfirm();
        AppModel::shared().setSettingsOpen(false);
        AppModel::shared().setLogsOpen(false);
        engine.reset();
        LanguageManager::shared().set(AppLanguage::zhHans, false);
    }

    void click(QQuickItem* item)
    {
        QTest::mouseClick(window, Qt::LeftButton, {}, centerOf(item).toPoint());
    }

    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
};

template <class T>
T* singleton(QQmlEngine& engine, const char* name)
{
    const int id = qmlTypeId("Zelvo", 1, 0, name);
    return id < 0 ? nullptr : engine.singletonInstance<T*>(id);
}

} // namespace

namespace {

// The component a view holds in a `var` property (or in one of a JS object's), if any.
QQmlComponent* componentIn(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return qobject_cast<QQmlComponent*>(value.value<QJSValue>().toQObject());
    return qobject_cast<QQmlComponent*>(value.value<QObject*>());
}

} // namespace

// The window's start reads only what its first frame shows; the other pages, the overlays and the
// title bar's language menu are read once that frame is on screen, one after another, and arrive.
TEST(MainWindowStart, ViewsOutsideTheFirstFrameAreReadOnceItIsOnScreenAndArrive)
{
    LanguageManager::shared().set(AppLanguage::zhHans, false);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Zelvo/qml/Main.qml")));
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->isVisible());

    QQuickItem* root = findItem(window, QStringLiteral("rootView"));
    ASSERT_NE(root, nullptr);
    const auto read = [&] {
        std::vector<QQmlComponent*> out;
        const QVariant list = root->property("readViews");
        const QVariantList items = list.metaType() == QMetaType::fromType<QJSValue>() ? list.value<QJSValue>().toVariant().toList() : list.toList();
        for (const QVariant& item : items)
            out.push_back(componentIn(item));
        return out;
    };
    EXPECT_TRUE(read().empty()) << "views were read with the window";

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The seven layers, the language menu and the four other pages.
    const auto allArrived = [&] {
        const auto views = read();
        return views.size() == 12 && std::all_of(views.begin(), views.end(), [](QQmlComponent* c) { return c && !c->isLoading(); });
    };
    ASSERT_TRUE(waitUntil(allArrived, zelvo::test::patienceMs(10000))) << read().size() << " views read";
    QStringList files;
    for (QQmlComponent* c : read()) {
        EXPECT_TRUE(c->isReady()) << qPrintable(c->url().toString()) << ": " << qPrintable(c->errorString());
        files.append(c->url().fileName());
    }
    for (const char* file : {"CleanupWizard.qml", "SettingsModal.qml", "LanguageMenu.qml", "SystemCleanPage.qml", "FileCleanView.qml",
                             "AppUninstallView.qml", "AboutView.qml", "DisclaimerModal.qml"})
        EXPECT_TRUE(files.contains(QLatin1String(file))) << file;

    // The language menu itself is built at the first click, not ahead.
    QObject* menu = window->findChild<QObject*>(QStringLiteral("languageMenuLoader"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->property("item").value<QObject*>(), nullptr);
}

TEST_F(MainWindowTest, QmlSeesTheProcessWideSingletons)
{
    EXPECT_EQ(singleton<PaletteObject>(*engine, "P"), &PaletteObject::shared());
    EXPECT_EQ(singleton<ThemeManager>(*engine, "ThemeManager"), &ThemeManager::shared());
    EXPECT_EQ(singleton<LanguageManager>(*engine, "LanguageManager"), &LanguageManager::shared());
    EXPECT_EQ(singleton<UIState>(*engine, "UIState"), &UIState::shared());
    EXPECT_EQ(singleton<AppModel>(*engine, "AppModel"), &AppModel::shared());
}

TEST_F(MainWindowTest, IsAFramelessNormalWindowWithItsOwnButtonsInThe52PxBar)
{
    EXPECT_EQ(window->type(), Qt::Window);
    EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
    QQuickItem* bar = findItem(window, QStringLiteral("titleBar"));
    QQuickItem* close = findItem(window, QStringLiteral("windowCloseButton"));
    QQuickItem* minimize = findItem(window, QStringLiteral("windowMinimizeButton"));
    QQuickItem* settings = findItem(window, QStringLiteral("settingsButton"));
    QQuickItem* menu = findItem(window, QStringLiteral("mainMenuButton"));
    ASSERT_TRUE(bar && close && minimize && settings && menu);
    EXPECT_DOUBLE_EQ(bar->height(), 52);
    const auto xIn = [bar](QQuickItem* item) { return item->mapToItem(bar, QPointF(0, 0)).x(); };
    // Where most desktops have them: minimise, maximise, close at the right, close 18 px from the
    // edge; the settings button keeps clear of them.
    TitleBarLayout::shared().setLayout(WindowButtonLayout::standard());
    EXPECT_DOUBLE_EQ(xIn(minimize), bar->width() - 18 - 52);
    EXPECT_DOUBLE_EQ(close->mapToItem(bar, QPointF(0, 0)).y() + close->height() / 2, 26);
    EXPECT_LT(xIn(settings) + settings->width(), xIn(minimize) - 4 - 8);
    EXPECT_DOUBLE_EQ(xIn(menu), 18);
    // GNOME set to "close,minimize,maximize:": close first at the left, the menu after the group.
    TitleBarLayout::shared().setLayout(*WindowButtonLayout::fromGnome("close,minimize,maximize:"));
    EXPECT_DOUBLE_EQ(xIn(close), 18);
    EXPECT_DOUBLE_EQ(xIn(minimize), 38);
    EXPECT_DOUBLE_EQ(xIn(menu), 84);
    EXPECT_DOUBLE_EQ(xIn(settings) + settings->width(), bar->width() - 20);
    // GNOME's own default: close alone.
    TitleBarLayout::shared().setLayout(*WindowButtonLayout::fromGnome("appmenu:close"));
    EXPECT_FALSE(minimize->isVisible());
    EXPECT_DOUBLE_EQ(xIn(close) + close->width(), bar->width() - 18);
    TitleBarLayout::shared().setLayout(WindowButtonLayout::standard());
    QQuickItem* sidebar = findItem(window, QStringLiteral("sidebar"));
    ASSERT_TRUE(sidebar);
    EXPECT_DOUBLE_EQ(sidebar->width(), 112);
}

TEST_F(MainWindowTest, SidebarNavigatesAndTheSettingsButtonOpensTheModal)
{
    QQuickItem* clean = findItem(window, QStringLiteral("nav-clean"));
    ASSERT_TRUE(clean);
    click(clean);
    EXPECT_EQ(AppModel::shared().route(), Route::clean);
    EXPECT_TRUE(waitUntil([&] { return findItem(window, QStringLiteral("page-SystemCleanView")) != nullptr; }, zelvo::test::patienceMs(3000)));

    click(findItem(window, QStringLiteral("settingsButton")));
    EXPECT_TRUE(AppModel::shared().settingsOpen());
    EXPECT_TRUE(waitUntil([&] { return findItem(window, QStringLiteral("settingsModal")) != nullptr; }, zelvo::test::patienceMs(3000)));

    // The modal takes the input: the sidebar beneath does not react.
    click(findItem(window, QStringLiteral("nav-files")));
    EXPECT_EQ(AppModel::shared().route(), Route::clean);

    AppModel::shared().navigate(Route::dashboard);
}

TEST_F(MainWindowTest, TheConfirmationRunsOnceHoweverOftenItIsClicked)
{
    int runs = 0;
    ConfirmRequest request;
    request.title = QStringLiteral("Clean");
    request.message = QStringLiteral("About to remove <b>3</b> items");
    request.confirmText = QStringLiteral("Go");
    request.danger = true;
    request.onConfirm = [&runs] { ++runs; };
    UIState::shared().ask(std::move(request));

    QQuickItem* button = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (button = findItem(window, QStringLiteral("confirmButton"))) != nullptr; }, zelvo::test::patienceMs(3000)));
    // The card springs in; it is clicked once it has come to rest.
    ASSERT_TRUE(waitUntil([&] { return test::atRest(button); }, zelvo::test::patienceMs(5000)));
    const QPoint at = centerOf(button).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(UIState::shared().hasConfirm());
}

TEST_F(MainWindowTest, OneEscapePressClosesOneLayer)
{
    AppModel::shared().setSettingsOpen(true);
    AppModel::shared().setLogsOpen(true);
    int runs = 0;
    ConfirmRequest request;
    request.title = QStringLiteral("Clear the log");
    request.onConfirm = [&runs] { ++runs; };
    UIState::shared().ask(std::move(request));
    ASSERT_TRUE(waitUntil([&] { return findItem(window, QStringLiteral("confirmButton")) != nullptr; }, zelvo::test::patienceMs(5000)));

    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(UIState::shared().hasConfirm());
    EXPECT_TRUE(AppModel::shared().logsOpen());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(AppModel::shared().logsOpen());
    EXPECT_TRUE(AppModel::shared().settingsOpen());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(AppModel::shared().settingsOpen());
    EXPECT_EQ(runs, 0);
}

TEST_F(MainWindowTest, ALanguageSwitchRebuildsTheWholeViewInTheNewLanguage)
{
    QQuickItem* before = findItem(window, QStringLiteral("rootView"));
    ASSERT_TRUE(before);
    QPointer<QQuickItem> old(before);
    EXPECT_EQ(window->title(), QStringLiteral("钧禾 Zov iz"));

    LanguageManager::shared().set(AppLanguage::en, false);
    EXPECT_TRUE(waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return old.isNull();
        },
        3000));
    QQuickItem* after = findItem(window, QStringLiteral("rootView"));
    ASSERT_TRUE(after);
    QQuickItem* clean = findItem(window, QStringLiteral("nav-clean"));
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->property("label").toString(), QStringLiteral("Cleanup"));
    EXPECT_EQ(window->title(), QStringLiteral("Zelvo Rir Edarede"));
}

TEST_F(MainWindowTest, ToastsShowWithoutTakingClicks)
{
    AppModel::shared().toast(QStringLiteral("Done"), ToastKind::success);
    QQuickItem* host = findItem(window, QStringLiteral("toastHost"));
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return AppModel::shared().toasts().size() == 1; }, zelvo::test::patienceMs(1000)));
}

TEST_F(MainWindowTest, TheWizardLayerCoversThePageAreaWhileTheWizardIsOpen)
{
    AppModel::shared().cleaning().openWizard(CleanScanResult{});
    if (!AppModel::shared().cleaning().wizardOpen())
        GTEST_SKIP() << "the view-model does not open the wizard yet";
    QQuickItem* wizard = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (wizard = findItem(window, QStringLiteral("cleanupWizard"))) != nullptr; }, zelvo::test::patienceMs(3000)));
    if (wizard) {
        EXPECT_DOUBLE_EQ(wizard->mapToScene(QPointF(0, 0)).y(), 52);
        EXPECT_TRUE(wizard->isVisible());
    }
    AppModel::shared().cleaning().closeWizard();
}

// Whether the window's keys go to `item` or something inside it.
bool holdsTheKeys(QQuickWindow* window, QQuickItem* item)
{
    for (QQuickItem* focused = window->activeFocusItem(); focused; focused = focused->parentItem())
        if (focused == item)
            return true;
    return false;
}

// Whether a view the Loader let go is destroyed; a plain spin of the event loop from a test leaves
// its deletion pending, so it is made here.
bool gone(const QPointer<QQuickItem>& item)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return item.isNull();
}

TEST_F(MainWindowTest, TheWizardBuiltAheadWaitsHiddenAndEveryOpeningFindsItReadyAndFresh)
{
    UIState::shared().setBuildAhead(true);
    QPointer<QQuickItem> ahead;
    ASSERT_TRUE(waitUntil([&] { return (ahead = findItem(window, QStringLiteral("cleanupWizard"))) != nullptr; }, zelvo::test::patienceMs(5000)));
    // Built hidden: it neither shows nor takes the keys from the page.
    EXPECT_FALSE(ahead->isVisible());
    EXPECT_FALSE(holdsTheKeys(window, ahead));

    // Opening shows that very wizard at once, with the keys.
    AppModel::shared().cleaning().openWizard(CleanScanResult{});
    ASSERT_TRUE(AppModel::shared().cleaning().wizardOpen());
    EXPECT_EQ(findItem(window, QStringLiteral("cleanupWizard")), ahead.data());
    EXPECT_TRUE(ahead->isVisible());
    EXPECT_TRUE(holdsTheKeys(window, ahead));
    EXPECT_DOUBLE_EQ(ahead->mapToScene(QPointF(0, 0)).y(), 52);

    // Closing lets it go after its fade; the next one is built anew, hidden again.
    AppModel::shared().cleaning().closeWizard();
    ASSERT_TRUE(waitUntil([&] { return gone(ahead); }, zelvo::test::patienceMs(3000)));
    QPointer<QQuickItem> next;
    ASSERT_TRUE(waitUntil([&] { return (next = findItem(window, QStringLiteral("cleanupWizard"))) != nullptr; }, zelvo::test::patienceMs(5000)));
    EXPECT_FALSE(next->isVisible());
    EXPECT_FALSE(holdsTheKeys(window, next));

    // Opened before a build ahead is done (here: in the same turn it starts), the wizard is
    // finished then and there.
    UIState::shared().setBuildAhead(false);
    ASSERT_TRUE(waitUntil([&] { return gone(next); }, zelvo::test::patienceMs(3000)));
    UIState::shared().setBuildAhead(true);
    AppModel::shared().cleaning().openWizard(CleanScanResult{});
    QQuickItem* opened = findItem(window, QStringLiteral("cleanupWizard"));
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_TRUE(holdsTheKeys(window, opened));

    AppModel::shared().cleaning().closeWizard();
    UIState::shared().setBuildAhead(false);
}

TEST_F(MainWindowTest, AWizardTheProgramOpensWhileItsBuildGoesOnShowsWhenBuiltAndAClickOpensItAtOnce)
{
    CleanModel& cleaning = AppModel::shared().cleaning();
    QQuickItem* layer = findItem(window, QStringLiteral("wizardLayer"));
    ASSERT_NE(layer, nullptr);

    // Opened by the program itself in the turn its build starts: nothing shows yet, nor takes input.
    UIState::shared().setBuildAhead(true);
    cleaning.prepareWizardScan(false, false);
    ASSERT_TRUE(cleaning.wizardOpen());
    EXPECT_FALSE(cleaning.wizardAsked());
    EXPECT_FALSE(layer->isVisible());
    EXPECT_FALSE(layer->isEnabled());
    // The build ends between frames and the wizard shows by itself, with the keys.
    QPointer<QQuickItem> built;
    ASSERT_TRUE(waitUntil([&] { return (built = findItem(window, QStringLiteral("cleanupWizard"))) != nullptr && built->isVisible(); },
                          zelvo::test::patienceMs(5000)));
    EXPECT_TRUE(layer->isVisible());
    EXPECT_TRUE(holdsTheKeys(window, built));

    // A user's click while the program's wizard still waits for its build opens it at once.
    cleaning.openWizard(CleanScanResult{});
    cleaning.closeWizard();
    UIState::shared().setBuildAhead(false);
    ASSERT_TRUE(waitUntil([&] { return gone(built); }, zelvo::test::patienceMs(3000)));
    UIState::shared().setBuildAhead(true);
    cleaning.prepareWizardScan(false, false);
    EXPECT_FALSE(layer->isVisible());
    cleaning.openWizard(CleanScanResult{});
    EXPECT_TRUE(cleaning.wizardAsked());
    QQuickItem* opened = findItem(window, QStringLiteral("cleanupWizard"));
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_TRUE(holdsTheKeys(window, opened));

    cleaning.closeWizard();
    UIState::shared().setBuildAhead(false);
}

TEST_F(MainWindowTest, AnAnimatedPageChangeBuildsTheNewPageBetweenFramesAndKeepsTheOldOneUntilItIsReady)
{
    AppModel& model = AppModel::shared();
    UIState& ui = UIState::shared();
    model.navigate(Route::dashboard);
    QPointer<QQuickItem> dashboard = findItem(window, QStringLiteral("page-dashboard"));
    ASSERT_NE(dashboard, nullptr);
    auto shown = [&](const char* name) {
        QQuickItem* page = findItem(window, QString::fromLatin1(name));
        return page && page->isVisible() ? page : nullptr;
    };

    // Once the window builds ahead: nothing of the new page shows in the call, the old one stays.
    ui.setBuildAhead(true);
    ui.navigateAnimated(static_cast<int>(Route::about));
    EXPECT_EQ(shown("page-about"), nullptr);
    EXPECT_TRUE(dashboard->isVisible());
    EXPECT_DOUBLE_EQ(dashboard->opacity(), 1.0);
    // Built between frames, the new page moves in and the old one fades out and goes.
    ASSERT_TRUE(waitUntil([&] { return shown("page-about") != nullptr; }, zelvo::test::patienceMs(5000)));
    ASSERT_TRUE(waitUntil([&] { return gone(dashboard); }, zelvo::test::patienceMs(3000)));
    QPointer<QQuickItem> about = shown("page-about");

    // A change while a page is still being built ends on the latest page alone.
    ui.navigateAnimated(static_cast<int>(Route::clean));
    ui.navigateAnimated(static_cast<int>(Route::dashboard));
    ASSERT_TRUE(waitUntil([&] { return shown("page-dashboard") != nullptr && gone(about); }, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(findItem(window, QStringLiteral("page-SystemCleanView")), nullptr);
    EXPECT_EQ(findItem(window, QStringLiteral("page-about")), nullptr);

    // Before the window builds ahead (and in a change without the transition) the page is there at once.
    ui.setBuildAhead(false);
    ui.navigateAnimated(static_cast<int>(Route::about));
    EXPECT_NE(shown("page-about"), nullptr);
    ui.setBuildAhead(true);
    model.navigate(Route::dashboard);
    EXPECT_NE(shown("page-dashboard"), nullptr);
    ui.setBuildAhead(false);
}

namespace {

struct RecordedRunner {
    CaptureRunner runner{CaptureEnvironment{}};
    QStringList lines;
    RecordedRunner()
    {
        runner.setOutput([this](const QByteArray& line, bool) { lines.append(QString::fromUtf8(line).trimmed()); });
    }
};

} // namespace

TEST_F(MainWindowTest, UiChecksMeasureThisWindowsChrome)
{
    // Measured on the session's side and on the other, whichever the session's is.
    for (const bool left : {false, true}) {
        WindowButtonLayout session = WindowButtonLayout::standard();
        session.onLeft = left;
        TitleBarLayout::shared().setLayout(session);
        RecordedRunner r;
        runWindowChromeChecks(r.runner, window);
        ASSERT_EQ(r.lines.size(), 2);
        EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("[e2e] ✔ 标题栏设置按钮可点击（命中测试落在界面上） — "))) << r.lines[0].toStdString();
        EXPECT_TRUE(r.lines[0].endsWith(QStringLiteral("in settingsButton"))) << r.lines[0].toStdString();
        // Close outermost on the session's side, first on the mirrored one.
        const QString frames = left ? QStringLiteral("left (58, 20, 12, 12) · right (%1, 20, 12, 12)").arg(window->width() - 70)
                                    : QStringLiteral("right (%1, 20, 12, 12) · left (18, 20, 12, 12)").arg(window->width() - 30);
        EXPECT_EQ(r.lines[1], QStringLiteral("[e2e] ✔ 窗口按钮在桌面布局的一侧（距边 18，标题栏内垂直居中） — ") + frames);
        EXPECT_EQ(TitleBarLayout::shared().layout(), session) << "the session's layout is back";
    }
    TitleBarLayout::shared().setLayout(WindowButtonLayout::standard());

    // A layer that swallows the click fails the first check and names what took it.
    AppModel::shared().setSettingsOpen(true);
    ASSERT_TRUE(waitUntil([&] { return findItem(window, QStringLiteral("settingsModal")) != nullptr; }, zelvo::test::patienceMs(3000)));
    RecordedRunner covered;
    runWindowChromeChecks(covered.runner, window);
    ASSERT_EQ(covered.lines.size(), 2);
    EXPECT_TRUE(covered.lines[0].startsWith(QStringLiteral("[e2e] ✘ 标题栏设置按钮可点击"))) << covered.lines[0].toStdString();
    EXPECT_TRUE(covered.lines[0].contains(QStringLiteral("settingsModal"))) << covered.lines[0].toStdString();
    EXPECT_EQ(covered.runner.failedCount(), 1);

    // Without a window nothing is printed.
    RecordedRunner none;
    runWindowChromeChecks(none.runner, nullptr);
    EXPECT_TRUE(none.lines.isEmpty());
}

TEST_F(MainWindowTest, UiGroupPrintsItsSixteenChecksInOrder)
{
    RecordedRunner r;
    r.runner.setMainWindowSource([this] { return window; });
    ASSERT_TRUE(waitFor(runUIChecks(r.runner), zelvo::test::patienceMs(10000)));
    const QStringList names = {
        QStringLiteral("标题栏设置按钮可点击（命中测试落在界面上）"),
        QStringLiteral("窗口按钮在桌面布局的一侧（距边 18，标题栏内垂直居中）"),
        QStringLiteral("Dock 图标（激活策略为普通应用）"),
        QStringLiteral("版本号编入程序"),
        QStringLiteral("macOS 版本名显式登记（27 → Golden Gate）"),
        QStringLiteral("健康度：磁盘偏紧判为「需关注」并给出原因（不再说「偏高」）"),
        QStringLiteral("健康度：磁盘告急（< 10 GB）判为「告急」"),
        QStringLiteral("健康度：取最严重单项（CPU 高但磁盘充足 → 需关注）"),
        QStringLiteral("健康度：一切正常为「极佳」且没有原因"),
        QStringLiteral("健康度：内存使用率不参与，只看系统内存压力"),
        QStringLiteral("磁盘容量走访达口径（Important Usage）"),
        QStringLiteral("占用率与可用同源"),
        QStringLiteral("磁盘与内存同一单位（十进制）"),
        QStringLiteral("完全磁盘访问探针路径真实存在"),
        QStringLiteral("网络计数器可读（64 位接口计数）"),
        QStringLiteral("用户可见文案不含 Markdown 标记"),
    };
    ASSERT_EQ(r.lines.size(), names.size()) << r.lines.join(u'\n').toStdString();
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_TRUE(r.lines[i].mid(8).startsWith(names[i])) << r.lines[i].toStdString();
    // This platform has no full-disk-access protection: that one is a skip with its reason.
    EXPECT_TRUE(r.lines[13].startsWith(QStringLiteral("[e2e] ○ 完全磁盘访问探针路径真实存在 — 跳过："))) << r.lines[13].toStdString();
    EXPECT_EQ(r.runner.skippedCount(), 1);
    // The interface-independent rules hold here whatever the machine.
    for (int i : {0, 1, 2, 4, 5, 6, 7, 8, 9, 12, 15})
        EXPECT_TRUE(r.lines[i].startsWith(QStringLiteral("[e2e] ✔"))) << r.lines[i].toStdString();
}

TEST_F(MainWindowTest, TheConfirmationWrapsItsMessageAndToastsStackAboveEveryLayer)
{
    ConfirmRequest request;
    request.title = QStringLiteral("确认清理");
    request.message = templateText(QStringLiteral("将删除 {0} 项，共 {1}。这些文件来自 {2}，删除后不可恢复；下次使用相关应用时会重新生成缓存。"),
                                   {styledBold(QStringLiteral("128")), styledBold(QStringLiteral("2.31 GB")),
                                    styledBold(QStringLiteral("Xcode、Google Chrome、Slack <beta>"))});
    request.confirmText = QStringLiteral("清理");
    request.danger = true;
    request.onConfirm = [] {};
    UIState::shared().ask(std::move(request));
    AppModel::shared().toast(QStringLiteral("已清理 2.31 GB"), ToastKind::success);
    AppModel::shared().toast(QStringLiteral("部分项目未能删除"), ToastKind::info);
    AppModel::shared().toast(QStringLiteral("清理失败：权限不足"), ToastKind::error);
    QQuickItem* button = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (button = findItem(window, QStringLiteral("confirmButton"))) != nullptr; }, zelvo::test::patienceMs(3000)));
    // The card has sprung in and the toasts have come up.
    ASSERT_TRUE(waitUntil([&] { return test::atRest(button); }, zelvo::test::patienceMs(5000)));
    QImage shot;
    test::waitForSettledPicture(window, zelvo::test::patienceMs(5000), &shot);
    if (const QString dir = qEnvironmentVariable("ZELVO_KIT_SHOTS"); !dir.isEmpty())
        shot.save(QDir(dir).filePath(QStringLiteral("confirm-toasts.png")));
    QQuickItem* dialog = findItem(window, QStringLiteral("pendingConfirm"));
    ASSERT_TRUE(dialog);
    // The card keeps to 520 px however long the message is.
    QQuickItem* cancel = findItem(window, QStringLiteral("confirmCancelButton"));
    ASSERT_TRUE(cancel);
    const QPointF cancelAt = cancel->mapToScene(QPointF(0, 0));
    const QPointF confirmEnd = button->mapToScene(QPointF(button->width(), 0));
    EXPECT_LE(confirmEnd.x() - (window->width() - 520) / 2, 520);
    EXPECT_LT(cancelAt.x(), confirmEnd.x());
    UIState::shared().cancelConfirm();
}
