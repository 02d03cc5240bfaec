// Presenting large results on the file and uninstall pages: 20,000 large files, 5,000 duplicate
// groups, 2,000 applications and 2,000 leftovers. Measures building the lists, selecting all and
// filtering by kind, each with the reads of every derived text a redraw makes. Goals: lists built
// in under 100 ms; select all and filter in under 50 ms.
#include "model/AppModel.h"
#include "platform/FileRevealer.h"
#include "presenters/AppUninstallPresenter.h"
#include "presenters/FileCleanPresenter.h"

#include "LogStore.h"
#include "Settings.h"
#include "TestEnv.h"
#include "UninstallEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace zelvo;
using namespace zelvo::app;

namespace {

constexpr int kRuns = 7;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char* what, double ms, double goal)
{
    std::printf("%-58s %9.2f ms   goal < %3.0f ms  %s\n", what, ms, goal, ms < goal ? "ok" : "OVER");
}

double timeOnce(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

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
        f.kind = kinds[i % kinds.size()];
        f.modified = std::chrono::system_clock::now();
        files.push_back(std::move(f));
    }
    return files;
}

std::vector<DuplicateGroup> duplicateGroups(size_t n)
{
    std::vector<DuplicateGroup> groups;
    groups.reserve(n);
    for (size_t g = 0; g < n; ++g) {
        DuplicateGroup group;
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
        o.path = "/home/someone/Library/Caches/" + o.bundleId;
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);

    test::TempDir dir;
    SettingsStore settings(dir / "settings.json");
    LogStore log(dir / "log.json");
    UninstallEngine::Options options;
    options.home = (dir / "home").string();
    options.log = &log;
    UninstallEngine uninstaller(options);
    AppModelServices services;
    services.uninstallEngine = &uninstaller;
    services.settingsStore = &settings;
    services.logStore = &log;
    AppModel model(services);

    class NoReveal : public FileRevealer {
        void reveal(const QString&) override {}
    } noReveal;

    const auto large = largeFiles(20'000);
    const auto groups = duplicateGroups(5'000);
    const auto scan = uninstallScan(2'000, 2'000);

    std::printf("Files and uninstall pages, median of %d runs\n", kRuns);
    std::vector<double> build, selectAll, deselectAll, filter, unfilter, dupToggle;
    for (int run = 0; run < kRuns; ++run) {
        FileCleanPresenter page(model, noReveal);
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
        page.setDuplicatesTab(true);
        dupToggle.push_back(timeOnce([&] {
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
    return 0;
}
