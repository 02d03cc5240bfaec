// The junk scan and the cleanup wizard through the view-model, against the real junk engine on
// demo homes.
#include "ModelTestSupport.h"
#include "Patience.h"
#include "presenters/CleanupWizardPresenter.h"
#include "presenters/InUseAppsHintPresenter.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>
#include <future>
#include <set>

using namespace zelvo;
using namespace zelvo::app;
using namespace zelvo::app::test;
namespace fs = std::filesystem;

namespace {

// Each test fills a demo home, builds the view-model over it and starts a flow of the CleanModel.
// The state a flow publishes before it returns is checked first, then `finish` lets it run to its
// end, and only then are its result, the published scans and the files on disk compared. The
// helpers here only build homes and record stages, so every test picks the amount of junk it
// needs.
class CleanFlow : public ModelFixture {
protected:
    // Junk in several categories and a document that is no junk.
    void buildHome()
    {
        // The two cache folders differ in size, so the totals tell which of them was removed. The
        // pruning test counts on exactly these two items in "app-cache".
        file(".cache/com.example.Notes/data.bin", 16384);
        file(".cache/com.example.Mail/index.db", 8192);
        file(".local/state/example/app.log");
        file(".system/var/crash/Notes-2026.crash");
        file(".local/share/Trash/files/old.txt");
        file(".cache/go-build/ab/cd");
        // The control file: a scan must not list it and a clean must leave it on disk.
        file("Documents/report.txt");
    }

    // Enough cache folders that a scan or a clean is still running when a stop arrives.
    void buildLargeHome(int folders)
    {
        // One folder is one item of the scan, so `folders` is also the least number of items a
        // scan of this home finds.
        for (int i = 0; i < folders; ++i)
            file(".cache/com.example.app" + std::to_string(i) + "/blob", 512);
    }

    // Records every wizard stage the view-model moved through.
    std::vector<WizardStage> recordStages(AppModel& m)
    {
        // The record is the member `stages`. A test that checks several runs clears it between
        // them, since the handler goes on appending.
        stages.clear();
        // The handler reads the stage at the moment of the signal, so a stage that is passed
        // through only briefly is recorded too.
        QObject::connect(&m.cleaning(), &CleanModel::wizardStageChanged, &m, [this, &m] { stages.push_back(m.cleaning().wizardStage()); });
        return {};
    }

    void expectInsideHome(const std::vector<std::string>& paths)
    {
        // The slash after the home keeps a sibling with the same beginning from passing: with the
        // home "/tmp/h", "/tmp/h2/x" is refused.
        for (const auto& p : paths)
            ASSERT_TRUE(p.starts_with(home + "/")) << p << " is outside the demo home";
    }

    // Filled by the handler that `recordStages` connects. It outlives the call, so the tests can
    // read it after the flow has ended.
    std::vector<WizardStage> stages;
};

// The scan and the clean return tasks of different result types. These two wrappers drop the
// result, so one Task<> variable can hold either run. The model is held by reference and must
// outlive the task.
Task<> scanOf(CleanModel& cleaning) { co_await cleaning.scanClean(false); }
// The targets are taken by value, so the coroutine keeps its own list while it is suspended and
// the caller's list stays usable.
Task<> cleanOf(CleanModel& cleaning, std::vector<std::string> targets) { co_await cleaning.clean(std::move(targets)); }

} // namespace

// Both depths run on one model, one after the other, and must take the same way through the
// wizard. Only the depth flag and the source of the result differ.
TEST_F(CleanFlow, QuickAndDeepScanOpenTheWizardAndEndOnItsSummary)
{
    buildHome();
    AppModel& m = makeModel();
    recordStages(m);
    for (const bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "deep" : "quick");
        stages.clear();
        std::vector<ScanProgress> published;
        // Connected before the scan starts, so the seeded progress is caught as well. The handler
        // writes to this pass's `published`, which is why it is disconnected before the pass ends.
        auto connection = QObject::connect(&m.cleaning(), &CleanModel::scanProgressChanged, &m, [&] {
            if (m.cleaning().scanProgress())
                published.push_back(*m.cleaning().scanProgress());
        });
        m.files().setFileTabDuplicates(false);
        auto task = m.cleaning().scanClean(deep);

        // The first step runs at once: the wizard opens on a seeded progress.
        EXPECT_TRUE(m.cleaning().wizardOpen());
        EXPECT_EQ(m.cleaning().wizardStage(), WizardStage::scanning);
        EXPECT_EQ(m.cleaning().wizardDeep(), deep);
        ASSERT_TRUE(m.cleaning().scanProgress());
        EXPECT_EQ(m.cleaning().scanProgress()->phase, "准备扫描");
        EXPECT_EQ(m.cleaning().scanProgress()->percent, 0);
        // The seed already carries its category rows in a fixed order, before the engine has
        // reported anything.
        ASSERT_EQ(m.cleaning().scanProgress()->categories.size(), 3u);
        EXPECT_EQ(m.cleaning().scanProgress()->categories[0].id, "app-cache");
        EXPECT_EQ(m.cleaning().scanProgress()->categories[1].id, "system-log");
        EXPECT_EQ(m.cleaning().scanProgress()->categories[2].id, "trash");
        EXPECT_EQ(m.cleaning().scanProgress()->categories[0].name, CleanEngine::name("app-cache"));
        EXPECT_EQ(m.cleaning().wizardError(), "");
        EXPECT_FALSE(m.cleaning().hasCleanResult());

        finish(task);
        QObject::disconnect(connection);
        // The result is optional and is dereferenced next, so an empty one has to end the test
        // here.
        ASSERT_TRUE(task.result());
        const CleanScanResult& result = *task.result();
        EXPECT_FALSE(result.cancelled);
        // The whole list is compared, so a stage published twice or a detour through idle fails as
        // well.
        EXPECT_EQ(stages, (std::vector<WizardStage>{WizardStage::scanning, WizardStage::summary}));
        ASSERT_TRUE(m.cleaning().hasCleanScan());
        EXPECT_EQ(*m.cleaning().cleanScan(), result);
        // The page and the wizard each hold a scan. They are equal right after a scan and part
        // once the page's scan is pruned.
        EXPECT_EQ(*m.cleaning().wizardScan(), result);
        EXPECT_EQ(m.cleaning().lastScanAt(), result.scannedAt);
        EXPECT_EQ(result.source, deep ? CleanScanSource::deep : CleanScanSource::builtin);

        const auto paths = itemPaths(result);
        expectInsideHome(paths);
        // An item is the cache folder, not the file in it: data.bin was written, and its folder
        // com.example.Notes is what the scan lists.
        EXPECT_NE(std::find(paths.begin(), paths.end(), at(".cache/com.example.Notes")), paths.end());
        EXPECT_EQ(std::find(paths.begin(), paths.end(), at("Documents/report.txt")), paths.end());
        // The seed is the first value, so a second one must have come from the engine.
        ASSERT_GE(published.size(), 2u) << "the engine's own reports reached the wizard";
        EXPECT_EQ(published.back(), *m.cleaning().scanProgress()) << "the last value published while scanning stays";
        // A wizard that is still scanning refuses to close, and the next pass would then start
        // from the wrong stage. The expectations above do not end the test, so the loop is left
        // here.
        if (m.cleaning().wizardStage() != WizardStage::summary)
            break;
        // The next pass has to open the wizard by itself. Whatever stage this close records is
        // dropped by the clear at the top of the loop.
        m.cleaning().closeWizard();
    }
}

TEST_F(CleanFlow, CleanRunsInTheWizardWithProgressAndPrunesTheScan)
{
    buildHome();
    AppModel& m = makeModel();
    auto scan = m.cleaning().scanClean(false);
    finish(scan);
    ASSERT_TRUE(scan.result());
    // A copy, because the clean prunes the scan the model holds and the checks at the end need the
    // state from before.
    const CleanScanResult before = *m.cleaning().cleanScan();
    expectInsideHome(itemPaths(before));
    // The wizard is closed first, so the clean below has to open it again without help.
    m.cleaning().closeWizard();
    EXPECT_FALSE(m.cleaning().wizardOpen());
    EXPECT_EQ(m.cleaning().wizardStage(), WizardStage::idle);
    EXPECT_FALSE(m.cleaning().scanProgress());
    ASSERT_TRUE(m.cleaning().wizardScan()) << "the wizard keeps its last scan";

    // Clean the whole app-cache category: a confirmed clean on the page reopens the wizard.
    const auto appCache = std::find_if(before.categories.begin(), before.categories.end(),
                                       [](const CleanCategory& c) { return c.id == "app-cache"; });
    ASSERT_NE(appCache, before.categories.end());
    std::vector<std::string> targets;
    for (const auto& item : appCache->items)
        targets.push_back(item.path);
    // With two targets or more, the counts below cannot be right by treating the category as a
    // single item.
    ASSERT_GE(targets.size(), 2u);

    recordStages(m);
    std::vector<CleanProgress> published;
    QObject::connect(&m.cleaning(), &CleanModel::cleanProgressChanged, &m, [&] {
        if (m.cleaning().cleanProgress())
            published.push_back(*m.cleaning().cleanProgress());
    });
    // Created after the scan, so its count belongs to the clean alone.
    QSignalSpy settingsChanged(&m, &AppModel::settingsChanged);
    auto clean = m.cleaning().clean(targets);
    EXPECT_TRUE(m.cleaning().wizardOpen());
    EXPECT_EQ(m.cleaning().wizardStage(), WizardStage::cleaning);
    ASSERT_TRUE(m.cleaning().cleanProgress());
    EXPECT_EQ(m.cleaning().cleanProgress()->phase, "准备清理");
    ASSERT_FALSE(targets.empty());
    // The seeded progress names the first target before the engine has touched it, and so carries
    // no verdict on it yet.
    EXPECT_EQ(m.cleaning().cleanProgress()->detail, targets.front());
    EXPECT_EQ(m.cleaning().cleanProgress()->detailOk, std::nullopt);
    EXPECT_EQ(m.cleaning().cleanProgress()->categoryId, "app-cache");
    EXPECT_EQ(m.cleaning().cleanProgress()->categoryName, "应用缓存");
    EXPECT_EQ(m.cleaning().cleanProgress()->totalItems, static_cast<int64_t>(targets.size()));
    // All the targets lie in one category, yet the seeded progress has the three rows a scan's
    // seed has too.
    EXPECT_EQ(m.cleaning().cleanProgress()->categories.size(), 3u);

    finish(clean);
    ASSERT_TRUE(clean.result());
    const CleanExecuteResult& result = *clean.result();
    EXPECT_EQ(stages, (std::vector<WizardStage>{WizardStage::cleaning, WizardStage::done}));
    EXPECT_EQ(result.removedCount, static_cast<int64_t>(targets.size()));
    EXPECT_EQ(result.failedCount, 0);
    EXPECT_EQ(*m.cleaning().cleanResult(), result);
    EXPECT_EQ(*m.cleaning().wizardResult(), result);
    for (const auto& p : targets)
        EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::exists(at("Documents/report.txt")));
    // The seed and the closing report make two values, so a third shows that the engine also
    // reported in between.
    ASSERT_GE(published.size(), 3u);
    EXPECT_EQ(published.back().phase, "清理完成");
    EXPECT_EQ(published.back().percent, 100);
    EXPECT_EQ(settingsChanged.count(), 1) << "the engine's stamp is republished";
    ASSERT_TRUE(m.settings().lastDeepScanAt);
    // The view-model's copy of the settings must match the store after the engine has written its
    // stamp there.
    EXPECT_EQ(m.settings(), settings->current());
    ASSERT_EQ(log->list().size(), 1u) << "the engine's clean-log entry";
    EXPECT_EQ(log->list()[0].id, result.logId);

    // The scan keeps its categories, the cleaned one emptied; the wizard's scan is left alone.
    const CleanScanResult& after = *m.cleaning().cleanScan();
    // The loop below compares the two lists by index, so their lengths must agree first.
    ASSERT_EQ(after.categories.size(), before.categories.size());
    int64_t total = 0;
    int64_t items = 0;
    for (size_t i = 0; i < after.categories.size(); ++i) {
        const CleanCategory& c = after.categories[i];
        EXPECT_EQ(c.id, before.categories[i].id);
        if (c.id == "app-cache") {
            EXPECT_TRUE(c.items.empty());
            EXPECT_EQ(c.totalBytes, 0);
            EXPECT_EQ(c.itemCount, 0);
        } else {
            // Compared whole: a category without a removed item must not change in any field.
            EXPECT_EQ(c, before.categories[i]);
        }
        total += c.totalBytes;
        items += c.itemCount;
    }
    // The totals must equal the sums over the categories that are left, so a clean that prunes
    // items without recounting fails here.
    EXPECT_EQ(after.totalBytes, total);
    EXPECT_EQ(after.totalItems, items);
    // Pruning is no new scan: the time and the warnings of the old one stay.
    EXPECT_EQ(after.scannedAt, before.scannedAt);
    EXPECT_EQ(after.warnings, before.warnings);
    EXPECT_EQ(*m.cleaning().wizardScan(), before);

    m.cleaning().closeWizard();
    EXPECT_FALSE(m.cleaning().wizardResult());
    EXPECT_FALSE(m.cleaning().cleanProgress());
    ASSERT_TRUE(m.cleaning().cleanResult()) << "the page's result card stays";
}

TEST_F(CleanFlow, PruningKeepsEveryCategoryAndRecountsOnlyTheChangedOnes)
{
    buildHome();
    AppModel& m = makeModel();
    // Without a scan the call does nothing, and it must not leave an empty scan behind that the
    // page would take for a result.
    m.cleaning().pruneCleanScan({at(".local/state/example/app.log")});
    EXPECT_FALSE(m.cleaning().hasCleanScan()) << "nothing to prune";

    auto scan = m.cleaning().scanClean(false);
    finish(scan);
    const CleanScanResult before = *m.cleaning().cleanScan();
    // Returns a copy, so a category taken from here stays as it was after the model's scan
    // changes. The id must be present, as the search result is dereferenced unchecked.
    const auto category = [](const CleanScanResult& r, const std::string& id) {
        return *std::find_if(r.categories.begin(), r.categories.end(), [&](const CleanCategory& c) { return c.id == id; });
    };
    const CleanCategory caches = category(before, "app-cache");
    // Two items are needed for the two steps below: the first removal leaves one item, the second
    // empties the category.
    ASSERT_EQ(caches.items.size(), 2u);
    const CleanCategory logs = category(before, "system-log");
    ASSERT_FALSE(logs.items.empty());

    // Created after the scan, so it counts only what pruning publishes.
    QSignalSpy changed(&m.cleaning(), &CleanModel::cleanScanChanged);
    m.cleaning().pruneCleanScan({});
    EXPECT_EQ(changed.count(), 0) << "an empty removal republishes nothing";

    // One item of a category: that category is recounted from what is left.
    m.cleaning().pruneCleanScan({caches.items[0].path, "/not/in/the/scan"});
    EXPECT_EQ(changed.count(), 1);
    CleanScanResult after = *m.cleaning().cleanScan();
    EXPECT_EQ(category(after, "app-cache").items, std::vector<CleanItem>{caches.items[1]});
    EXPECT_EQ(category(after, "app-cache").totalBytes, caches.items[1].sizeBytes);
    EXPECT_EQ(category(after, "app-cache").itemCount, 1);
    EXPECT_EQ(category(after, "system-log"), logs) << "untouched categories keep their totals";
    EXPECT_EQ(after.totalBytes, before.totalBytes - caches.items[0].sizeBytes);
    EXPECT_EQ(after.totalItems, before.totalItems - 1);

    // The rest of it: the category stays, empty.
    m.cleaning().pruneCleanScan({caches.items[1].path});
    // `after` is a copy of the earlier state, so it has to be read again after each pruning.
    after = *m.cleaning().cleanScan();
    EXPECT_EQ(after.categories.size(), before.categories.size());
    EXPECT_TRUE(category(after, "app-cache").items.empty());
    EXPECT_EQ(category(after, "app-cache").totalBytes, 0);
    EXPECT_EQ(category(after, "app-cache").itemCount, 0);
    // Both removals together take off exactly what the category held at first, so neither step
    // counted an item twice.
    EXPECT_EQ(after.totalBytes, before.totalBytes - caches.totalBytes);
    int64_t sum = 0;
    for (const auto& c : after.categories)
        sum += c.totalBytes;
    EXPECT_EQ(after.totalBytes, sum);
    EXPECT_EQ(after.scannedAt, before.scannedAt);
    // The count of locked entries is no sum over the items that are left, so pruning leaves it
    // alone.
    EXPECT_EQ(after.lockedCount, before.lockedCount);
    EXPECT_EQ(after.warnings, before.warnings);
    EXPECT_EQ(*m.cleaning().wizardScan(), before) << "the wizard's scan is not pruned";
}

TEST_F(CleanFlow, StopDuringTheScanEndsOnTheSummaryOfWhatWasFound)
{
    buildLargeHome(3000);
    AppModel& m = makeModel();
    recordStages(m);
    // Stop as soon as the engine's first own report arrives: its task is registered by then.
    bool stopped = false;
    // The seeded phase is skipped, as nothing runs in the engine at that point. `stopped` lets the
    // handler act once, although reports keep coming until the engine ends.
    QObject::connect(&m.cleaning(), &CleanModel::scanProgressChanged, &m, [&] {
        if (!stopped && m.cleaning().scanProgress() && m.cleaning().scanProgress()->phase != "准备扫描") {
            stopped = true;
            m.cleaning().closeWizard(); // refused while scanning
            m.cleaning().cancelWizard();
        }
    });
    auto task = m.cleaning().scanClean(false);
    finish(task);
    // If the scan had ended before a report arrived, nothing would have been stopped and the
    // checks below would not be about a stop.
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(task.result());
    EXPECT_TRUE(task.result()->cancelled);
    // The refused close left no trace: there is no idle between the two stages.
    EXPECT_EQ(stages, (std::vector<WizardStage>{WizardStage::scanning, WizardStage::summary}));
    EXPECT_TRUE(m.cleaning().wizardOpen());
    EXPECT_TRUE(m.cleaning().cleanScan()->cancelled) << "a stopped scan is a result like any other";
    EXPECT_EQ(*m.cleaning().wizardScan(), *task.result());

    // In the summary the stop button does nothing.
    m.cleaning().cancelWizard();
    EXPECT_EQ(m.cleaning().wizardStage(), WizardStage::summary);
}

TEST_F(CleanFlow, StopDuringTheCleanKeepsWhatWasNotReached)
{
    buildLargeHome(3000);
    AppModel& m = makeModel();
    auto scan = m.cleaning().scanClean(false);
    finish(scan);
    // A copy of all paths from before the clean, needed afterwards to tell removed items from kept
    // ones.
    const auto paths = itemPaths(*m.cleaning().cleanScan());
    expectInsideHome(paths);
    ASSERT_GE(paths.size(), 3000u);

    recordStages(m);
    bool stopped = false;
    QObject::connect(&m.cleaning(), &CleanModel::cleanProgressChanged, &m, [&] {
        // Waiting for the first processed item lets the clean remove something before it is
        // stopped, which the lower bound below needs.
        if (!stopped && m.cleaning().cleanProgress() && m.cleaning().cleanProgress()->processedItems > 0) {
            stopped = true;
            m.cleaning().closeWizard(); // refused while cleaning
            m.cleaning().cancelWizard();
        }
    });
    auto clean = m.cleaning().clean(); // the wizard's default: every item of its scan
    finish(clean);
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(clean.result());
    const CleanExecuteResult& result = *clean.result();
    EXPECT_TRUE(result.cancelled);
    // Strictly between none and all: the stop came after the clean had begun and before it was
    // through.
    EXPECT_GT(result.removedCount, 0);
    EXPECT_LT(result.removedCount, static_cast<int64_t>(paths.size()));
    EXPECT_EQ(stages, (std::vector<WizardStage>{WizardStage::cleaning, WizardStage::done}));
    // The page's scan is pruned by what was really removed, not by what was asked for. With 3000
    // items and 120 removed, 2880 must be left.
    EXPECT_EQ(m.cleaning().cleanScan()->totalItems, static_cast<int64_t>(paths.size()) - result.removedCount)
        << "only what was removed left the scan";
    const auto leftPaths = itemPaths(*m.cleaning().cleanScan());
    const std::set<std::string> left(leftPaths.begin(), leftPaths.end());
    // The disk and the pruned scan must agree path by path: an item is still on disk exactly when
    // the scan still lists it.
    for (const auto& p : paths)
        EXPECT_EQ(fs::exists(p), left.contains(p)) << p;

    m.cleaning().cancelWizard(); // nothing to stop in the done stage
    EXPECT_EQ(m.cleaning().wizardStage(), WizardStage::done);
    m.cleaning().closeWizard();
    EXPECT_EQ(m.cleaning().wizardStage(), WizardStage::idle);
}

TEST_F(CleanFlow, ANewScanOwnsTheWizardAndTheOneItStoppedIsDropped)
{
    buildLargeHome(1500);
    AppModel& m = makeModel();
    recordStages(m);
    auto first = m.cleaning().scanClean(false);
    // Start the second once the first is inside the engine, so the engine stops the first.
    ASSERT_TRUE(waitUntil([&] { return m.cleaning().scanProgress() && m.cleaning().scanProgress()->phase != "准备扫描"; }, zelvo::test::patienceMs(30000)));
    // Starting a scan while another runs is allowed. The engine stops the first one, and the
    // wizard belongs to the second from here on.
    auto second = m.cleaning().scanClean(true);
    std::vector<bool> deepWhileScanning;
    // Despite its name the list holds whether the stage was scanning at each report, not how deep
    // the scan was. One false entry would mean that the end of the first scan had moved the wizard
    // on.
    QObject::connect(&m.cleaning(), &CleanModel::scanProgressChanged, &m, [&] { deepWhileScanning.push_back(m.cleaning().wizardStage() == WizardStage::scanning); });
    // Every scan the page and the wizard were shown on the way, not only the last one: the stopped
    // scan's result must never be published, even for a moment.
    std::vector<std::optional<CleanScanResult>> pageScans, wizardScans;
    // The value is copied at each signal, since a later result would otherwise hide a wrong one
    // shown before it.
    QObject::connect(&m.cleaning(), &CleanModel::cleanScanChanged, &m, [&] { pageScans.push_back(m.cleaning().cleanScan()); });
    QObject::connect(&m.cleaning(), &CleanModel::wizardScanChanged, &m, [&] { wizardScans.push_back(m.cleaning().wizardScan()); });
    finish(first);
    // The second scan may already have ended while the first was awaited. Then the summary is the
    // right stage and there is nothing to check here.
    if (!second.isDone()) {
        EXPECT_EQ(m.cleaning().wizardStage(), WizardStage::scanning) << "the stopped scan's result does not end the running one";
    }
    finish(second);
    ASSERT_TRUE(first.result() && second.result());
    EXPECT_TRUE(first.result()->cancelled);
    EXPECT_FALSE(second.result()->cancelled);
    // The second start adds no stage, as the wizard was scanning already. One summary at the end
    // shows that only one of the two scans closed the stage.
    EXPECT_EQ(stages, (std::vector<WizardStage>{WizardStage::scanning, WizardStage::summary}));
    EXPECT_EQ(*m.cleaning().cleanScan(), *second.result());
    EXPECT_EQ(*m.cleaning().wizardScan(), *second.result());
    EXPECT_TRUE(m.cleaning().wizardDeep());
    EXPECT_TRUE(std::all_of(deepWhileScanning.begin(), deepWhileScanning.end(), [](bool b) { return b; }));
    // Without this check an empty list would pass the loop below unnoticed.
    ASSERT_FALSE(pageScans.empty());
    for (const auto& shown : pageScans) {
        ASSERT_TRUE(shown.has_value());
        EXPECT_FALSE(shown->cancelled) << "the stopped scan's result was published to the page";
        EXPECT_EQ(*shown, *second.result());
    }
    ASSERT_FALSE(wizardScans.empty());
    for (const auto& shown : wizardScans)
        EXPECT_EQ(shown, second.result()) << "the wizard showed another scan than the running one";
}

TEST_F(CleanFlow, AHeldRunWaitsAtItsFirstReportUntilReleasedAndOnlyOnce)
{
    buildHome();
    AppModel& m = makeModel();
    CleanModel& c = m.cleaning();
    auto first = c.scanClean(false);
    finish(first);
    // Taken before the runs below, since the clean among them removes these items.
    const auto paths = itemPaths(*c.cleanScan());
    ASSERT_FALSE(paths.empty());

    struct Case {
        const char* name;
        WizardStage running;
        WizardStage after;
        bool dropPromise; // a promise that is gone releases the run as well
    };
    // The order matters: the clean uses the paths of the scan made above, and the last scan runs
    // on the home it has emptied, which still has to report at least once.
    for (const Case& run : {Case{"scan", WizardStage::scanning, WizardStage::summary, false},
                            Case{"clean", WizardStage::cleaning, WizardStage::done, false},
                            Case{"scan, promise gone", WizardStage::scanning, WizardStage::summary, true}}) {
        SCOPED_TRACE(run.name);
        const bool cleaning = run.running == WizardStage::cleaning;
        // Each pass needs a promise of its own, because a promise gives out its future only once.
        // It sits in an optional so that it can be destroyed early: a promise destroyed
        // unfulfilled makes its future ready with an error, which ends the wait.
        auto release = std::make_optional<std::promise<void>>();
        // The hold applies to the next run, so it must be set before the run starts.
        c.holdNextRun(release->get_future().share());
        // The flow publishes its seeded progress before it returns; what comes after is the engine's.
        Task<> task = cleaning ? cleanOf(c, paths) : scanOf(c);
        ASSERT_EQ(c.wizardStage(), run.running);
        int engineReports = 0;
        // Connected after the seed was published, so the count starts with the engine's first
        // report. The bool adds 1 only for the kind of run this pass makes.
        auto onScan = QObject::connect(&c, &CleanModel::scanProgressChanged, &m, [&] { engineReports += !cleaning; });
        auto onClean = QObject::connect(&c, &CleanModel::cleanProgressChanged, &m, [&] { engineReports += cleaning; });
        ASSERT_TRUE(waitUntil([&] { return engineReports >= 1; }, zelvo::test::patienceMs(30000)))
            << "the engine never reported";
        // Held: a quick run over this small home would long be over without the hold.
        EXPECT_FALSE(waitFor(task, 300)) << "the run went on past its first report";
        EXPECT_EQ(c.wizardStage(), run.running);
        // The first report comes before anything is removed, so a held clean must have left every
        // target in place.
        if (cleaning) {
            for (const auto& p : paths)
                EXPECT_TRUE(fs::exists(p)) << p << " went while the clean was held";
        }
        if (run.dropPromise)
            release.reset();
        else
            release->set_value();
        finish(task);
        EXPECT_EQ(c.wizardStage(), run.after);
        // Both handlers refer to variables of this pass and must be gone before it ends.
        QObject::disconnect(onScan);
        QObject::disconnect(onClean);
        // Accepted now that the run is over. Each pass thus starts with the wizard closed.
        c.closeWizard();
    }
    // The clean was only delayed by the hold: after the release it removed every target.
    for (const auto& p : paths)
        EXPECT_FALSE(fs::exists(p)) << p;

    // The hold was for one run: the next one goes through without a release.
    auto free = c.scanClean(false);
    finish(free);
    EXPECT_EQ(c.wizardStage(), WizardStage::summary);
}

TEST_F(CleanFlow, APublishedCleaningStageStaysUntilTheWizardIsReopened)
{
    buildHome();
    AppModel& m = makeModel();
    CleanModel& c = m.cleaning();
    auto scan = c.scanClean(false);
    finish(scan);
    const CleanScanResult shown = *c.cleanScan();
    // A clean of nothing leaves an error in the wizard. It is there so that the check further down
    // has something to see cleared.
    auto none = c.clean(std::vector<std::string>{});
    finish(none);
    ASSERT_FALSE(c.wizardError().empty());

    // The numbers fit together: 1300 of 3100 items are 41.9 percent, shown as 42.
    CleanProgress progress;
    progress.phase = "正在清理应用缓存";
    progress.percent = 42;
    progress.processedItems = 1300;
    progress.totalItems = 3100;
    // Publishing only shows a cleaning stage. No clean runs behind it, so nothing will move the
    // wizard on by itself.
    c.publishCleaning(progress);
    EXPECT_TRUE(c.wizardOpen());
    EXPECT_EQ(c.wizardStage(), WizardStage::cleaning);
    ASSERT_TRUE(c.cleanProgress());
    EXPECT_EQ(*c.cleanProgress(), progress);
    EXPECT_EQ(c.wizardError(), "") << "the cleaning stage shows no error of before";
    c.closeWizard(); // refused while cleaning
    EXPECT_EQ(c.wizardStage(), WizardStage::cleaning);

    // Opening the wizard on a scan leaves the cleaning stage that closing could not, and from the
    // summary the close is accepted again.
    c.openWizard(shown);
    EXPECT_EQ(c.wizardStage(), WizardStage::summary);
    c.closeWizard();
    EXPECT_FALSE(c.wizardOpen());
    EXPECT_FALSE(c.cleanProgress());
    EXPECT_EQ(*c.cleanScan(), shown) << "nothing was cleaned";
}

TEST_F(CleanFlow, ACleanNeedsSomethingToClean)
{
    buildHome();
    AppModel& m = makeModel();
    // Connected before the first attempt: a refused clean must not move the stage even for a
    // moment.
    QSignalSpy stageSpy(&m.cleaning(), &CleanModel::wizardStageChanged);

    // No targets, no wizard targets, no wizard scan.
    auto none = m.cleaning().clean();
    finish(none);
    EXPECT_EQ(none.result(), std::nullopt);
    EXPECT_EQ(m.cleaning().wizardError(), "没有选中任何可清理的项目");
    EXPECT_EQ(stageSpy.count(), 0);

    // An explicit empty list does not fall back to the wizard's defaults.
    auto scan = m.cleaning().scanClean(false);
    finish(scan);
    EXPECT_EQ(m.cleaning().wizardError(), "") << "a scan clears the error";
    // An empty list and no list are different calls: no list means the wizard's own choice, an
    // empty one means nothing at all. Otherwise this call would clean the whole scan.
    auto empty = m.cleaning().clean(std::vector<std::string>{});
    finish(empty);
    EXPECT_EQ(empty.result(), std::nullopt);
    EXPECT_EQ(m.cleaning().wizardError(), "没有选中任何可清理的项目");
    EXPECT_EQ(m.cleaning().wizardStage(), WizardStage::summary);

    // A wizard scan whose categories hold no items.
    CleanScanResult hollow;
    // The category exists but holds no items, so the default choice of every item comes out empty
    // and is refused like an empty list.
    hollow.categories = {CleanCategory{"app-cache", "应用缓存", "", {}, 0, 0}};
    m.cleaning().openWizard(hollow);
    EXPECT_EQ(m.cleaning().wizardError(), "");
    auto nothing = m.cleaning().clean();
    finish(nothing);
    EXPECT_EQ(nothing.result(), std::nullopt);
    EXPECT_EQ(m.cleaning().wizardError(), "没有选中任何可清理的项目");
    // None of the refused calls may have touched the disk.
    EXPECT_TRUE(fs::exists(at(".cache/com.example.Notes")));
}

TEST_F(CleanFlow, TheSummaryCleansItsTargetsOrEveryItemOfItsScan)
{
    const std::string a = file(".cache/com.example.A/x");
    const std::string b = file(".cache/com.example.B/x");
    const std::string c = file(".cache/com.example.C/x");
    AppModel& m = makeModel();
    // The items are folders, while `file` gives the path of the file in them: for
    // ".cache/com.example.A/x" the item is ".cache/com.example.A".
    const auto folder = [](const std::string& p) { return fs::path(p).parent_path().string(); };

    // Items marked unsafe are cleaned too when the summary cleans everything it shows.
    CleanScanResult scan;
    scan.categories = {CleanCategory{"app-cache", "应用缓存", "",
                                     {{folder(a), 4096, true, 1, false, false}, {folder(b), 4096, true, 1, true, true}}, 8192, 2}};
    // The target is not in the scan at all, so its removal shows that given targets take the place
    // of the scan's items rather than filter them.
    m.cleaning().openWizard(scan, std::vector<std::string>{folder(c)});
    EXPECT_EQ(m.cleaning().wizardStage(), WizardStage::summary);
    EXPECT_EQ(*m.cleaning().wizardTargets(), std::vector<std::string>{folder(c)});
    auto targeted = m.cleaning().clean();
    finish(targeted);
    ASSERT_TRUE(targeted.result());
    EXPECT_EQ(targeted.result()->removed, std::vector<std::string>{folder(c)});
    EXPECT_TRUE(fs::exists(a));

    // Closing drops the targets. If they stayed, the next clean would go for the third folder
    // again instead of the scan's two.
    m.cleaning().closeWizard();
    EXPECT_FALSE(m.cleaning().wizardTargets());
    m.cleaning().openWizard(scan);
    auto all = m.cleaning().clean();
    finish(all);
    ASSERT_TRUE(all.result());
    // The removed paths come in the order in which the scan lists them.
    EXPECT_EQ(all.result()->removed, (std::vector<std::string>{folder(a), folder(b)}));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
}

TEST_F(CleanFlow, RunningCacheOwnersAreTheRegularApplicationsStillRunning)
{
    AppModel& m = makeModel();
    // Without a scan there are no owners to look for.
    EXPECT_TRUE(m.cleaning().runningCacheOwners(std::nullopt).empty());

    // Notes' desktop entry names it in the interface language; Plain has no entry.
    const fs::path entries = fs::path(home) / ".local/share/applications";
    fs::create_directories(entries);
    zelvo::test::writeText(entries / "com.example.notes.desktop",
        "[Desktop Entry]\nType=Application\nName=Notes\nName[zh_CN]=笔记\nExec=notes\n");
    // Two processes with one id must become one owner that carries both, as the check on `apps`
    // expects.
    running->add(101, "com.example.notes");
    running->add(102, "com.example.notes");
    // Still in the list but already ended, so it must not count as running.
    running->add(103, "com.example.gone")->app.terminated = true;
    running->add(104, "com.zelvo.riredarede");
    running->add(105, "org.gnome.Nautilus");
    running->add(106, "com.example.plain");

    CleanScanResult scan;
    // Of the eight owners two remain. One has ended, others have no process in the list, and the
    // application itself and the file manager are left out although they run.
    scan.inUseOwners = {{"org.gnome.Nautilus", 1}, {"com.example.notes", 300}, {"com.zelvo.riredarede", 2},
                        {"com.example.gone", 3}, {"com.example.absent", 4}, {"org.gnome.Shell", 5},
                        {"org.kde.plasmashell", 6}, {"com.example.plain", 7}};
    const auto owners = m.cleaning().runningCacheOwners(scan);
    ASSERT_EQ(owners.size(), 2u);
    EXPECT_EQ(owners[0].bundleId, "com.example.notes");
    EXPECT_EQ(owners[0].name, "笔记");
    EXPECT_EQ(owners[0].bytes, 300);
    EXPECT_EQ(owners[0].apps.size(), 2u);
    EXPECT_EQ(owners[1].name, "com.example.plain") << "its id when no entry names it";
    EXPECT_EQ(owners[1].bytes, 7);
}

// The hint over a scan looks at the running processes on the worker pool and shows what it found
// on the main thread; the look for a scan that a newer one replaced is dropped.
TEST_F(CleanFlow, TheInUseHintLooksOffTheMainThreadAndKeepsOnlyTheNewestScan)
{
    AppModel& m = makeModel();
    running->add(301, "com.example.notes");
    running->add(302, "com.example.mail");
    CleanupWizardPresenter wizard;
    wizard.setModel(&m);
    InUseAppsHintPresenter& hint = *wizard.inUseHint();
    std::vector<QThread*> threads;
    // A direct connection runs the handler in the thread that emits. With a queued one it would
    // run in the hint's own thread, and the thread check below could not fail.
    QObject::connect(&hint, &InUseAppsHintPresenter::changed, &hint, [&] { threads.push_back(QThread::currentThread()); },
                     Qt::DirectConnection);

    CleanScanResult notes;
    notes.inUseOwners = {{"com.example.notes", 300}};
    CleanScanResult mail;
    mail.inUseOwners = {{"com.example.mail", 400}};
    m.cleaning().openWizard(notes);
    EXPECT_FALSE(hint.visible()) << "the processes were listed on the main thread";
    // No events are handled between the two openings, so the answer for the first scan can only
    // arrive once the second has replaced it.
    m.cleaning().openWizard(mail);
    ASSERT_TRUE(waitUntil([&] { return hint.visible(); }, zelvo::test::patienceMs(30000)));
    // Every look has ended and its answer is handled: only the newest scan's owner is shown.
    workerPool().waitForDone();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(hint.owners().size(), 1u);
    EXPECT_EQ(hint.owners()[0].bundleId, "com.example.mail");
    EXPECT_EQ(hint.owners()[0].bytes, 400);
    ASSERT_FALSE(threads.empty());
    for (QThread* thread : threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());

    // A scan that nothing holds hides the hint at once.
    m.cleaning().openWizard(CleanScanResult{});
    EXPECT_FALSE(hint.visible());
}

TEST_F(CleanFlow, QuitOwnersAsksPolitelyAndNamesTheOnesStillRunning)
{
    AppModel& m = makeModel();
    fs::create_directories(fs::path(home) / ".local/share/applications");
    zelvo::test::writeText(fs::path(home) / ".local/share/applications/com.example.stubborn.desktop",
        "[Desktop Entry]\nType=Application\nName=Stubborn\nExec=stubborn\n");
    auto polite = running->add(201, "com.example.polite");
    auto stubborn = running->add(202, "com.example.stubborn");
    // This process ignores the polite request, so it is the one still running when the wait is
    // over.
    stubborn->diesOnTerm = false;
    // Shares its id with the stubborn one but does end. The owner must still be named, and only
    // once, because one of its processes is left.
    auto quick = running->add(203, "com.example.stubborn");

    CleanScanResult scan;
    scan.inUseOwners = {{"com.example.polite", 1}, {"com.example.stubborn", 2}};
    auto task = m.cleaning().quitOwners(m.cleaning().runningCacheOwners(scan));
    finish(task, 30000);
    // Named by its desktop entry rather than its id, and without the owner whose only process has
    // ended.
    EXPECT_EQ(task.result(), std::vector<std::string>{"Stubborn"});
    // One request for each process: waiting for the stubborn one must not send it again.
    EXPECT_EQ(polite->terms, 1);
    EXPECT_EQ(stubborn->terms, 1);
    EXPECT_EQ(quick->terms, 1);
    EXPECT_EQ(stubborn->kills, 0) << "never forced";
    EXPECT_FALSE(polite->alive);

    auto none = m.cleaning().quitOwners({});
    finish(none);
    EXPECT_TRUE(none.result().empty());
}

// A clean whose clean log and audit log cannot be written cleans all the same and tells the user.
TEST_F(CleanFlow, LogsThatCannotBeWrittenReachTheUserAsToasts)
{
    buildHome();
    AppModel& m = makeModel();
    auto scan = m.cleaning().scanClean(false);
    finish(scan);
    const std::string target = at(".cache/com.example.Notes");
    // The target must be in the scan before the data folder goes, so a failure here points to the
    // scan and not to the logs.
    ASSERT_TRUE(std::ranges::count(itemPaths(*m.cleaning().cleanScan()), target));
    // The data folder (the stores and, in capture mode, the audit log) is gone and cannot be made.
    fs::remove_all(dataDir);
    // A file at the folder's own path keeps the folder from being made again, so both logs fail to
    // write.
    zelvo::test::writeText(dataDir, "a file where the data folder was");
    auto clean = m.cleaning().clean(std::vector<std::string>{target});
    finish(clean);
    ASSERT_TRUE(clean.result());
    EXPECT_EQ(clean.result()->removedCount, 1);
    // One warning for each log. They come with the result and do not turn the removal into a
    // failure.
    EXPECT_EQ(clean.result()->warnings.size(), 2u);
    std::vector<std::string> errors;
    for (const Toast& t : m.toasts())
        if (t.kind == ToastKind::error)
            errors.push_back(t.text);
    // The error toasts must be exactly the warnings, in the same order, so neither a missing one
    // nor an extra error passes.
    EXPECT_EQ(errors, clean.result()->warnings);
}
