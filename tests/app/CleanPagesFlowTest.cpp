// The cleaning pages over the real view-model on demo homes: the wizard's stages from a scan to
// its outcome, what the buttons allow meanwhile, what is cleaned with and without asking, the
// views themselves rendered in both themes, and their toolbars in every language.
#include "presenters/CleanupWizardPresenter.h"
#include "presenters/CleanItemRules.h"
#include "Patience.h"
#include "presenters/DashboardPresenter.h"
#include "presenters/SystemCleanPresenter.h"
#include "kit/WindowRequests.h"

#include "capture/CaptureRunner.h"
#include "model/LanguageManager.h"
#include "kit/ThemeManager.h"

#include "ModelTestSupport.h"
#include "shell/QmlSingletons.h"
#include "kit/PaletteObject.h"
#include "QuickItems.h"
#include "ScopedWindowRequests.h"

#include "safety/SafeDelete.h"
#include "text/Format.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <set>

using namespace zelvo;
using namespace zelvo::app;
using namespace zelvo::app::test;
namespace fs = std::filesystem;

namespace {

// What the presenters asked of the window.
struct FlowWindowRecorder {
    // Built before the constructor body replaces the shared handlers. The confirm handler captures
    // this recorder's address, so the recorder must stay where it was built while the handler is
    // installed.
    zelvo::test::ScopedWindowRequests restore;
    std::vector<ConfirmSpec> asked;
    FlowWindowRecorder()
    {
        auto& w = WindowRequests::shared();
        // A question is recorded and not answered. A test confirms by calling onConfirm itself,
        // and leaving it uncalled stands for a cancel.
        w.confirm = [this](ConfirmSpec spec) { asked.push_back(std::move(spec)); };
        // Dismissing leaves the recorded questions alone, so a test that expects a second question
        // clears the list first.
        w.dismissConfirm = [] {};
    }
};

bool exists(const std::string& path)
{
    std::error_code ec;
    // The link itself is looked at, not its target, so a dangling link still counts as there. A
    // failure other than "not found" also counts as there, so an unreadable path cannot pass for a
    // cleaned one.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

class CleanPagesFlow : public ModelFixture {
protected:
    // The delay is a static setting that outlives a test. Resetting it here also covers a test
    // that an assertion ended while the delay was on.
    ~CleanPagesFlow() override { SafeDelete::setCaptureDelayPerItem(0); }

    // Junk in three categories and a document that is no junk.
    void buildHome()
    {
        // The three cache folders hold 28672 bytes together, which makes app-cache the largest
        // category, and the wizard test expects its card first.
        file(".cache/com.example.Notes/data.bin", 16384);
        file(".cache/com.example.Mail/index.db", 8192);
        file(".cache/com.example.Maps/tiles.db", 4096);
        file(".local/state/example/app.log");
        file(".local/share/Trash/files/old.txt");
        file("Documents/report.txt");
    }

    // A scan of the given demo-home folders, one category, each item marked as given.
    CleanScanResult scanOf(const std::vector<std::tuple<std::string, bool, bool>>& items)
    {
        CleanScanResult scan;
        CleanCategory category;
        category.id = "app-cache";
        category.name = CleanEngine::name("app-cache");
        for (const auto& [relative, safe, needsConfirm] : items) {
            CleanItem item;
            // The call is needed for the file it creates. The path it returns is replaced by the
            // folder's in the next line, because the folder is the item to clean.
            item.path = file(relative + "/blob");
            item.path = at(relative);
            // A fixed figure, not measured from the file; the totals below are summed from it.
            item.sizeBytes = 4096;
            item.sizeKnown = true;
            item.count = 1;
            item.safe = safe;
            item.needsConfirm = needsConfirm;
            category.items.push_back(item);
            category.totalBytes += item.sizeBytes;
            ++category.itemCount;
        }
        // The scan's totals are taken from the finished category, so they agree with its items as
        // a real scan's would.
        scan.totalBytes = category.totalBytes;
        scan.totalItems = category.itemCount;
        scan.categories.push_back(category);
        return scan;
    }

    // Works for any presenter that has flowsRunning(). A timeout fails the test but leaves only
    // this helper, so the checks after the call still run.
    template <class Presenter>
    void waitForFlows(const Presenter& presenter)
    {
        ASSERT_TRUE(waitUntil([&] { return !presenter.flowsRunning(); }, zelvo::test::patienceMs(60000))) << "flow did not end";
    }

    // As a member of the fixture it replaces the window's handlers before a test body starts, so a
    // question asked in a test lands in the record.
    FlowWindowRecorder window;
};

} // namespace

TEST_F(CleanPagesFlow, TheWizardMovesFromScanToOutcomeAndTheScanButtonsWaitMeanwhile)
{
    // One model serves the wizard, the strip, the page and the dashboard, so work started through
    // one of them has to show in the others.
    buildHome();
    AppModel& m = makeModel();
    CleanupWizardPresenter wizard;
    wizard.setModel(&m);
    StatusStripPresenter strip;
    strip.setModel(&m);
    SystemCleanPresenter page;
    page.setModel(&m);
    DashboardPresenter dashboard;
    dashboard.setModel(&m);
    // Connected before the scan starts, so the scanning stage is the first entry. The list is
    // compared as a whole at the end.
    std::vector<WizardStage> stages;
    QObject::connect(&wizard, &CleanupWizardPresenter::stageChanged, &wizard,
                     [&] { stages.push_back(wizard.stage()); });

    // Scanning: no second scan and no clean can start from any page.
    auto scan = m.cleaning().scanClean(false);
    // Checked before anything waits: the stage must already have changed when scanClean returns.
    EXPECT_EQ(wizard.stage(), WizardStage::scanning);
    EXPECT_EQ(wizard.title(), "正在查找垃圾文件……");
    EXPECT_TRUE(strip.scanning());
    EXPECT_FALSE(strip.quickScanEnabled());
    EXPECT_TRUE(page.busy());
    EXPECT_FALSE(page.cleanEnabled());
    EXPECT_TRUE(dashboard.busy());
    // These calls go past the disabled buttons straight to the presenters, which must refuse on
    // their own. No running flow afterwards shows that nothing was started.
    strip.quickScan();
    page.runScan(true);
    dashboard.startCleanFromCard();
    EXPECT_FALSE(strip.flowsRunning());
    EXPECT_FALSE(page.flowsRunning());
    EXPECT_FALSE(dashboard.flowsRunning());
    finish(scan);
    ASSERT_TRUE(scan.result());

    // Summary: one card per category, largest first; the strip is free again.
    EXPECT_EQ(wizard.stage(), WizardStage::summary);
    EXPECT_TRUE(strip.quickScanEnabled());
    EXPECT_FALSE(strip.scanning());
    ASSERT_EQ(wizard.cards()->rowCount(), int(scan.result()->categories.size()));
    EXPECT_EQ(wizard.cards()->index(0).data(CleanupWizardPresenter::CardIdRole).toString(), "app-cache");
    EXPECT_TRUE(wizard.cleanNowEnabled());
    // Taken before the clean, as the list of paths to look for on disk afterwards.
    const std::vector<std::string> paths = itemPaths(*scan.result());
    ASSERT_FALSE(paths.empty());

    // Cleaning: the strip's quick scan waits too (the wizard lies over the page meanwhile).
    SafeDelete::setCaptureDelayPerItem(0.02);
    wizard.cleanAll();
    if (!window.asked.empty()) // items that cost a rebuild ask first
        window.asked.back().onConfirm();
    EXPECT_EQ(wizard.stage(), WizardStage::cleaning);
    EXPECT_TRUE(wizard.cleaning());
    EXPECT_FALSE(strip.quickScanEnabled());
    EXPECT_FALSE(strip.scanning()) << "the spinner belongs to scans only";
    EXPECT_TRUE(page.busy());
    waitForFlows(wizard);

    // Done: every item gone, the document kept, the outcome in the tone of a full success.
    EXPECT_EQ(wizard.stage(), WizardStage::done);
    // The tone, the empty failure line and the missing files are checked separately, since a
    // success could be shown while files are still there.
    EXPECT_EQ(wizard.tone(), OrbTone::ok);
    EXPECT_EQ(wizard.doneTitleText(), "清理完成");
    EXPECT_EQ(wizard.failedLineText().size(), 0);
    for (const std::string& path : paths)
        EXPECT_FALSE(exists(path)) << path;
    EXPECT_TRUE(exists(at("Documents/report.txt")));
    ASSERT_EQ(m.toasts().size(), 1u);
    // Only the start is compared, because the amount freed follows it.
    EXPECT_TRUE(m.toasts().front().text.starts_with("清理完成，释放 "));
    EXPECT_TRUE(strip.quickScanEnabled());
    // A stage that was skipped, repeated or announced out of order makes the lists differ.
    EXPECT_EQ(stages, (std::vector<WizardStage>{WizardStage::scanning, WizardStage::summary, WizardStage::cleaning,
                                                WizardStage::done}));

    // "完成" leaves the wizard for the dashboard.
    m.navigate(Route::clean);
    wizard.finish();
    EXPECT_FALSE(m.cleaning().wizardOpen());
    EXPECT_EQ(m.route(), Route::dashboard);
}

TEST_F(CleanPagesFlow, TheWizardCleansWithoutAskingOnlyItemsTheScanMarkedSafe)
{
    // The first item of each scan is marked safe and costs no rebuild. The second one varies, so a
    // single item decides whether the whole clean has to ask.
    struct Case {
        const char* what;
        bool secondSafe;
        bool secondNeedsConfirm;
        bool perCategory;
        bool asks;
        // Left empty where no question is expected, and then not looked at.
        const char* warning; // a part of the confirmation's message
    };
    const Case cases[] = {
        {"every item safe, nothing to rebuild", true, false, false, false, ""},
        {"the same through a category's button", true, false, true, false, ""},
        {"an item the scan did not mark safe", false, false, false, true, "即将永久删除"},
        {"the same through a category's button", false, false, true, true, "即将永久删除"},
        {"an item that costs a rebuild", true, true, false, true, "重新下载或重新构建"},
    };
    AppModel& m = makeModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round makes its folders anew, since the round before has deleted them.
        const CleanScanResult scan =
            scanOf({{".cache/com.example.A", true, false}, {".cache/com.example.B", c.secondSafe, c.secondNeedsConfirm}});
        const std::vector<std::string> paths = itemPaths(scan);
        // The record lasts for the whole test, so a question from the round before would otherwise
        // be counted again.
        window.asked.clear();
        // Opening the wizard on a given scan leads straight to the summary, so the marks on the
        // items are exactly those of the table and not the scanner's judgement.
        m.cleaning().openWizard(scan);
        CleanupWizardPresenter wizard;
        wizard.setModel(&m);
        ASSERT_EQ(wizard.stage(), WizardStage::summary);
        if (c.perCategory)
            wizard.cleanCategory(QStringLiteral("app-cache"));
        else
            wizard.cleanAll();

        if (c.asks) {
            ASSERT_EQ(window.asked.size(), 1u);
            // This refers to an element of the record, so the record must not be cleared or added
            // to while the reference is in use.
            const ConfirmSpec& spec = window.asked.front();
            EXPECT_EQ(spec.title, "确认清理");
            EXPECT_EQ(spec.confirmText, "全部清理");
            EXPECT_TRUE(spec.danger);
            EXPECT_TRUE(spec.message.contains(QString::fromUtf8(c.warning))) << spec.message.toStdString();
            EXPECT_EQ(wizard.stage(), WizardStage::summary) << "nothing runs before the confirmation";
            EXPECT_FALSE(wizard.flowsRunning());
            // The stage alone would not prove it, so the folders themselves are checked before the
            // answer is given.
            for (const std::string& path : paths)
                EXPECT_TRUE(exists(path)) << path;
            spec.onConfirm();
        } else {
            EXPECT_TRUE(window.asked.empty());
        }
        waitForFlows(wizard);
        EXPECT_EQ(wizard.stage(), WizardStage::done);
        ASSERT_TRUE(m.cleaning().wizardResult());
        // The figure counts items, here two folders, and not the files inside them.
        EXPECT_EQ(m.cleaning().wizardResult()->removedCount, 2);
        EXPECT_EQ(m.cleaning().wizardResult()->failedCount, 0);
        for (const std::string& path : paths)
            EXPECT_FALSE(exists(path)) << path;
        // The wizard's state belongs to the shared model, so it is closed before the next round
        // opens it with another scan.
        wizard.close();
    }
}

// The one-click clean empties the Trash with the rest: it asks first, naming the Trash and how many
// of its entries go for good, and a cancel leaves every one of them there.
TEST_F(CleanPagesFlow, TheOneClickCleanAsksBeforeItDeletesTheTrashForGood)
{
    buildHome();
    // A second entry beside old.txt, so the expected number in the question is 2.
    file(".local/share/Trash/files/photo.jpg", 4096);
    AppModel& m = makeModel();
    auto scan = m.cleaning().scanClean(false);
    finish(scan);
    ASSERT_EQ(m.cleaning().wizardStage(), WizardStage::summary);
    const std::string photo = at(".local/share/Trash/files/photo.jpg");
    // Makes sure the scan offers both entries; the question's number would mean little otherwise.
    ASSERT_EQ(trashEntryCount(m.cleaning().wizardScan(), {photo, at(".local/share/Trash/files/old.txt")}), 2)
        << "both Trash entries are offered";

    CleanupWizardPresenter wizard;
    wizard.setModel(&m);
    wizard.cleanAll();
    ASSERT_EQ(window.asked.size(), 1u);
    EXPECT_TRUE(window.asked.front().message.contains(QString::fromUtf8("废纸篓中的 <b>2</b> 项将被永久删除")))
        << window.asked.front().message.toStdString();
    EXPECT_TRUE(window.asked.front().danger);
    EXPECT_EQ(wizard.stage(), WizardStage::summary) << "nothing runs before the confirmation";
    // Dropping the question without calling onConfirm plays the cancel. The photo must still be
    // there, and the next cleanAll has to ask afresh.
    window.asked.clear();
    EXPECT_TRUE(exists(photo));

    wizard.cleanAll();
    ASSERT_EQ(window.asked.size(), 1u);
    // The same question is confirmed this time, so the confirmation alone separates the two
    // outcomes.
    window.asked.front().onConfirm();
    waitForFlows(wizard);
    EXPECT_EQ(wizard.stage(), WizardStage::done);
    EXPECT_FALSE(exists(photo));
    EXPECT_TRUE(exists(at("Documents/report.txt")));
}

TEST_F(CleanPagesFlow, ThePageCleansExactlyWhatItsConfirmationCounted)
{
    buildHome();
    AppModel& m = makeModel();
    // The scan runs before the page's presenter exists, so the page has to pick up a result it did
    // not ask for.
    auto first = m.cleaning().scanClean(false);
    finish(first);
    m.cleaning().closeWizard();

    // Shown over a scan made elsewhere: everything is chosen.
    SystemCleanPresenter page;
    page.setModel(&m);
    page.start();
    waitForFlows(page);
    // Chosen items are counted against a given scan, so the same selection can give another number
    // once the scan changes.
    const size_t chosenFirst = page.selection().chosenCount(m.cleaning().cleanScan());
    ASSERT_EQ(chosenFirst, itemPaths(*m.cleaning().cleanScan()).size());

    // A newer scan no longer lists one of the chosen folders; the page keeps its selection.
    fs::remove_all(at(".cache/com.example.Maps"));
    auto second = m.cleaning().scanClean(false);
    finish(second);
    m.cleaning().closeWizard();
    const std::vector<std::string> listed = itemPaths(*m.cleaning().cleanScan());
    ASSERT_EQ(listed.size(), chosenFirst - 1);
    // Every listed item is still chosen, and only the listed ones count.
    EXPECT_EQ(page.selectAllState(), Kit::CheckState::on);
    // The selection may still hold the removed folder's path. Counting it would give one more than
    // is listed.
    EXPECT_EQ(page.selection().chosenCount(m.cleaning().cleanScan()), listed.size());

    page.confirmClean();
    ASSERT_EQ(window.asked.size(), 1u);
    // The bold tags are part of the pattern, so the number cannot match some other figure in the
    // message, such as a size.
    const QString count = QStringLiteral("<b>%1</b>").arg(listed.size());
    EXPECT_TRUE(window.asked.front().message.contains(count)) << window.asked.front().message.toStdString();
    window.asked.front().onConfirm();
    waitForFlows(page);

    // The clean received exactly the listed paths: nothing failed, nothing else was sent.
    ASSERT_TRUE(m.cleaning().cleanResult());
    // The number removed must be the number the question gave, or the user would have agreed to
    // something else.
    EXPECT_EQ(m.cleaning().cleanResult()->removedCount, int(listed.size()));
    EXPECT_EQ(m.cleaning().cleanResult()->failedCount, 0);
    for (const std::string& path : listed)
        EXPECT_FALSE(exists(path)) << path;
    // With the cleaned items gone nothing is left chosen, while the result stays on the page.
    EXPECT_EQ(page.selectAllState(), Kit::CheckState::off);
    EXPECT_TRUE(page.hasResult());
}

// ---- the views, rendered ----

namespace {

// The folder screenshots go to: ZELVO_SCREENSHOT_DIR when set (to look at them), else a folder
// removed with the test.
class ShotFolder {
public:
    ShotFolder()
    {
        const QByteArray given = qgetenv("ZELVO_SCREENSHOT_DIR");
        // A variable that is set but empty counts as not set.
        if (!given.isEmpty()) {
            m_path = QString::fromLocal8Bit(given);
            QDir().mkpath(m_path);
        } else {
            // The temporary folder is made only in this branch, so a folder given from outside is
            // never owned by this object and never removed by it.
            m_temp.emplace();
            m_path = QString::fromStdString(m_temp->path().string());
        }
    }
    QString path() const { return m_path; }

private:
    std::optional<zelvo::test::TempDir> m_temp;
    QString m_path;
};

// One view in a window the size the main window gives it, over the window's own background.
class ViewWindow {
public:
    ViewWindow(QQmlEngine& engine, const QString& view, int width, int height)
    {
        QQmlComponent component(&engine);
        // The view is passed as QML text, so a test can wrap it in a scroll page or a hidden item.
        // It is filled in last, which keeps any percent marker inside it from being replaced.
        const QString source = QStringLiteral(
            "import QtQuick\nimport Zelvo\nWindow {\n width: %1\n height: %2\n color: P.isDark ? \"#0b0b12\" : \"#f4f3f8\"\n"
            " AppBackground { anchors.fill: parent }\n %3\n}\n")
                                   .arg(width)
                                   .arg(height)
                                   .arg(view);
        // The URL places the made-up document in the application's QML folder, where relative
        // names and the types lying beside it resolve.
        component.setData(source.toUtf8(), QUrl(QStringLiteral("qrc:/Zelvo/qml/ViewWindowTest.qml")));
        // A component with errors creates nothing, and a root that is not a window casts to null.
        // Either way the pointer is empty.
        m_window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!m_window) {
            // A constructor cannot use the fatal assertions, so the failure is recorded here and
            // callers assert window() before going on.
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        m_window->show();
        // Pictures and clicks need a window that is on screen, so construction waits until it is
        // exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    QQuickWindow* window() const { return m_window.get(); }

    // The item of that name while it shows.
    QQuickItem* find(const QString& name) const
    {
        // Visibility includes that of the parents, so an item inside a hidden stage is reported as
        // missing. This is how the tests tell which stage is showing.
        QQuickItem* item = zelvo::test::findItem(m_window.get(), name);
        return item && item->isVisible() ? item : nullptr;
    }

    // Writes the window as "<name>-<theme>.png"; returns whether a picture with content was written.
    bool shoot(const QString& folder, const QString& name) const
    {
        if (!m_window)
            return false;
        // Transitions and fades settle; a page that keeps moving (a spinner) is taken as it is.
        QImage image;
        // The result of waiting is not checked: a view that never settles still leaves its last
        // picture in the image, and an empty image fails below.
        zelvo::test::waitForSettledPicture(m_window.get(), zelvo::test::patienceMs(3000), &image);
        const QString theme = ThemeManager::shared().isDark() ? QStringLiteral("dark") : QStringLiteral("light");
        return !image.isNull() && image.save(folder + u'/' + name + u'-' + theme + QStringLiteral(".png"));
    }

private:
    // The window must go before the engine that made it, so a ViewWindow is declared after its
    // ViewScope.
    std::unique_ptr<QQuickWindow> m_window;
};

// An engine whose views and presenters show the test's model; the theme back afterwards.
struct ViewScope {
    // Read when the scope is built, before a test changes the theme.
    ThemeMode before = ThemeManager::shared().mode();
    QQmlEngine engine;
    explicit ViewScope(AppModel& model)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Done before any view is created, so views made with this engine find the test's model
        // from the start.
        showModelIn(engine, model);
    }
    ~ViewScope()
    {
        // The destructor also runs when an assertion leaves the test early, so the theme does not
        // carry over into the next test.
        ThemeManager::shared().setMode(before);
        ThemeManager::shared().apply();
    }
};

} // namespace

// The wizard's own buttons clicked in its view over the demo home: clean now cleans what the scan
// offered, done closes the wizard.
TEST_F(CleanPagesFlow, ANewScanKeepsTheCardsOfCategoriesItFindsAgainAndOnlyTheirFiguresChange)
{
    // The first scan fills the page's card model and a second one updates it. The model's signals
    // tell an update in place from a rebuild, which would end in the same rows.
    buildHome();
    AppModel& m = makeModel();
    SystemCleanPresenter page;
    // The page is connected before the first scan and follows it without being started.
    page.setModel(&m);
    auto first = m.cleaning().scanClean(false);
    finish(first);
    m.cleaning().closeWizard();
    QAbstractItemModel* cards = page.categories();
    auto shownIds = [&] {
        std::vector<std::string> ids;
        for (int row = 0; row < cards->rowCount(); ++row)
            ids.push_back(cards->index(row, 0).data(SystemCleanPresenter::CategoryIdRole).toString().toStdString());
        return ids;
    };
    auto scanIds = [&] {
        std::vector<std::string> ids;
        for (const CleanCategory& category : m.cleaning().cleanScan()->categories)
            ids.push_back(category.id);
        return ids;
    };
    const std::vector<std::string> before = shownIds();
    ASSERT_EQ(before, scanIds());
    // Three categories leave one to grow, one to vanish and one more beside them.
    ASSERT_GE(before.size(), 3u);

    // More in the application caches, the trash emptied: one card changes, one goes.
    file(".cache/com.example.Notes/more.bin", 65536);
    // Its only file gone, the Trash category is no longer found by the next scan.
    fs::remove_all(at(".local/share/Trash/files/old.txt"));
    // The tester follows the model's signals during the update and aborts the run on an
    // inconsistent one, such as rows changing without notice.
    QAbstractItemModelTester tester(cards, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The spies are attached after the first scan, so the filling of the empty model is not
    // counted.
    QSignalSpy resets(cards, &QAbstractItemModel::modelReset);
    QSignalSpy removed(cards, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(cards, &QAbstractItemModel::dataChanged);
    auto second = m.cleaning().scanClean(false);
    finish(second);
    m.cleaning().closeWizard();

    const std::vector<std::string> after = scanIds();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(shownIds(), after);
    // Counts signals, not rows: each vanished card must be removed by a signal of its own. With
    // one category gone, that is one signal.
    EXPECT_EQ(removed.count(), static_cast<int>(before.size() - after.size()));
    ASSERT_GE(changed.count(), 1);
    const auto cache = std::find(after.begin(), after.end(), std::string("app-cache"));
    ASSERT_NE(cache, after.end());
    // The cards follow the scan's order, as checked above, so the position in the scan is also the
    // row.
    const int cacheRow = static_cast<int>(cache - after.begin());
    EXPECT_EQ(cards->index(cacheRow, 0).data(SystemCleanPresenter::TotalTextRole).toString().toStdString(),
              Format::bytes(m.cleaning().cleanScan()->categories[static_cast<size_t>(cacheRow)].totalBytes, 2));
    // The items of a card that stays are the new scan's.
    auto* items = qobject_cast<QAbstractItemModel*>(cards->index(cacheRow, 0).data(SystemCleanPresenter::ItemsRole).value<QObject*>());
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->rowCount(), static_cast<int>(m.cleaning().cleanScan()->categories[static_cast<size_t>(cacheRow)].items.size()));
}

TEST_F(CleanPagesFlow, TheWizardsCleanAndDoneButtonsCleanTheDemoHomeAndClose)
{
    buildHome();
    AppModel& m = makeModel();
    ViewScope scope(m);
    auto scan = m.cleaning().scanClean(false);
    finish(scan);
    ASSERT_EQ(m.cleaning().wizardStage(), WizardStage::summary);
    ASSERT_TRUE(m.cleaning().cleanScan() && m.cleaning().cleanScan()->totalItems > 0);
    // Copied before the clean, so that the later check does not depend on what the model keeps
    // afterwards.
    const std::vector<std::string> offered = itemPaths(*m.cleaning().cleanScan());

    ViewWindow view(scope.engine, QStringLiteral("CleanupWizard { anchors.fill: parent }"), 1220, 788);
    ASSERT_TRUE(view.window());
    const auto click = [&](const QString& name) {
        QQuickItem* button = nullptr;
        const bool shown = waitUntil([&] {
            // Looked up again on each try, since the button may not exist yet or may belong to a
            // stage that is still hidden. It must also be enabled and at rest, or the click could
            // land where it no longer is.
            button = view.find(name);
            return button && button->isEnabled() && zelvo::test::atRest(button);
        }, zelvo::test::patienceMs(10000));
        // The click goes to a point in the window and not to the item, so anything lying over the
        // button would take it, as it would for a user.
        if (shown)
            QTest::mouseClick(view.window(), Qt::LeftButton, {}, zelvo::test::sceneRect(button).center().toPoint());
        return shown;
    };

    ASSERT_TRUE(click(QStringLiteral("cleanNowButton"))) << "the summary's clean button is not there to click";
    // Items that cost a rebuild ask first.
    if (!window.asked.empty())
        window.asked.back().onConfirm();
    // The view has its own presenter, so progress is read from the model they share.
    ASSERT_TRUE(waitUntil([&] { return m.cleaning().wizardStage() == WizardStage::done; }, zelvo::test::patienceMs(60000)))
        << "the clean button cleaned nothing";
    for (const std::string& path : offered)
        EXPECT_FALSE(exists(path)) << path;
    EXPECT_TRUE(exists(at("Documents/report.txt")));

    ASSERT_TRUE(click(QStringLiteral("doneButton"))) << "the done button is not there to click";
    EXPECT_TRUE(waitUntil([&] { return !m.cleaning().wizardOpen(); }, zelvo::test::patienceMs(5000))) << "the done button left the wizard open";
}

TEST_F(CleanPagesFlow, TheViewsRenderEveryStageInBothThemes)
{
    ShotFolder shots;
    // Forty folders of rising size, from 2048 bytes for the first to 22016 for the last, give the
    // lists enough rows to scroll and the slowed clean enough items to be caught under way.
    for (int i = 0; i < 40; ++i)
        file(".cache/com.example.app" + std::to_string(i) + "/blob", 2048 + 512 * i);
    file(".local/state/example/app.log", 30000);
    file(".local/share/Trash/files/old.txt", 70000);
    file(".cache/com.example.Notes/data.bin", 16384);
    AppModel& m = makeModel();
    ViewScope scope(m);

    for (const ThemeMode theme : {ThemeMode::dark, ThemeMode::light}) {
        SCOPED_TRACE(theme == ThemeMode::dark ? "dark" : "light");
        // Setting the mode is followed by apply(), and isDark() is asserted before any picture is
        // taken, because the picture's name is made from it.
        ThemeManager::shared().setMode(theme);
        ThemeManager::shared().apply();
        ASSERT_EQ(ThemeManager::shared().isDark(), theme == ThemeMode::dark);
        // The palette's colour transition has reached the new theme.
        ASSERT_TRUE(waitUntil([] { return PaletteObject::shared().shown() == PaletteObject::shared().target(); },
            zelvo::test::patienceMs(10000)));
        SafeDelete::setCaptureDelayPerItem(0);
        // The page views at the end of a round delete nothing, so the second round normally still
        // finds the folders of the first. They are made again only when missing.
        if (!exists(at(".cache/com.example.app0")))
            for (int i = 0; i < 40; ++i)
                file(".cache/com.example.app" + std::to_string(i) + "/blob", 2048 + 512 * i);

        // The wizard, scanning: photographed from the scan's own progress reports.
        ViewWindow wizard(scope.engine, QStringLiteral("CleanupWizard { anchors.fill: parent }"), 1220, 788);
        ASSERT_TRUE(wizard.window());
        // Keeps the scan to one picture, as progress is reported many times, and shows afterwards
        // whether one was taken at all.
        bool scanningShot = false;
        auto onScan = QObject::connect(&m.cleaning(), &CleanModel::scanProgressChanged, wizard.window(), [&] {
            if (!scanningShot && m.cleaning().wizardStage() == WizardStage::scanning && m.cleaning().scanProgress() &&
                m.cleaning().scanProgress()->percent >= 20) {
                scanningShot = true;
                // Grabbed at once inside the handler. Waiting for a settled picture here would let
                // the scan run on past the stage to be shown.
                const QImage image = wizard.window()->grabWindow();
                const QString name = ThemeManager::shared().isDark() ? QStringLiteral("dark") : QStringLiteral("light");
                EXPECT_TRUE(image.save(shots.path() + QStringLiteral("/wizard-1-scanning-") + name + QStringLiteral(".png")));
            }
        });
        auto scan = m.cleaning().scanClean(false);
        finish(scan);
        // The handler refers to locals of this round and is not wanted for the rescan further
        // down.
        QObject::disconnect(onScan);
        EXPECT_TRUE(scanningShot);

        // Summary.
        ASSERT_TRUE(waitUntil([&] { return wizard.find(QStringLiteral("summaryStage")) != nullptr; }, zelvo::test::patienceMs(3000)));
        EXPECT_TRUE(wizard.shoot(shots.path(), QStringLiteral("wizard-2-summary")));

        // Cleaning, slowed so it is caught half-way, then the outcome.
        SafeDelete::setCaptureDelayPerItem(0.03);
        // Started on the model itself, past the wizard's button and the question it may ask.
        auto clean = m.cleaning().clean(std::nullopt);
        EXPECT_EQ(m.cleaning().wizardStage(), WizardStage::cleaning);
        // Twelve processed items prove the clean is well under way, while most of the forty
        // folders are still to come.
        ASSERT_TRUE(waitUntil([&] { return m.cleaning().cleanProgress() && m.cleaning().cleanProgress()->processedItems >= 12; }, zelvo::test::patienceMs(30000)));
        EXPECT_TRUE(wizard.find(QStringLiteral("progressStage")) != nullptr);
        EXPECT_TRUE(wizard.shoot(shots.path(), QStringLiteral("wizard-3-cleaning")));
        // The picture is taken, so the clean is now run to its end before the delay is lifted.
        finish(clean);
        SafeDelete::setCaptureDelayPerItem(0);
        ASSERT_TRUE(waitUntil([&] { return wizard.find(QStringLiteral("doneStage")) != nullptr; }, zelvo::test::patienceMs(3000)));
        EXPECT_TRUE(wizard.shoot(shots.path(), QStringLiteral("wizard-4-done")));
        m.cleaning().closeWizard();

        // A fresh scan for the pages.
        for (int i = 0; i < 40; ++i)
            file(".cache/com.example.app" + std::to_string(i) + "/blob", 2048 + 512 * i);
        // The clean above deleted these too; without them the pages would lack the log and Trash
        // categories.
        file(".local/state/example/app.log", 30000);
        file(".local/share/Trash/files/old.txt", 70000);
        auto rescan = m.cleaning().scanClean(false);
        finish(rescan);
        m.cleaning().closeWizard();

        {
            ViewWindow dashboard(scope.engine, QStringLiteral("DashboardView { anchors.fill: parent }"), 1108, 788);
            ASSERT_TRUE(dashboard.window());
            QQuickItem* quickScan = dashboard.find(QStringLiteral("quickScanButton"));
            ASSERT_TRUE(quickScan);
            EXPECT_TRUE(quickScan->isEnabled());
            // These two results arrive on their own after the view is shown, so the picture waits
            // for them and does not catch a half-filled dashboard.
            EXPECT_TRUE(waitUntil([&] { return m.health().hardware().has_value() && m.uninstaller().hasUninstallScan(); }, zelvo::test::patienceMs(30000)));
            EXPECT_TRUE(dashboard.shoot(shots.path(), QStringLiteral("main-dashboard")));
        }
        {
            ViewWindow page(scope.engine, QStringLiteral("PageScroll { anchors.fill: parent; SystemCleanView {} }"), 1108, 788);
            ASSERT_TRUE(page.window());
            // The permissions are loaded separately from the scan and may arrive after the page is
            // shown.
            ASSERT_TRUE(waitUntil([&] { return m.health().hasPermissions(); }, zelvo::test::patienceMs(10000)));
            QQuickItem* clean = page.find(QStringLiteral("cleanSelectedButton"));
            ASSERT_TRUE(clean);
            EXPECT_TRUE(waitUntil([&] { return clean->isEnabled(); }, zelvo::test::patienceMs(3000))) << "everything of the scan starts chosen";
            EXPECT_TRUE(page.shoot(shots.path(), QStringLiteral("main-clean")));

            // A card opened and the page scrolled to its end: rows, selection bar and result card.
            QQuickItem* view = page.find(QStringLiteral("page-SystemCleanView"));
            ASSERT_TRUE(view);
            // The presenter belongs to the view and is reached through its QML property; a
            // property of another type would give null.
            auto* presenter = view->property("presenter").value<SystemCleanPresenter*>();
            ASSERT_TRUE(presenter);
            presenter->expandCategory(QStringLiteral("app-cache"));
            // Opening the card takes a moment to lengthen the page, so scrolling is tried until
            // there is something to scroll.
            EXPECT_TRUE(waitUntil([&] { return scrollOverflowingFlickable(page.window()); }, zelvo::test::patienceMs(5000)));
            EXPECT_TRUE(page.shoot(shots.path(), QStringLiteral("main-clean-end")));
        }
        // The windows of this round are gone before the next one's.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace {

// Where an item lies in its window.
QRectF windowRect(const QQuickItem* item)
{
    // Mapping to the scene takes in the position of all parents, so rectangles of items nested at
    // different depths can be compared.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

TEST_F(CleanPagesFlow, AWizardWaitingHiddenOnItsSummaryHasItsCardsMadeBeforeItShows)
{
    // The cards are counted without waiting for a frame or showing the view, so they must exist as
    // soon as the scan is finished.
    buildHome();
    AppModel& m = makeModel();
    ViewScope scope(m);
    // Hidden as a wizard built ahead is while it waits.
    ViewWindow view(scope.engine, QStringLiteral("Item { anchors.fill: parent; visible: false; CleanupWizard { anchors.fill: parent } }"), 1220, 788);
    ASSERT_TRUE(view.window());
    auto cards = [&] {
        int count = 0;
        // Walks the tree of child items whether they are visible or not. The window's find() would
        // return null for all of them, as their parent is hidden.
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (item->objectName().startsWith(QStringLiteral("summaryCard-")))
                ++count;
            for (QQuickItem* child : item->childItems())
                visit(child);
        };
        visit(view.window()->contentItem());
        return count;
    };
    EXPECT_EQ(cards(), 0);

    auto scan = m.cleaning().scanClean(false);
    finish(scan);
    ASSERT_EQ(m.cleaning().wizardStage(), WizardStage::summary);
    ASSERT_TRUE(m.cleaning().wizardScan());
    const auto categories = static_cast<int>(m.cleaning().wizardScan()->categories.size());
    // With a single category the count would say little about one card being made per category.
    ASSERT_GE(categories, 2);
    EXPECT_EQ(cards(), categories);

    // A closed wizard keeps none.
    m.cleaning().closeWizard();
    // Removed cards may still await their delete event, and until it is delivered the walk would
    // count them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(cards(), 0);
}

TEST_F(CleanPagesFlow, TheToolbarButtonsStayInsideTheirCardsInEveryLanguage)
{
    file(".cache/com.example.Notes/data.bin", 16384);
    file(".local/state/example/app.log", 30000);
    file(".local/share/Trash/files/old.txt", 70000);
    AppModel& m = makeModel();
    ViewScope scope(m);
    // The language is shared by the whole process, so it is put back even when an assertion ends
    // the loops early.
    zelvo::test::DefaultLanguageOnExit restore;
    // One scan serves all rounds, since changing the language does not change what was found.
    auto scan = m.cleaning().scanClean(false);
    finish(scan);
    m.cleaning().closeWizard();

    // The page widths of the main window at its usual and at its smallest size.
    for (const int width : {1108, 908}) {
        for (const AppLanguage language : concreteAppLanguages()) {
            SCOPED_TRACE(std::string(toString(language)) + " at " + std::to_string(width));
            // Set before the windows are built, so that the views are laid out in this language
            // from the beginning.
            LanguageManager::shared().set(language, true);
            {
                // A new window for each language and width; the braces close it before the
                // dashboard's is opened.
                ViewWindow page(scope.engine, QStringLiteral("PageScroll { anchors.fill: parent; SystemCleanView {} }"), width, 788);
                ASSERT_TRUE(page.window());
                ASSERT_TRUE(waitUntil([&] { return m.health().hasPermissions(); }, zelvo::test::patienceMs(10000)));
                QQuickItem* view = page.find(QStringLiteral("page-SystemCleanView"));
                ASSERT_TRUE(view);
                // Positions are measured once the page stands still. Only the view's own region
                // has to settle, so movement elsewhere in the window does not hold the test up.
                ASSERT_TRUE(zelvo::test::waitForSettledPicture(page.window(), zelvo::test::patienceMs(10000), nullptr,
                    {zelvo::test::regionOf(view)})) << "the page never settled";
                const QRectF card = windowRect(view);
                for (const char* name : {"rescanButton", "deepScanButton", "cleanSelectedButton"}) {
                    QQuickItem* button = page.find(QString::fromLatin1(name));
                    ASSERT_TRUE(button) << name;
                    const QRectF rect = windowRect(button);
                    // Both ends are checked, because a row that is too wide can also push its
                    // first button out on the left.
                    EXPECT_GE(rect.left(), card.left()) << name;
                    // The button has to end at least 16 short of the card's right edge: in a card
                    // ending at 908 it may reach 892.
                    EXPECT_LE(rect.right(), card.right() - 16) << name << " runs past the toolbar's edge";
                }
            }
            {
                ViewWindow dashboard(scope.engine, QStringLiteral("DashboardView { anchors.fill: parent }"), width, 788);
                ASSERT_TRUE(dashboard.window());
                QQuickItem* strip = dashboard.find(QStringLiteral("statusStrip"));
                QQuickItem* quickScan = dashboard.find(QStringLiteral("quickScanButton"));
                ASSERT_TRUE(strip && quickScan);
                ASSERT_TRUE(zelvo::test::waitForSettledPicture(dashboard.window(), zelvo::test::patienceMs(10000), nullptr,
                    {zelvo::test::regionOf(quickScan)})) << "the status strip never settled";
                // The same margin as on the cleaning page, measured against the strip and not
                // against the window.
                EXPECT_LE(windowRect(quickScan).right(), windowRect(strip).right() - 16)
                    << "the quick scan button runs past the status strip";
            }
        }
    }
}
