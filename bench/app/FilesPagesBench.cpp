// Presenting large results on the file and uninstall pages: 20,000 large files, 5,000 duplicate
// groups, 2,000 applications and 2,000 leftovers. Measures building the lists, selecting all and
// filtering by kind, each with the reads of every derived text a redraw makes, and the real pages
// drawing their first frame offscreen after the lists are built. Goals: lists built in under
// 100 ms; first frame after them in under 200 ms; select all and filter in under 50 ms.
#include "model/AppModel.h"
#include "platform/FileRevealer.h"
#include "presenters/AppUninstallPresenter.h"
#include "presenters/FileCleanPresenter.h"
#include "support/PictureMemory.h"

#include "TestEnv.h"
#include "apps/UninstallEngine.h"
#include "store/LogStore.h"
#include "store/Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// Every measurement repeats this many times. An odd count gives the median one true middle sample:
// with 7 runs, the sorted entry at index 3.
constexpr int kRuns = 7;

// Takes the samples by value, so sorting works on a copy and the caller keeps run order; main
// relies on that when it reads dupFrame.front() after taking dupFrame's median. The list must not
// be empty, because index 0 is read even then. An even count would give the upper of the two
// middle samples.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A time equal to the goal counts as OVER, since the comparison is strict and uses the unrounded
// value: 49.996 prints as 50.00 against a goal of 50 and is still ok. The verdict is only text; it
// does not affect the exit code.
void report(const char* what, double ms, double goal)
{
    std::printf("%-58s %9.2f ms   goal < %3.0f ms  %s\n", what, ms, goal, ms < goal ? "ok" : "OVER");
}

// Covers only what the callable does before it returns. Work it posts to the event loop falls
// outside this time, which is why frames are timed by untilNextFrame instead.
double timeOnce(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Builds entries in memory only, with a unique path each, spread over 97 folders. Sizes fall by
// 1,000 bytes per entry, so the list is already largest first: for 20,000 files it runs from
// 4,000,000,000 down to 3,980,001,000. The subtraction stays positive as long as i is below
// 4,000,000.
std::vector<FoundFile> largeFiles(size_t n)
{
    std::vector<FoundFile> files;
    files.reserve(n);
    const auto kinds = allFileKinds();
    for (size_t i = 0; i < n; ++i) {
        FoundFile f;
        f.path = "/home/someone/Projects/archive-" + std::to_string(i % 97) + "/nested/folder/item-" + std::to_string(i) + ".bin";
        f.sizeBytes = static_cast<int64_t>(4'000'000'000 - i * 1000);
        f.length = f.sizeBytes;
        // Cycling through the kinds gives each an equal share, give or take one file, so filtering
        // by a single kind keeps a predictable fraction of the list.
        f.kind = kinds[i % kinds.size()];
        f.modified = std::chrono::system_clock::now();
        files.push_back(std::move(f));
    }
    return files;
}

// Each group holds three files of the same name and size in different folders, so 5,000 groups
// carry 15,000 rows.
std::vector<DuplicateGroup> duplicateGroups(size_t n)
{
    std::vector<DuplicateGroup> groups;
    groups.reserve(n);
    for (size_t g = 0; g < n; ++g) {
        DuplicateGroup group;
        // The id is the group's own index as text, so group 2,500 has the id "2500" and position
        // and id agree.
        group.id = std::to_string(g);
        for (int c = 0; c < 3; ++c) {
            FoundFile f;
            f.path = "/home/someone/Copies-" + std::to_string(c) + "/group-" + std::to_string(g) + "/Report.pdf";
            f.sizeBytes = 2'097'152;
            f.kind = FileKind::document;
            group.files.push_back(std::move(f));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// Totals are summed while the items are made, so they match the lists exactly. The moduli mix the
// row states: of 2,000 applications, 40 have an unknown size (every 50th) and 286 are idle (every
// 7th), while days since last use cycle from 0 to 399.
UninstallScanResult uninstallScan(size_t apps, size_t orphans)
{
    UninstallScanResult scan;
    for (size_t i = 0; i < apps; ++i) {
        InstalledApp a;
        a.name = "Application " + std::to_string(i);
        a.path = "/Applications/Application " + std::to_string(i) + ".app";
        a.bundleId = "com.example.app" + std::to_string(i);
        a.version = "1." + std::to_string(i % 10);
        a.sizeBytes = 100'000'000 + static_cast<int64_t>(i);
        a.sizeKnown = i % 50 != 0;
        a.lastUsedDays = static_cast<int64_t>(i % 400);
        a.idle = i % 7 == 0;
        scan.totalAppBytes += a.sizeBytes;
        scan.apps.push_back(std::move(a));
    }
    for (size_t i = 0; i < orphans; ++i) {
        OrphanItem o;
        o.bundleId = "com.gone.tool" + std::to_string(i);
        o.name = "tool" + std::to_string(i);
        // Reads bundleId back from the item, so that field has to be filled first.
        o.path = "/home/someone/Library/Caches/" + o.bundleId;
        // Counting from i + 1 keeps the first leftover from being zero bytes; sizes run from 4,096
        // to 8,192,000 for 2,000 items.
        o.sizeBytes = 4096 * static_cast<int64_t>(i + 1);
        scan.orphanBytes += o.sizeBytes;
        scan.orphans.push_back(std::move(o));
    }
    return scan;
}

// What a redraw of the file page reads after a change.
void readFilePage(FileCleanPresenter& p)
{
    (void)p.stateText();
    (void)p.moveText();
    (void)p.moveEnabled();
    (void)p.selectAllState();
    (void)p.chips();
    (void)p.largeNote();
    (void)p.largeBadge();
    (void)p.duplicateNote();
}

// The uninstall page's counterpart to readFilePage. Results are discarded, but calling it inside
// the timed step charges any value computed on read to that step.
void readUninstallPage(AppUninstallPresenter& p)
{
    (void)p.appCount();
    (void)p.appSize();
    (void)p.appSizeExtra();
    (void)p.idleCount();
    (void)p.actionText();
    (void)p.appsHeaderChecked();
    (void)p.orphansHeaderChecked();
    (void)p.selectionSummary();
    (void)p.totals();
}

// The window a page is drawn in, at the main window's content size.
constexpr const char* kPageWindow = R"qml(
import QtQuick
import Zelvo

Window {
    property alias page: loader.item
    property Component pageComponent
    width: 1108
    height: 788
    color: P.bgBottom
    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: pageComponent
    }
}
)qml";

// Milliseconds until the window has drawn its next frame.
double untilNextFrame(QQuickWindow& window)
{
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    // The loop is both receiver and local object, so the connection ends with this call and a
    // later frame cannot reach a dead loop.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    // Keeps the benchmark from hanging if no frame arrives. A timeout is not flagged separately;
    // it shows up as a result of about 10,000 ms.
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    // Requests a frame even when nothing in the scene has changed; otherwise the loop could wait
    // until the timeout.
    window.update();
    loop.exec();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Both times are in milliseconds. They stay 0 when drawPage gives up early, which it also reports
// on stderr.
struct PageFrame {
    double build = 0;
    double frame = 0;
};

// Builds the page's lists through its own presenter, then waits for the window's next frame.
template <class P>
PageFrame drawPage(QQmlEngine& engine, const char* view, const std::function<void(P&)>& present)
{
    // Declared before the window so that it is destroyed after it: the window's Loader holds a
    // plain pointer to this component.
    QQmlComponent pageComponent(&engine);
    // Wraps the view name in a tiny QML document, for example "import Zelvo" followed by
    // "FileCleanView {}". The URL names no real file; it serves as the base address and appears in
    // error messages.
    pageComponent.setData(QByteArray("import Zelvo\n") + view + " {}\n", QUrl(QStringLiteral("qrc:/bench-page.qml")));
    QQmlComponent windowComponent(&engine);
    windowComponent.setData(kPageWindow, QUrl(QStringLiteral("qrc:/bench-window.qml")));
    // The component is passed as an initial property so it is already set when the Loader's
    // binding is first evaluated.
    std::unique_ptr<QObject> root(windowComponent.createWithInitialProperties(
        {{QStringLiteral("pageComponent"), QVariant::fromValue(&pageComponent)}}));
    // Null both when creation failed and when the root is not a window, so one check covers both.
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    PageFrame result;
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(windowComponent.errorString() + pageComponent.errorString()));
        return result;
    }
    window->show();
    // This frame's time is thrown away. It absorbs showing the window and drawing the empty page,
    // leaving the later frame to measure the presented lists.
    untilNextFrame(*window);
    auto* page = window->property("page").value<QQuickItem*>();
    // The page exposes its presenter as a plain QObject, so the cast also checks that P matches
    // the view. A missing page or property ends in null as well.
    P* presenter = page ? qobject_cast<P*>(page->property("presenterObject").value<QObject*>()) : nullptr;
    if (!presenter) {
        std::fprintf(stderr, "no presenter in %s\n", view);
        return result;
    }
    // No event loop runs during this step, so building the lists and drawing them are timed apart.
    result.build = timeOnce([&] { present(*presenter); });
    result.frame = untilNextFrame(*window);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // As the application starts.
    keepPictureMemory();
    // The platform plugin is chosen while QApplication is constructed, so this must come first.
    // Likewise, the graphics API has to be set before the first Quick window exists.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Redirects standard locations to test folders, away from the user's own data.
    QStandardPaths::setTestModeEnabled(true);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    // "--only-duplicates" draws the duplicates tab alone, for profiling its first frame.
    const bool onlyDuplicates = application.arguments().contains(QStringLiteral("--only-duplicates"));

    // Declaration order matters here: the model and engine keep plain pointers to the stores, and
    // reverse destruction removes the model first and the temporary folder last.
    test::TempDir dir;
    SettingsStore settings(dir / "settings.json");
    LogStore log(dir / "log.json");
    UninstallEngine::Options options;
    options.layout = HomeLayout::forDemoHome((dir / "home").string());
    options.log = &log;
    UninstallEngine uninstaller(options);
    AppModelServices services;
    services.uninstallEngine = &uninstaller;
    services.settingsStore = &settings;
    services.logStore = &log;
    AppModel model(services);

    // Satisfies the presenter's need for a revealer without opening a file manager.
    class NoReveal : public FileRevealer {
        void reveal(const QString&) override {}
    } noReveal;

    // The sample data is made once, outside every timed step, and stays const so all runs start
    // from identical lists.
    const auto large = largeFiles(20'000);
    const auto groups = duplicateGroups(5'000);
    const auto scan = uninstallScan(2'000, 2'000);

    std::printf("Files and uninstall pages, median of %d runs\n", kRuns);
    if (onlyDuplicates) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        std::vector<double> frames;
        // No other page has been drawn in this mode, so the first run includes the process's
        // first-use costs; the median leaves it out unless it lands in the middle.
        for (int run = 0; run < kRuns; ++run)
            frames.push_back(drawPage<FileCleanPresenter>(engine, "FileCleanView", [&](FileCleanPresenter& p) {
                p.setDuplicatesTab(true);
                p.presentLarge(std::make_shared<const std::vector<FoundFile>>(large));
                p.presentGroups(std::make_shared<const std::vector<DuplicateGroup>>(groups));
            }).frame);
        report("file view: first frame after them (duplicates)", median(frames), 200);
        return 0;
    }
    std::vector<double> build, selectAll, deselectAll, filter, unfilter, dupToggle;
    // The steps build on each other: filtering and unfiltering happen with everything selected,
    // and the second toggle deselects only because the first one selected all. A new presenter per
    // run resets that state.
    for (int run = 0; run < kRuns; ++run) {
        FileCleanPresenter page(model, noReveal);
        // The time includes copying the full sample lists into new shared vectors, not just
        // presenting them.
        build.push_back(timeOnce([&] {
            page.presentLarge(std::make_shared<const std::vector<FoundFile>>(large));
            page.presentGroups(std::make_shared<const std::vector<DuplicateGroup>>(groups));
            readFilePage(page);
        }));
        selectAll.push_back(timeOnce([&] {
            page.toggleSelectAllLarge();
            readFilePage(page);
        }));
        filter.push_back(timeOnce([&] {
            page.setKindFilter(static_cast<int>(FileKind::video));
            readFilePage(page);
        }));
        unfilter.push_back(timeOnce([&] {
            page.setKindFilter(-1);
            readFilePage(page);
        }));
        deselectAll.push_back(timeOnce([&] {
            page.toggleSelectAllLarge();
            readFilePage(page);
        }));
        // Switching tabs happens outside the timed step, so only the toggle and its reads are
        // counted. The same holds for the tab change on the uninstall page.
        page.setDuplicatesTab(true);
        dupToggle.push_back(timeOnce([&] {
            // Picks the second copy in a group halfway down the list:
            // /home/someone/Copies-1/group-2500/Report.pdf.
            page.toggleDuplicate(2'500, QString::fromStdString(groups[2'500].files[1].path));
            readFilePage(page);
        }));
        page.setDuplicatesTab(false);
    }
    report("file page: 20,000 large files + 5,000 groups presented", median(build), 100);
    report("file page: select all 20,000", median(selectAll), 50);
    report("file page: filter by kind (video)", median(filter), 50);
    report("file page: back to all kinds", median(unfilter), 50);
    report("file page: deselect all 20,000", median(deselectAll), 50);
    report("file page: select one duplicate", median(dupToggle), 50);

    std::vector<double> ubuild, uall, usearch, uorphans;
    for (int run = 0; run < kRuns; ++run) {
        // The supplied function returns an empty list, so no launch items from the machine enter
        // the measurement.
        AppUninstallPresenter page(model, {[] { return std::vector<LaunchItem>{}; }, nullptr});
        ubuild.push_back(timeOnce([&] {
            page.presentScan(std::make_shared<const UninstallScanResult>(scan));
            readUninstallPage(page);
        }));
        uall.push_back(timeOnce([&] {
            page.toggleAllApps();
            readUninstallPage(page);
        }));
        usearch.push_back(timeOnce([&] {
            // Ignoring case, 111 of the 2,000 names contain this text: number 19, then 190 to 199
            // and 1900 to 1999.
            page.setKeyword(QStringLiteral("application 19"));
            readUninstallPage(page);
        }));
        page.setTab(AppUninstallPresenter::Tab::Orphans);
        uorphans.push_back(timeOnce([&] {
            page.toggleAllOrphans();
            readUninstallPage(page);
        }));
    }
    report("uninstall page: 2,000 apps + 2,000 leftovers presented", median(ubuild), 100);
    report("uninstall page: select all apps", median(uall), 50);
    report("uninstall page: search", median(usearch), 50);
    report("uninstall page: select all leftovers", median(uorphans), 50);

    // The real pages, software-drawn offscreen as in the headless self-check.
    QQmlEngine engine;
    // Lets "import Zelvo" find its module in the built-in resources. One engine serves all runs,
    // so types loaded by the first run are ready for later ones.
    engine.addImportPath(QStringLiteral("qrc:/"));
    std::vector<double> fileBuild, fileFrame, dupFrame, appBuild, appFrame, orphanFrame;
    for (int run = 0; run < kRuns; ++run) {
        const auto files = drawPage<FileCleanPresenter>(engine, "FileCleanView", [&](FileCleanPresenter& p) {
            // The tab is chosen before the lists arrive, so the measured frame already shows the
            // wanted list.
            p.setDuplicatesTab(false);
            p.presentLarge(std::make_shared<const std::vector<FoundFile>>(large));
            p.presentGroups(std::make_shared<const std::vector<DuplicateGroup>>(groups));
        });
        fileBuild.push_back(files.build);
        fileFrame.push_back(files.frame);
        const auto dups = drawPage<FileCleanPresenter>(engine, "FileCleanView", [&](FileCleanPresenter& p) {
            p.setDuplicatesTab(true);
            p.presentLarge(std::make_shared<const std::vector<FoundFile>>(large));
            p.presentGroups(std::make_shared<const std::vector<DuplicateGroup>>(groups));
        });
        // Only the frame is kept here and for leftovers, since the build step presents the same
        // data as the other tab's run.
        dupFrame.push_back(dups.frame);
        const auto apps = drawPage<AppUninstallPresenter>(engine, "AppUninstallView", [&](AppUninstallPresenter& p) {
            p.setTab(AppUninstallPresenter::Tab::Apps);
            p.presentScan(std::make_shared<const UninstallScanResult>(scan));
        });
        appBuild.push_back(apps.build);
        appFrame.push_back(apps.frame);
        const auto leftovers = drawPage<AppUninstallPresenter>(engine, "AppUninstallView", [&](AppUninstallPresenter& p) {
            p.setTab(AppUninstallPresenter::Tab::Orphans);
            p.presentScan(std::make_shared<const UninstallScanResult>(scan));
        });
        orphanFrame.push_back(leftovers.frame);
    }
    report("file view: lists built through the page's presenter", median(fileBuild), 100);
    report("file view: first frame after them (large files)", median(fileFrame), 200);
    report("file view: first frame after them (duplicates)", median(dupFrame), 200);
    // The first run's pictures are the process's first: no freed memory to reuse yet.
    report("file view: first frame after them (duplicates, first run)", dupFrame.front(), 200);
    report("uninstall view: lists built through the page's presenter", median(appBuild), 100);
    report("uninstall view: first frame after them (applications)", median(appFrame), 200);
    report("uninstall view: first frame after them (leftovers)", median(orphanFrame), 200);
    return 0;
}
