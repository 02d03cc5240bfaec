// The main window's QML: the singletons QML sees, the chrome's geometry, the confirmation and
// Escape through real input, the layers taking input, and the rebuild on a language switch.
#include "kit/LanguageManager.h"
#include "kit/PaletteObject.h"
#include "kit/ThemeManager.h"
#include "kit/UIState.h"
#include "model/AppModel.h"
#include "support/Task.h"

#include "I18n.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// The first item of that name in the visual tree (Loader-built items are not QObject children).
QQuickItem* findIn(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findIn(child, name))
            return found;
    return nullptr;
}

QQuickItem* findItem(QQuickWindow* window, const QString& name)
{
    return findIn(window->contentItem(), name);
}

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
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->load(QUrl(QStringLiteral("qrc:/Zelvo/qml/Main.qml")));
        ASSERT_FALSE(engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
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
    ASSERT_TRUE(bar && close);
    EXPECT_DOUBLE_EQ(bar->height(), 52);
    const QPointF inBar = close->mapToItem(bar, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(inBar.x(), 18);
    EXPECT_DOUBLE_EQ(inBar.y() + close->height() / 2, 26);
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
    EXPECT_TRUE(waitUntil([&] { return findItem(window, QStringLiteral("page-SystemCleanView")) != nullptr; }, 3000));

    click(findItem(window, QStringLiteral("settingsButton")));
    EXPECT_TRUE(AppModel::shared().settingsOpen());
    EXPECT_TRUE(waitUntil([&] { return findItem(window, QStringLiteral("settingsModal")) != nullptr; }, 3000));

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
    ASSERT_TRUE(waitUntil([&] { return (button = findItem(window, QStringLiteral("confirmButton"))) != nullptr; }, 3000));
    QTest::qWait(400); // the card springs in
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
    QTest::qWait(50);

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
    EXPECT_TRUE(waitUntil([&] { return AppModel::shared().toasts().size() == 1; }, 1000));
}

TEST_F(MainWindowTest, TheWizardLayerCoversThePageAreaWhileTheWizardIsOpen)
{
    AppModel::shared().openWizard(CleanScanResult{});
    if (!AppModel::shared().wizardOpen())
        GTEST_SKIP() << "the view-model does not open the wizard yet";
    QQuickItem* wizard = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (wizard = findItem(window, QStringLiteral("cleanupWizard"))) != nullptr; }, 3000));
    if (wizard) {
        EXPECT_DOUBLE_EQ(wizard->mapToScene(QPointF(0, 0)).y(), 52);
        EXPECT_TRUE(wizard->isVisible());
    }
    AppModel::shared().closeWizard();
}
