// Layers over the real main window as a user meets them: the clean log's own confirmation, one
// Escape per layer with a menu open, the assistant's bubble closed by Escape and by a page change.
#include "kit/PaletteObject.h"
#include "kit/Translator.h"
#include "presenters/UIState.h"
#include "model/AppModel.h"
#include "support/Task.h"

#include "Patience.h"
#include "QuickItems.h"
#include "store/LogStore.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace zelvo;
using namespace zelvo::app;

namespace {

class OverlayKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        I18nTranslator::install();
        PaletteObject::shared().setBlendMs(0);
        AppModel& m = AppModel::shared();
        m.setDisclaimerOpen(false);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = zelvo::test::showMainWindow(*engine);
        ASSERT_NE(window, nullptr);
        window->requestActivate();
    }

    void TearDown() override
    {
        AppModel& m = AppModel::shared();
        UIState::shared().cancelConfirm();
        m.setLogsOpen(false);
        m.setSettingsOpen(false);
        m.health().setAssistantBubble(false);
        m.navigate(Ui::Route::dashboard);
        engine.reset();
        PaletteObject::shared().setBlendMs(250);
    }

    QQuickItem* item(const QString& name) const { return zelvo::test::findItem(window, name); }

    bool shown(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible() && found->width() > 0;
    }

    bool waitShown(const QString& name) { return waitUntil([&] { return shown(name); }, zelvo::test::patienceMs(10000)); }

    ::testing::AssertionResult click(const QString& name)
    {
        if (!waitShown(name))
            return ::testing::AssertionFailure() << name.toStdString() << " is not on screen to be clicked";
        // A modal springs in: the control is clicked once it has come to rest.
        QPointF last(-1, -1);
        int same = 0;
        waitUntil([&] {
            QQuickItem* target = item(name);
            const QPointF centre = target ? zelvo::test::sceneRect(target).center() : QPointF();
            same = centre == last && zelvo::test::atRest(target) ? same + 1 : 0;
            last = centre;
            QTest::qWait(40);
            return same >= 3;
        }, zelvo::test::patienceMs(10000));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, zelvo::test::sceneRect(item(name)).center().toPoint());
        return ::testing::AssertionSuccess();
    }

    void escape() { QTest::keyClick(window, Qt::Key_Escape); }

    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
};

} // namespace

// The trash button of the clean log opens the log's own confirmation (it printed "Cannot
// instantiate bound component outside its creation context" and opened nothing).
TEST_F(OverlayKeys, TheCleanLogsTrashButtonOpensItsConfirmation)
{
    CleanLogEntry entry;
    entry.id = "6f1c2d3e-4a5b-4c6d-8e7f-901a2b3c4d5e";
    entry.time = 1.7e12;
    entry.kind = LogKind::clean;
    entry.releasedBytes = 4096;
    entry.summary = "系统清理";
    ASSERT_TRUE(LogStore::shared().append(entry));
    AppModel::shared().setLogsOpen(true);
    ASSERT_TRUE(click(QStringLiteral("logClear")));
    EXPECT_TRUE(waitShown(QStringLiteral("logClearConfirm"))) << "the trash button opened no confirmation";
    // Escape cancels the log's confirmation first: nothing is cleared.
    escape();
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("logClearConfirm")); }, zelvo::test::patienceMs(5000)));
    EXPECT_FALSE(LogStore::shared().list().empty());
    LogStore::shared().clear();
}

// With the settings' language menu open, one Escape closes the menu alone; the next one the settings.
TEST_F(OverlayKeys, OneEscapeClosesTheLanguageMenuAloneAndTheNextOneTheSettings)
{
    AppModel& m = AppModel::shared();
    m.setSettingsOpen(true);
    ASSERT_TRUE(click(QStringLiteral("languagePicker")));
    ASSERT_TRUE(waitShown(QStringLiteral("languageItem-system"))) << "the language menu did not open";
    escape();
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("languageItem-system")); }, zelvo::test::patienceMs(5000)))
        << "Escape left the menu open";
    EXPECT_TRUE(m.settingsOpen()) << "the same Escape closed the settings under the menu";
    escape();
    EXPECT_FALSE(m.settingsOpen());
}

// The assistant's bubble closes on Escape, and a page change closes it too.
TEST_F(OverlayKeys, TheAssistantsBubbleClosesOnEscapeAndOnAPageChange)
{
    AppModel& m = AppModel::shared();
    m.navigate(Ui::Route::dashboard);
    m.health().setAssistantBubble(true);
    ASSERT_TRUE(waitShown(QStringLiteral("assistantBubble")));
    escape();
    EXPECT_FALSE(m.health().assistantBubble()) << "Escape left the bubble open";
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("assistantBubble")); }, zelvo::test::patienceMs(5000)));

    m.health().setAssistantBubble(true);
    ASSERT_TRUE(waitShown(QStringLiteral("assistantBubble")));
    ASSERT_TRUE(click(QStringLiteral("nav-about")));
    EXPECT_TRUE(waitUntil([&] { return m.route() == Ui::Route::about; }, zelvo::test::patienceMs(5000)));
    EXPECT_FALSE(m.health().assistantBubble()) << "the bubble stayed over the next page";
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("assistantBubble")); }, zelvo::test::patienceMs(5000)));
}
