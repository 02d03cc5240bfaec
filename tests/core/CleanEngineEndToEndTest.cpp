// The real engine in capture mode against small demo homes in temporary folders.

#include "FakeFolders.h"
#include "FakePreferredLanguages.h"
#include "I18nTesting.h"
#include "TestEnv.h"
#include "base/SizeMeter.h"
#include "junk/CleanEngine.h"
#include "store/AppPaths.h"
#include "store/LogStore.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

class CleanDemoHome : public ::testing::Test {
protected:
    test::TempDir root;
    test::TempDir outside; // a folder that is neither the demo home nor the capture sandbox
    test::ScopedEnv env;
    std::string home;
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    std::optional<LogStore> m_log;
    std::optional<SettingsStore> m_settings;
    platform::PreferredLanguages::Scoped languages{
        std::make_shared<zelvo::testing::FakePreferredLanguages>(std::vector<std::string>{"zh-Hans-CN", "en-US"})};

    void SetUp() override
    {
        home = (root / "home").string();
        test::useDemoHome(env, home, (root / "data").string());
    }

    std::string file(const std::string& relative, size_t bytes = 8192)
    {
        const fs::path path = fs::path(home) / relative;
        fs::create_directories(path.parent_path());
        test::writeText(path, std::string(bytes, 'x'));
        return path.string();
    }
    std::string at(const std::string& relative) const { return home + "/" + relative; }

    // This test's own clean log and settings, so no test reads another's history.
    LogStore& log()
    {
        if (!m_log)
            m_log.emplace(root / "data/cleanup-logs.json");
        return *m_log;
    }
    SettingsStore& settings()
    {
        if (!m_settings)
            m_settings.emplace(root / "data/settings.json");
        return *m_settings;
    }
    CleanEngine::Stores stores() { return {&log(), &settings()}; }

    // Every kind of candidate, plus the names that must be left alone.
    void buildHome()
    {
        file(".cache/example-notes/data.bin");
        file(".cache/yarn/v6/pkg.tgz");
        file(".cache/google-chrome/Default/Cache/Cache_Data/f_000001");
        file(".cache/google-chromex/x.bin");
        file(".cache/.hidden-temp");
        file(".var/app/com.example.Sandboxed/cache/blob");
        file(".var/app/com.example.Sandboxed/data/notes.db");
        file(".local/state/example/app.log");
        file(".local/state/example/history");
        file(".cache/Homebrew/Logs/wget/01.log");
        file(".cache/Homebrew/downloads/wget.tar.gz");
        file(".xsession-errors");
        file(".system/var/crash/_usr_bin_notes.1000.crash");
        file(".local/share/Trash/files/old.txt");
        file(".local/share/Trash/info/old.txt.trashinfo", 64);
        file(".local/share/Trash/files/.hidden-in-trash");
        file(".local/share/Trash/info/.hidden-in-trash.trashinfo", 64);
        file(".cache/go-build/ab/cd");
        file(".config/Claude/Cache/data_0");
        file(".config/Code/logs/20260101/main.log");
        file(".config/Code/User/settings.json");
        file("Projects/app/build/out.o");
        file("Projects/app/builder/keep.o");
        file("Projects/tool/build"); // a file named build
        file("Documents/report.txt");
    }

    // Items inside the demo home by category: path -> needs confirmation.
    std::map<std::string, std::map<std::string, bool>> itemsByCategory(const CleanScanResult& result) const
    {
        std::map<std::string, std::map<std::string, bool>> out;
        for (const CleanCategory& category : result.categories) {
            auto& items = out[category.id];
            for (const CleanItem& item : category.items)
                if (item.path.starts_with(home + "/"))
                    items[item.path] = item.needsConfirm;
        }
        return out;
    }
};

std::set<std::string> offeredPaths(const CleanScanResult& result)
{
    std::set<std::string> out;
    for (const CleanCategory& category : result.categories)
        for (const CleanItem& item : category.items)
            out.insert(item.path);
    return out;
}

std::vector<std::string> lines(const std::string& text) { return test::linesOf(text); }

} // namespace

TEST_F(CleanDemoHome, QuickAndDeepScanOfferTheExpectedItems)
{
    buildHome();
    CleanEngine engine{stores()};
    ASSERT_EQ(engine.home(), home);

    std::vector<ScanProgress> reports;
    std::mutex reportsLock;
    const CleanScanResult quick = engine.scan(false, [&](const ScanProgress& p) {
        std::lock_guard guard(reportsLock);
        reports.push_back(p);
    });
    const std::map<std::string, std::map<std::string, bool>> expectedQuick = {
        {"app-cache",
            {{at(".cache/example-notes"), false}, {at(".cache/google-chromex"), false},
                {at(".var/app/com.example.Sandboxed/cache/blob"), false}, {at("Projects/app/build"), true}}},
        {"dev-tools", {{at(".cache/yarn"), true}, {at(".cache/go-build"), true}, {at(".cache/Homebrew"), false}}},
        {"ai-tools", {{at(".config/Claude/Cache"), false}}},
        {"browser", {{at(".cache/google-chrome"), false}}},
        {"system-log",
            {{at(".local/state/example/app.log"), false}, {at(".xsession-errors"), false},
                {at(".system/var/crash/_usr_bin_notes.1000.crash"), false}}},
        {"trash", {{at(".local/share/Trash/files/.hidden-in-trash"), false}, {at(".local/share/Trash/files/old.txt"), false}}},
    };
    EXPECT_EQ(itemsByCategory(quick), expectedQuick);
    EXPECT_EQ(quick.source, CleanScanSource::builtin);
    EXPECT_FALSE(quick.cancelled);
    EXPECT_FALSE(quick.sizePartial);
    // Language files come with the packages into shared folders here: none are detected, and the
    // scan says why.
    EXPECT_EQ(quick.languageResources.count, 0);
    ASSERT_EQ(quick.warnings.size(), 1u);
    EXPECT_TRUE(quick.warnings[0].starts_with("语言资源未检测")) << quick.warnings[0];
    EXPECT_EQ(quick.lockedCount, 0);
    ASSERT_EQ(quick.categories.size(), 6u);
    for (const CleanCategory& category : quick.categories)
        for (const CleanItem& item : category.items) {
            EXPECT_EQ(item.path.find(".app/Contents/"), std::string::npos) << item.path;
            EXPECT_TRUE(item.sizeKnown);
            EXPECT_EQ(item.count, 1);
        }
    EXPECT_EQ(engine.issuedTargets().size(), static_cast<size_t>(quick.totalItems));

    // The progress steps of a scan with candidates, and no deep rows in a quick scan.
    std::set<int64_t> percents;
    for (const auto& p : reports)
        percents.insert(p.percent);
    for (int64_t step : {2, 4, 7, 9, 11, 12, 97, 98, 100})
        EXPECT_TRUE(percents.contains(step)) << step;
    EXPECT_FALSE(percents.contains(86));
    EXPECT_FALSE(percents.contains(88));
    EXPECT_EQ(reports.back().phase, "扫描完成");
    EXPECT_EQ(reports.back().percent, 100);
    EXPECT_EQ(reports.back().foundBytes, quick.totalBytes);

    reports.clear();
    const CleanScanResult deep = engine.scan(true, [&](const ScanProgress& p) {
        std::lock_guard guard(reportsLock);
        reports.push_back(p);
    });
    bool expanding = false, measuringDeep = false;
    for (const auto& p : reports) {
        expanding = expanding || (p.percent == 86 && p.detail == "正在按深度清理规则展开候选目标…");
        measuringDeep = measuringDeep || (p.percent == 92 && p.phase == "深度扫描" && p.detail && p.detail->starts_with("正在统计深度扫描目标（"));
    }
    EXPECT_TRUE(expanding);
    EXPECT_TRUE(measuringDeep);
    EXPECT_EQ(reports.back().phase, "扫描完成");
    auto expectedDeep = expectedQuick;
    expectedDeep["dev-tools"][at(".config/Code/logs/20260101")] = false;
    EXPECT_EQ(itemsByCategory(deep), expectedDeep);
    EXPECT_EQ(deep.source, CleanScanSource::deep);
}

// An item found inside another offered item is dropped whatever their categories: Homebrew's cache
// folder is offered whole, and a rule of its own names the entries of its log folder inside it.
TEST_F(CleanDemoHome, NestedItemsAreOfferedOnce)
{
    buildHome();
    CleanEngine engine{stores()};
    const CleanScanResult deep = engine.scan(true, nullptr);
    std::vector<std::string> offered;
    int64_t sum = 0;
    for (const CleanCategory& category : deep.categories) {
        int64_t categorySum = 0;
        for (const CleanItem& item : category.items) {
            offered.push_back(item.path);
            categorySum += item.sizeBytes;
        }
        EXPECT_EQ(categorySum, category.totalBytes);
        sum += categorySum;
    }
    EXPECT_EQ(sum, deep.totalBytes);
    for (const std::string& a : offered)
        for (const std::string& b : offered)
            EXPECT_FALSE(b.size() > a.size() && b.starts_with(a + "/")) << b << " inside " << a;
    EXPECT_TRUE(std::find(offered.begin(), offered.end(), at(".cache/Homebrew")) != offered.end());
    EXPECT_TRUE(std::find(offered.begin(), offered.end(), at(".cache/Homebrew/Logs/wget")) == offered.end());
}

TEST_F(CleanDemoHome, CleanDeletesOnlyIssuedAbsolutePaths)
{
    buildHome();
    CleanEngine engine{stores()};
    engine.setEnforceIssuedTargets(true);
    engine.scan(false, nullptr);
    const std::string issued = at(".cache/example-notes");
    const std::string unissued = at("Documents/report.txt");
    ASSERT_TRUE(engine.issuedTargets().contains(issued));

    const int64_t measured = SizeMeter::measure(issued).value_or(-1);
    std::vector<CleanProgress> reports;
    std::optional<std::vector<CleanLogEntry>> beforeRemoval;
    const CleanExecuteResult result =
        engine.execute({unissued, ".cache/yarn", issued, issued, ".cache/yarn"}, [&](const CleanProgress& p) {
            reports.push_back(p);
            // Sent as the category begins, before its first removal.
            if (!beforeRemoval && p.phase == "正在清理应用缓存")
                beforeRemoval = LogStore(root / "data/cleanup-logs.json").list(); // as a new start would read it
        });
    EXPECT_EQ(result.removed, std::vector<std::string>{issued});
    EXPECT_EQ(result.removedCount, 1);
    // As measured on this file system (a folder takes no blocks of its own on tmpfs).
    EXPECT_EQ(result.releasedBytes, measured);
    EXPECT_GE(result.releasedBytes, 8192);
    EXPECT_EQ(result.failedCount, 2);
    EXPECT_EQ(result.failed, (std::vector<CleanFailure>{{unissued, "未由本次扫描签发，已拒绝删除"},
                                 {".cache/yarn", "不是绝对路径，已拒绝删除"}}));
    EXPECT_FALSE(result.cancelled);
    EXPECT_FALSE(fs::exists(issued));
    EXPECT_TRUE(fs::exists(unissued));
    EXPECT_TRUE(fs::exists(at(".cache/yarn")));

    ASSERT_GE(reports.size(), 4u);
    EXPECT_EQ(reports.front().phase, "准备清理");
    EXPECT_EQ(reports.front().totalItems, 3);
    EXPECT_EQ(reports.front().processedItems, 2);
    EXPECT_EQ(reports[1].phase, "正在清理应用缓存");
    EXPECT_EQ(reports.back().phase, "清理完成");
    EXPECT_EQ(reports.back().percent, 100);
    EXPECT_EQ(reports.back().removedBytes, result.releasedBytes);

    // Audit lines for the path that was deleted, before and after; refused paths never reach the
    // deletion layer.
    const auto audit = lines(test::readText(AppPaths::auditLog()));
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_TRUE(audit[0].ends_with("\tpermanent\t" + std::to_string(result.releasedBytes / 1024) + "\tbegin\t" + issued)) << audit[0];
    EXPECT_TRUE(audit[1].ends_with("\tpermanent\t" + std::to_string(result.releasedBytes / 1024) + "\tok\t" + issued)) << audit[1];

    // The clean-log entry, on disk and marked unfinished before the removal (a killed run leaves it
    // so), completed at the end; and the settings stamp.
    ASSERT_TRUE(beforeRemoval);
    ASSERT_EQ(beforeRemoval->size(), 1u);
    EXPECT_EQ(beforeRemoval->front().id, result.logId);
    EXPECT_FALSE(beforeRemoval->front().finished);
    EXPECT_TRUE(beforeRemoval->front().summary.starts_with("系统清理（未完成） · ")) << beforeRemoval->front().summary;
    const auto logs = log().list();
    ASSERT_EQ(logs.size(), 1u);
    const CleanLogEntry& entry = logs.front();
    EXPECT_EQ(entry.id, result.logId);
    EXPECT_EQ(entry.id.size(), 36u);
    EXPECT_EQ(entry.kind, LogKind::clean);
    EXPECT_EQ(entry.releasedBytes, static_cast<double>(result.releasedBytes));
    EXPECT_EQ(entry.details, std::vector<std::string>{issued});
    EXPECT_EQ(entry.failedCount, 2);
    EXPECT_TRUE(entry.finished);
    EXPECT_TRUE(entry.summary.starts_with("系统清理 · 释放 ")) << entry.summary;
    EXPECT_TRUE(entry.summary.ends_with(" · 成功 1 项 · 失败 2 项")) << entry.summary;
    EXPECT_TRUE(settings().current().lastDeepScanAt.has_value());
}

// The removal asks the central check again where the item really is: a cache folder the user moved
// into the documents after the scan, leaving a link in its place, is the user's own there, though
// every folder on the way is still the one the scan measured.
TEST_F(CleanDemoHome, AnItemMovedIntoTheDocumentsWithItsFolderAfterTheScanIsNotCleanedThere)
{
    buildHome();
    CleanEngine engine{stores()};
    engine.setEnforceIssuedTargets(true);
    engine.scan(false, nullptr);
    const std::string issued = at(".cache/example-notes");
    ASSERT_TRUE(engine.issuedTargets().contains(issued));
    fs::rename(at(".cache"), at("Documents/old-cache"));
    fs::create_directory_symlink(at("Documents/old-cache"), at(".cache"));

    const CleanExecuteResult result = engine.execute({issued}, nullptr);
    EXPECT_TRUE(result.removed.empty());
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_TRUE(result.failed[0].reason.starts_with("路径校验未通过：")) << result.failed[0].reason;
    EXPECT_TRUE(fs::exists(at("Documents/old-cache/example-notes/data.bin")));
}

// Capture mode lifts the issued-target check only inside the demo home and the capture sandbox.
TEST_F(CleanDemoHome, CaptureModeCleansUnissuedPathsOnlyInsideTheDemoHome)
{
    const std::string inside = file(".cache/com.example.Cache/blob");
    const fs::path outsideFile = outside / "precious.txt";
    test::writeText(outsideFile, "keep");
    fs::create_directories(fs::path(home) / ".cache/link");
    fs::create_symlink(outside.path(), fs::path(home) / ".cache/link/out");
    const std::string throughLink = at(".cache/link/out/precious.txt");
    const std::string dotted = at("../../" + outside.path().filename().string() + "/precious.txt");
    // ".." that stays inside is no path of the demo home either; nor is a folder beside it whose
    // name begins with its name.
    const std::string kept = file(".cache/kept/blob");
    const std::string dottedInside = at(".cache/kept/../kept/blob");
    const std::string beside = (root / "home-old/precious.txt").string();
    fs::create_directories(root / "home-old");
    test::writeText(beside, "keep");

    CleanEngine engine{stores()};
    ASSERT_FALSE(engine.enforceIssuedTargets());
    const CleanExecuteResult result =
        engine.execute({inside, outsideFile.string(), throughLink, dotted, dottedInside, beside}, nullptr);
    EXPECT_EQ(result.removed, std::vector<std::string>{inside});
    EXPECT_EQ(result.failedCount, 5);
    for (const CleanFailure& failure : result.failed)
        EXPECT_EQ(failure.reason, "未由本次扫描签发，已拒绝删除") << failure.path;
    EXPECT_FALSE(fs::exists(inside));
    EXPECT_EQ(test::readText(outsideFile), "keep");
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(test::readText(beside), "keep");
}

// The self-check's sandbox is the one of this process's temporary folder; another run's sandbox,
// or a folder beside it, stays out of reach.
TEST_F(CleanDemoHome, CaptureModeCleansUnissuedPathsInsideItsOwnSandbox)
{
    env.set("TMPDIR", (root / "tmp").string());
    const fs::path sandbox = root / "tmp/zelvo-native-capture";
    ASSERT_EQ(AppPaths::captureSandbox(), sandbox);
    const fs::path fixture = sandbox / "unissued/item-1";
    const fs::path beside = root / "tmp/other/item-1";
    const fs::path otherRun = outside / "zelvo-native-capture/unissued/item-1";
    for (const fs::path& path : {fixture, beside, otherRun}) {
        fs::create_directories(path.parent_path());
        test::writeText(path, "fixture");
    }

    CleanEngine engine{stores()};
    ASSERT_FALSE(engine.enforceIssuedTargets());
    const CleanExecuteResult result = engine.execute({fixture.string(), beside.string(), otherRun.string()}, nullptr);
    EXPECT_EQ(result.removed, std::vector<std::string>{fixture.string()});
    EXPECT_EQ(result.failedCount, 2);
    EXPECT_FALSE(fs::exists(fixture));
    EXPECT_EQ(test::readText(beside), "fixture");
    EXPECT_EQ(test::readText(otherRun), "fixture");
}

// A demo home that holds the user's real home folder (or is "/") lifts nothing there.
TEST_F(CleanDemoHome, CaptureModeNeverReachesTheRealHome)
{
    const std::string real = file("real-home/Documents/precious.txt");
    test::FakeFolders folders;
    folders.homePath = home + "/real-home";
    platform::Folders::Scoped guard(std::make_shared<test::FakeFolders>(folders));
    for (const std::string& demo : {home, home + "/", std::string("/")}) {
        env.set("ZELVO_DEMO_HOME", demo);
        CleanEngine engine{stores()};
        const CleanExecuteResult result = engine.execute({real}, nullptr);
        EXPECT_TRUE(result.removed.empty()) << demo;
        EXPECT_EQ(result.failedCount, 1) << demo;
        EXPECT_TRUE(fs::exists(real)) << demo;
    }
    // The trailing "/" of a demo home that does not hold the real home changes nothing.
    folders.homePath = outside.path().string();
    platform::Folders::Scoped other(std::make_shared<test::FakeFolders>(folders));
    env.set("ZELVO_DEMO_HOME", home + "/");
    CleanEngine engine{stores()};
    EXPECT_EQ(engine.execute({real}, nullptr).removed, std::vector<std::string>{real});
}

TEST_F(CleanDemoHome, EmptyCleanStillWritesALogEntry)
{
    CleanEngine engine{stores()};
    std::vector<CleanProgress> reports;
    const CleanExecuteResult result = engine.execute({}, [&](const CleanProgress& p) { reports.push_back(p); });
    EXPECT_EQ(result.removedCount, 0);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].percent, 0);
    EXPECT_FALSE(reports[0].detail.has_value());
    EXPECT_EQ(reports[1].phase, "清理完成");
    EXPECT_EQ(log().list().front().id, result.logId);
    EXPECT_FALSE(fs::exists(AppPaths::auditLog()));
}

TEST_F(CleanDemoHome, StoppedCleanLeavesLaterCategories)
{
    buildHome();
    CleanEngine engine{stores()};
    engine.setEnforceIssuedTargets(true);
    engine.scan(false, nullptr);
    const std::string appCache = at(".cache/example-notes");
    const std::string devTools = at(".cache/yarn");
    const std::string trash = at(".local/share/Trash/files/old.txt");
    std::vector<CleanProgress> reports;
    const CleanExecuteResult result = engine.execute({trash, devTools, appCache}, [&](const CleanProgress& p) {
        reports.push_back(p);
        if (p.categoryId == "dev-tools" && p.phase == "正在清理开发工具" && !p.detailOk)
            TaskRegistry::shared().cancel(TaskKind::execute);
    });
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.removed, std::vector<std::string>{appCache});
    EXPECT_TRUE(fs::exists(devTools));
    EXPECT_TRUE(fs::exists(trash));
    EXPECT_EQ(reports.back().phase, "已停止清理");
    EXPECT_EQ(reports.back().percent, 33);
    EXPECT_EQ(reports.back().categories.back().status, CategoryStatus::pending);
    EXPECT_TRUE(log().list().front().summary.starts_with("系统清理（已手动停止） · ")) << log().list().front().summary;
    // Stopped by the user is an end of its own, not a run cut short.
    EXPECT_TRUE(log().list().front().finished);
    EXPECT_TRUE(settings().current().lastDeepScanAt.has_value());
}

TEST_F(CleanDemoHome, StoppedScanReturnsWhatItHas)
{
    buildHome();
    CleanEngine engine{stores()};
    std::vector<ScanProgress> reports;
    std::mutex lock;
    // Stopped while measuring: the deep pass never runs.
    const CleanScanResult stopped = engine.scan(true, [&](const ScanProgress& p) {
        std::lock_guard guard(lock);
        reports.push_back(p);
        if (p.percent == 12 && p.phase == "统计占用空间")
            TaskRegistry::shared().cancel(TaskKind::scan);
    });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.source, CleanScanSource::builtin);
    EXPECT_EQ(reports.back().phase, "已停止扫描");
    EXPECT_EQ(reports.back().percent, 100);
    for (const auto& p : reports)
        EXPECT_NE(p.percent, 86);
    // Stopped before the pre-flight: nothing was judged, and nothing unjudged is ever offered.
    EXPECT_EQ(stopped.totalItems, 0);
    EXPECT_TRUE(engine.issuedTargets().empty());

    // Stopped while the rules are expanded: no deep target is offered.
    reports.clear();
    const CleanScanResult duringRules = engine.scan(true, [&](const ScanProgress& p) {
        std::lock_guard guard(lock);
        reports.push_back(p);
        if (p.percent == 86) // the token is read before each rule
            TaskRegistry::shared().cancel(TaskKind::scan);
    });
    EXPECT_TRUE(duringRules.cancelled);
    EXPECT_EQ(duringRules.source, CleanScanSource::builtin);
    for (const auto& p : reports)
        EXPECT_NE(p.percent, 92);
    for (const CleanCategory& category : duringRules.categories)
        for (const CleanItem& item : category.items)
            EXPECT_EQ(item.path.find("Code/logs"), std::string::npos);
}

// A demo-home scan stays inside the demo home (its system folders and mount table are its own), so
// an empty demo home gives an empty result and nothing to check.
TEST_F(CleanDemoHome, EmptyHomeScan)
{
    CleanEngine engine{stores()};
    engine.setIssuedTargetsForTest({"/x"});
    std::vector<ScanProgress> reports;
    std::mutex lock;
    const CleanScanResult result = engine.scan(false, [&](const ScanProgress& p) {
        std::lock_guard guard(lock);
        reports.push_back(p);
    });
    ASSERT_EQ(result.categories.size(), 6u);
    for (const CleanCategory& category : result.categories)
        EXPECT_TRUE(category.items.empty()) << category.id << " " << category.items.front().path;
    EXPECT_EQ(result.totalItems, 0);
    EXPECT_EQ(result.totalBytes, 0);
    EXPECT_EQ(result.lockedCount, 0);
    EXPECT_TRUE(result.lockedReasons.empty());
    EXPECT_EQ(result.languageResources.count, 0);
    EXPECT_FALSE(result.sizePartial);
    EXPECT_TRUE(engine.issuedTargets().empty());
    for (const ScanProgress& p : reports) {
        if (p.percent == 12) {
            EXPECT_FALSE(p.detail.has_value());
        }
        EXPECT_NE(p.phase, "校验可清理性");
        EXPECT_NE(p.phase, "复核可清理性");
    }
    EXPECT_EQ(reports.back().phase, "扫描完成");
}

// A refused candidate is never offered and counts in the locked totals under its reason.
TEST_F(CleanDemoHome, RefusedPathsCountInTheLockedTotals)
{
    file(".cache/com.example.Free/blob");
    fs::create_symlink("/etc", fs::path(home) / ".cache/etc-link");
    CleanEngine engine{stores()};
    const CleanScanResult result = engine.scan(false, nullptr);
    const std::set<std::string> offered = offeredPaths(result);
    EXPECT_TRUE(offered.contains(at(".cache/com.example.Free")));
    EXPECT_FALSE(offered.contains(at(".cache/etc-link")));
    EXPECT_FALSE(engine.issuedTargets().contains(at(".cache/etc-link")));

    int64_t reasonCount = 0, reasonBytes = 0, unsafe = 0;
    for (const LockedReasonSummary& reason : result.lockedReasons) {
        reasonCount += reason.count;
        reasonBytes += reason.bytes;
        if (reason.reason == PathRejectionReason::unsafe)
            unsafe = reason.count;
    }
    EXPECT_EQ(reasonCount, result.lockedCount);
    EXPECT_EQ(reasonBytes, result.lockedBytes);
    EXPECT_GE(unsafe, 1);
    for (size_t i = 1; i < result.lockedReasons.size(); ++i)
        EXPECT_GE(result.lockedReasons[i - 1].bytes, result.lockedReasons[i].bytes);
    EXPECT_TRUE(result.inUseOwners.empty()); // nothing runs in a demo home
}

// Failures are listed up to 60 and counted in full; the log entry names at most 50 removed paths.
TEST_F(CleanDemoHome, LongCleansAreCappedInTheResultAndTheLog)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 120; ++i)
        paths.push_back(file(".cache/com.example.Many/f" + std::to_string(i), 10));
    CleanEngine engine{stores()};
    const CleanExecuteResult removed = engine.execute(paths, nullptr);
    EXPECT_EQ(removed.removedCount, 120);
    EXPECT_EQ(removed.removed, paths);
    EXPECT_EQ(log().list().front().details, std::vector<std::string>(paths.begin(), paths.begin() + 50));
    EXPECT_EQ(lines(test::readText(AppPaths::auditLog())).size(), 240u);

    engine.setEnforceIssuedTargets(true);
    engine.setIssuedTargetsForTest({});
    std::vector<std::string> unissued;
    for (int i = 0; i < 75; ++i)
        unissued.push_back(file("Documents/keep" + std::to_string(i), 10));
    std::vector<CleanProgress> reports;
    const CleanExecuteResult refused = engine.execute(unissued, [&](const CleanProgress& p) { reports.push_back(p); });
    EXPECT_EQ(refused.failed.size(), 60u);
    EXPECT_EQ(refused.failedCount, 75);
    EXPECT_EQ(log().list().front().failedCount, 75);
    EXPECT_TRUE(log().list().front().summary.ends_with(" · 失败 75 项"));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].processedItems, 75);
    EXPECT_EQ(reports[0].percent, 100);
    for (const std::string& path : unissued)
        EXPECT_TRUE(fs::exists(path));
}

// Emptying Trash entries removes each item's description with it, and only after the item: an
// item that stays keeps its description, and a description whose item is gone is junk of its own.
TEST_F(CleanDemoHome, TrashEntriesGoWithTheirInfoFiles)
{
    const std::string gone = file(".local/share/Trash/files/gone.txt");
    const std::string goneInfo = file(".local/share/Trash/info/gone.txt.trashinfo", 64);
    const std::string kept = file(".local/share/Trash/files/kept.txt");
    const std::string keptInfo = file(".local/share/Trash/info/kept.txt.trashinfo", 64);
    const std::string orphan = file(".local/share/Trash/info/orphan.pdf.trashinfo", 64);
    const std::string folder = file(".local/share/Trash/files/album/photo.jpg");
    const std::string folderInfo = file(".local/share/Trash/info/album.trashinfo", 64);
    CleanEngine engine{stores()};
    engine.setEnforceIssuedTargets(true);
    const CleanScanResult scan = engine.scan(false, nullptr);
    const std::set<std::string> offered = offeredPaths(scan);
    EXPECT_TRUE(offered.contains(gone));
    EXPECT_TRUE(offered.contains(orphan));
    EXPECT_TRUE(offered.contains(at(".local/share/Trash/files/album")));
    EXPECT_FALSE(offered.contains(goneInfo));

    const int64_t entryBytes = *SizeMeter::measure(gone) + *SizeMeter::measure(at(".local/share/Trash/files/album"));
    const CleanExecuteResult result = engine.execute({gone, orphan, at(".local/share/Trash/files/album")}, nullptr);
    EXPECT_EQ(result.removedCount, 3);
    EXPECT_EQ(result.failedCount, 0);
    for (const std::string& path : {gone, goneInfo, orphan, folder, folderInfo})
        EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(keptInfo));
    EXPECT_GT(result.releasedBytes, entryBytes); // the descriptions' blocks count too
}

// A home folder whose name holds glob characters: the deep rules look inside that folder only,
// never in a neighbour whose name the characters would match.
TEST_F(CleanDemoHome, DeepRulesTakeTheHomeFolderLiterally)
{
    home = (root / "home[1]").string();
    env.set("ZELVO_DEMO_HOME", home);
    const std::string own = file(".m2/repository/org/a.jar");
    const fs::path neighbour = root / "home1/.m2/repository/evil";
    fs::create_directories(neighbour);
    test::writeText(neighbour / "b.jar", "keep");

    CleanEngine engine{stores()};
    ASSERT_EQ(engine.home(), home);
    const CleanScanResult deep = engine.scan(true, nullptr);
    const std::set<std::string> offered = offeredPaths(deep);
    EXPECT_TRUE(offered.contains(at(".m2/repository/org")));
    EXPECT_FALSE(offered.contains(neighbour.string()));
}

// A clean whose clean log and audit log cannot be written still cleans, and says so.
TEST_F(CleanDemoHome, LogsThatCannotBeWrittenAreWarningsTheUserSees)
{
    const std::string junk = file(".cache/com.example.Notes/data.bin");
    test::writeText(root / "data", "a file where the data folder should be");
    CleanEngine engine{stores()};
    const CleanExecuteResult result = engine.execute({at(".cache/com.example.Notes")}, nullptr);
    EXPECT_EQ(result.removedCount, 1);
    EXPECT_FALSE(fs::exists(junk));
    const std::vector<std::string> warnings{
        "清理日志无法写入（" + (root / "data/cleanup-logs.json").string() + "），本次清理不会出现在清理日志中",
        "删除审计日志无法写入（" + AppPaths::auditLog().string() + "），本次操作的记录不完整"};
    EXPECT_EQ(result.warnings, warnings);
}

// A stop while the results are built or the pre-flight runs ends the scan there: it is reported as
// stopped, and nothing the pre-flight did not pass is offered.
TEST_F(CleanDemoHome, StopWhileBuildingResultsOrInThePreflightIsReported)
{
    buildHome();
    for (const char* phase : {"整理扫描结果", "校验可清理性"}) {
        SCOPED_TRACE(phase);
        CleanEngine engine{stores()};
        const CleanScanResult result = engine.scan(true, [&](const ScanProgress& p) {
            if (p.phase == phase)
                TaskRegistry::shared().cancel(TaskKind::scan);
        });
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(result.totalItems, 0);
        EXPECT_TRUE(engine.issuedTargets().empty());
    }
}
