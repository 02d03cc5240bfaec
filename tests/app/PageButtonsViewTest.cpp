// Each page's main buttons clicked in the real main window, as a user clicks them: what the click
// does to the page's presenter and the view-model. A button wired to the wrong action passes every
// presenter test and fails here. Confirmations are caught and never confirmed: nothing is removed.
#include "kit/PaletteObject.h"
#include "kit/ThemeManager.h"
#include "kit/Translator.h"
#include "presenters/UIState.h"
#include "model/AppModel.h"
#include "model/FileScanRoots.h"
#include "presenters/AppUninstallPresenter.h"
#include "presenters/FileCleanPresenter.h"
#include "support/Task.h"

#include "FilesPagesFixture.h"
#include "Patience.h"
#include "QuickItems.h"
#include "TestEnv.h"
#include "text/Format.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "Printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// Opens the real main window for each test, clicks buttons by their object names and checks what
// the presenter, the shared AppModel or the captured confirmation requests show afterwards. A test
// first brings up a page and lets its running scans end, then puts known data in place where the
// outcome depends on it, and only then clicks. Nearly every result arrives later through the event
// loop, so checks wait for a condition with a time limit. The models are shared by the whole
// process, so TearDown() waits for started work and puts their state back before the next test.
class PageButtons : public ::testing::Test {
protected:
    void SetUp() override
    {
        I18nTranslator::install();
        requests.emplace();
        // Colour changes apply at once during the tests. TearDown() sets the blend time back to
        // 250 ms.
        PaletteObject::shared().setBlendMs(0);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = zelvo::test::showMainWindow(*engine);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override
    {
        AppModel& m = AppModel::shared();
        UIState::shared().cancelConfirm();
        m.setLogsOpen(false);
        // What a click started ends before the next test, so nothing of it lands there.
        EXPECT_TRUE(waitUntil([&] { return m.cleaning().wizardStage() == WizardStage::idle || m.cleaning().wizardStage() == WizardStage::summary; },
            zelvo::test::patienceMs(120000)));
        // The wait above also accepts the summary stage, where the wizard is still open, so it is
        // closed here for the next test.
        m.cleaning().closeWizard();
        EXPECT_TRUE(waitUntil([&] { return !m.files().fileScanning() && !m.uninstaller().uninstallScanning(); }, zelvo::test::patienceMs(120000)));
        // The override applies beyond this fixture, so it is lifted here, after the wait for a
        // running file scan to end.
        setFileScanRootsOverride(std::nullopt);
        m.files().setFileTabDuplicates(false);
        m.navigate(Ui::Route::dashboard);
        dropToasts();
        // Tears down the QML scene while the request capture is still in place. The window pointer
        // must not be used after this.
        engine.reset();
        PaletteObject::shared().setBlendMs(250);
        requests.reset();
    }

    QQuickItem* item(const QString& name) const { return zelvo::test::findItem(window, name); }

    // A toast lies over whatever it covers; the tests click with none on screen.
    static void dropToasts()
    {
        // The ids are collected first, because removing a toast changes the very list the loop
        // would be walking through.
        std::vector<int64_t> ids;
        for (const Toast& toast : AppModel::shared().toasts())
            ids.push_back(toast.id);
        for (const int64_t id : ids)
            AppModel::shared().toastModel()->remove(id);
    }

    static bool toasted(const std::string& text)
    {
        const auto& toasts = AppModel::shared().toasts();
        return std::any_of(toasts.begin(), toasts.end(), [&](const Toast& t) { return t.text == text; });
    }

    // Clicks the middle of the named item once it is shown, enabled and inside the window.
    ::testing::AssertionResult click(const QString& name)
    {
        // Looked up again at each poll, since QML can create or replace the item while the page
        // settles. The last lookup is the one that gets clicked.
        QQuickItem* target = nullptr;
        const bool ready = waitUntil([&] {
            target = item(name);
            if (!target || !target->isVisible() || !target->isEnabled() || target->width() <= 0)
                return false;
            const QRectF box = zelvo::test::sceneRect(target);
            // An item can be visible and enabled and still lie outside the window, for example
            // scrolled away. A click at its centre would then miss it.
            return QRectF(0, 0, window->width(), window->height()).contains(box.center());
        }, zelvo::test::patienceMs(10000));
        if (!ready)
            return ::testing::AssertionFailure() << name.toStdString() << " is not on screen to be clicked";
        // Removed just before the click, so a toast found afterwards was raised by the click or
        // later, not left from an earlier step.
        dropToasts();
        const QPointF centre = zelvo::test::sceneRect(target).center();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return ::testing::AssertionSuccess();
    }

    // The page's own presenter, once the page is on screen.
    template <class P>
    P* openPage(Ui::Route route, const QString& pageName)
    {
        AppModel::shared().navigate(route);
        // An ASSERT macro returns without a value and so cannot be used in a function that returns
        // a pointer. A missing page or a presenter of another type gives null instead, which
        // callers have to check.
        EXPECT_TRUE(waitUntil([&] { return item(pageName) != nullptr; }, zelvo::test::patienceMs(5000)));
        QQuickItem* page = item(pageName);
        return page ? qobject_cast<P*>(page->property("presenterObject").value<QObject*>()) : nullptr;
    }

    // Declared before the engine, so that even without TearDown() the capture would be destroyed
    // after the window.
    std::optional<zelvo::test::CapturedRequests> requests;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(PageButtons, FilePageMovesTheChosenFilesScansAndSwitchesTabs)
{
    zelvo::test::TempDir roots;
    zelvo::test::writeText(roots / "Documents/note.txt", "a few bytes");
    // Set before the page opens, so that a scan started by its first showing reads this small
    // folder and not the user's files.
    setFileScanRootsOverride(std::vector<std::string>{roots.path().string()});
    auto* presenter = openPage<FileCleanPresenter>(Ui::Route::files, QStringLiteral("page-FileCleanView"));
    ASSERT_TRUE(presenter);
    // The made-up list goes in only after a running scan has ended, otherwise that scan's result
    // could replace it.
    ASSERT_TRUE(waitUntil([&] { return !presenter->scanning(); }, zelvo::test::patienceMs(60000)));
    presenter->setDuplicatesTab(false);
    const std::string home = QDir::homePath().toStdString();
    presenter->presentLarge(std::make_shared<const std::vector<FoundFile>>(std::vector<FoundFile>{
        test::foundFile(home + "/Downloads/disk.iso", 5'000'000'000, FileKind::installer),
        test::foundFile(home + "/Movies/film.mov", 3'000'000'000, FileKind::video)}));
    // Rows count from 0, so this picks the film of 3,000,000,000 bytes and leaves the disk image
    // of 5,000,000,000 unchosen.
    presenter->toggleLarge(1);
    ASSERT_TRUE(presenter->moveEnabled());

    // The move button asks to move the chosen file to the Trash, and nothing else happens.
    ASSERT_TRUE(click(QStringLiteral("moveToTrashButton")));
    ASSERT_TRUE(waitUntil([&] { return !requests->asked.empty(); }, zelvo::test::patienceMs(5000)))
        << "the move button asked nothing";
    ASSERT_EQ(requests->asked.size(), 1u);
    // It counts the chosen file, not the other one.
    const QString message = requests->asked[0].message;
    EXPECT_TRUE(message.contains(QString::fromStdString(Format::bytes(3'000'000'000, 2)))) << message.toStdString();
    // 8,000,000,000 is the sum of both files, and would appear if the message counted the whole
    // list instead of the choice.
    EXPECT_FALSE(message.contains(QString::fromStdString(Format::bytes(8'000'000'000, 2)))) << message.toStdString();
    EXPECT_FALSE(presenter->scanning());

    // The scan button scans the large files of the roots.
    QSignalSpy scanning(&AppModel::shared().files(), &FilesModel::fileScanningChanged);
    ASSERT_TRUE(click(QStringLiteral("fileScanButton")));
    ASSERT_TRUE(waitUntil([&] { return scanning.count() >= 2 && !presenter->scanning(); }, zelvo::test::patienceMs(60000)))
        << "the scan button started no scan";
    // An empty list also shows that the scan replaced the two made-up files, since the folder
    // holds only a short text note.
    EXPECT_EQ(presenter->largeFiles()->count(), 0) << "the roots hold no large file";

    ASSERT_TRUE(click(QStringLiteral("duplicatesTab")));
    EXPECT_TRUE(waitUntil([&] { return presenter->duplicatesTab(); }, zelvo::test::patienceMs(5000)));
    ASSERT_TRUE(click(QStringLiteral("largeFilesTab")));
    EXPECT_TRUE(waitUntil([&] { return !presenter->duplicatesTab(); }, zelvo::test::patienceMs(5000)));
    // Still the single request from the move button.
    EXPECT_EQ(requests->asked.size(), 1u) << "the scan or a tab asked something";
}

TEST_F(PageButtons, UninstallPageAsksToRemoveTheSelectedApplicationRescansAndSwitchesTabs)
{
    auto* presenter = openPage<AppUninstallPresenter>(Ui::Route::uninstall, QStringLiteral("page-AppUninstallView"));
    ASSERT_TRUE(presenter);
    ASSERT_TRUE(waitUntil([&] { return !presenter->scanning() && !presenter->busy(); }, zelvo::test::patienceMs(60000)));
    const std::string home = QDir::homePath().toStdString();
    auto scan = std::make_shared<UninstallScanResult>();
    scan->apps = {test::installedApp("Sketcher", home + "/Applications/Sketcher", std::string("org.example.Sketcher"), 1'000),
        test::installedApp("Keeper", home + "/Applications/Keeper", std::string("org.example.Keeper"), 2'000)};
    // Makes the applications tab current before the data goes in, so that the selection and the
    // uninstall button both belong to it.
    presenter->setTab(AppUninstallPresenter::Tab::Apps);
    presenter->presentScan(scan);
    // Row 0 is Sketcher. Keeper stays unselected, so its name in the question would mean the
    // button acts on more than the selection.
    presenter->toggleApp(0);
    ASSERT_TRUE(presenter->actionEnabled());

    ASSERT_TRUE(click(QStringLiteral("uninstallSelectedButton")));
    ASSERT_TRUE(waitUntil([&] { return !requests->asked.empty(); }, zelvo::test::patienceMs(5000)))
        << "the uninstall button asked nothing";
    EXPECT_TRUE(requests->asked[0].message.contains(QStringLiteral("Sketcher"))) << requests->asked[0].message.toStdString();
    EXPECT_FALSE(requests->asked[0].message.contains(QStringLiteral("Keeper")));

    ASSERT_TRUE(click(QStringLiteral("orphansTab")));
    EXPECT_TRUE(waitUntil([&] { return presenter->tab() == AppUninstallPresenter::Tab::Orphans; }, zelvo::test::patienceMs(5000)));
    ASSERT_TRUE(click(QStringLiteral("appsTab")));
    EXPECT_TRUE(waitUntil([&] { return presenter->tab() == AppUninstallPresenter::Tab::Apps; }, zelvo::test::patienceMs(5000)));

    // As with the file scan, two changes mean one full scan, started and ended.
    QSignalSpy scanning(&AppModel::shared().uninstaller(), &UninstallModel::uninstallScanningChanged);
    ASSERT_TRUE(click(QStringLiteral("rescanAppsButton")));
    EXPECT_TRUE(waitUntil([&] { return scanning.count() >= 2 && !presenter->scanning(); }, zelvo::test::patienceMs(60000)))
        << "the rescan button started no scan";
    EXPECT_EQ(requests->asked.size(), 1u);
}

TEST_F(PageButtons, CleanPageScansDeepStopsInTheWizardAndAsksBeforeCleaning)
{
    AppModel& m = AppModel::shared();
    AppModel::shared().navigate(Ui::Route::clean);
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("page-SystemCleanView")) != nullptr; }, zelvo::test::patienceMs(5000)));
    // The scan the page starts on its first showing ends first.
    ASSERT_TRUE(waitUntil([&] { return m.cleaning().cleanScan().has_value() && m.cleaning().wizardStage() == WizardStage::idle; },
        zelvo::test::patienceMs(120000)));

    // The deep scan opens the wizard on a deep scan; its stop button stops it.
    std::vector<WizardStage> stages;
    // Serves as the context of the connection, which ends when this object is destroyed. It is
    // declared after the vector and so goes first, and the lambda never writes to a vector that is
    // gone.
    QObject listening;
    QObject::connect(&m.cleaning(), &CleanModel::wizardStageChanged, &listening, [&] { stages.push_back(m.cleaning().wizardStage()); });
    ASSERT_TRUE(click(QStringLiteral("deepScanButton")));
    ASSERT_TRUE(waitUntil([&] { return !stages.empty(); }, zelvo::test::patienceMs(5000))) << "the deep scan button started nothing";
    // The first recorded stage is checked, not the current one, because a short scan may already
    // have moved on by now.
    EXPECT_EQ(stages.front(), WizardStage::scanning);
    EXPECT_TRUE(m.cleaning().wizardDeep());
    // The scan can end before this point, and the stop button is then no longer there to click.
    // The test goes on without the stop in that case.
    if (m.cleaning().wizardStage() == WizardStage::scanning) {
        ASSERT_TRUE(click(QStringLiteral("stopButton")));
        // The click removed older toasts, so this message answers this press.
        EXPECT_TRUE(toasted("已请求停止，正在安全收尾…")) << "the stop button did not ask the scan to stop";
    }
    // The wizard has to be closed before the next click, as it lies over the page's own buttons.
    ASSERT_TRUE(waitUntil([&] { return !m.cleaning().wizardOpen(); }, zelvo::test::patienceMs(120000)));

    // The rescan is a quick one.
    stages.clear();
    // The stages were cleared above, so the first entry now comes from this scan, which must not
    // be marked deep.
    ASSERT_TRUE(click(QStringLiteral("rescanButton")));
    ASSERT_TRUE(waitUntil([&] { return !stages.empty(); }, zelvo::test::patienceMs(5000))) << "the rescan button started nothing";
    EXPECT_EQ(stages.front(), WizardStage::scanning);
    EXPECT_FALSE(m.cleaning().wizardDeep());
    ASSERT_TRUE(waitUntil([&] { return !m.cleaning().wizardOpen(); }, zelvo::test::patienceMs(120000)));

    // With something chosen, the clean button asks first; without, it cannot be clicked.
    auto* presenter = item(QStringLiteral("page-SystemCleanView"))->property("presenter").value<QObject*>();
    ASSERT_TRUE(presenter);
    // Whether anything is chosen depends on what the scan found on this machine, so both outcomes
    // are accepted and each has its own check.
    if (presenter->property("cleanEnabled").toBool()) {
        ASSERT_TRUE(click(QStringLiteral("cleanSelectedButton")));
        ASSERT_TRUE(waitUntil([&] { return !requests->asked.empty(); }, zelvo::test::patienceMs(5000)))
            << "the clean button asked nothing";
        EXPECT_EQ(requests->asked[0].title, QStringLiteral("确认清理"));
    } else {
        ASSERT_TRUE(item(QStringLiteral("cleanSelectedButton")));
        // Checked directly, because click() waits for an enabled item and would only run into its
        // time limit.
        EXPECT_FALSE(item(QStringLiteral("cleanSelectedButton"))->isEnabled());
    }
}

TEST_F(PageButtons, DashboardRunsAFullCheckAndOpensTheCleanLog)
{
    AppModel& m = AppModel::shared();
    m.navigate(Ui::Route::dashboard);
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("page-dashboard")) != nullptr; }, zelvo::test::patienceMs(5000)));
    // A scan already under way would add its own stages to the list below and be taken for the
    // button's.
    ASSERT_TRUE(waitUntil([&] { return m.cleaning().wizardStage() == WizardStage::idle; }, zelvo::test::patienceMs(120000)));

    ASSERT_TRUE(click(QStringLiteral("cleanLogButton")));
    EXPECT_TRUE(waitUntil([&] { return m.logsOpen(); }, zelvo::test::patienceMs(5000))) << "the log button opened nothing";
    // The open log would cover the dashboard and catch the next click.
    m.setLogsOpen(false);

    std::vector<WizardStage> stages;
    QObject listening;
    QObject::connect(&m.cleaning(), &CleanModel::wizardStageChanged, &listening, [&] { stages.push_back(m.cleaning().wizardStage()); });
    ASSERT_TRUE(click(QStringLiteral("quickScanButton")));
    ASSERT_TRUE(waitUntil([&] { return !stages.empty(); }, zelvo::test::patienceMs(5000))) << "the quick scan button started nothing";
    EXPECT_EQ(stages.front(), WizardStage::scanning);
    EXPECT_FALSE(m.cleaning().wizardDeep());
    // Unlike the page scans above, this one ends on the summary with the wizard still open.
    // TearDown() accepts that stage and closes the wizard.
    ASSERT_TRUE(waitUntil([&] { return m.cleaning().wizardStage() == WizardStage::summary; }, zelvo::test::patienceMs(120000)));
}
