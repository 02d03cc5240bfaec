#include "CancelToken.h"
#include "FolderListing.h"
#include "Format.h"
#include "I18nTesting.h"
#include "LogStore.h"
#include "SizeMeter.h"
#include "TestEnv.h"
#include "UninstallEngine.h"
#include "UninstallFakes.h"
#include "platform/AppMetadata.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

using namespace zelvo;
using platform::PlistValue;
using PFormat = platform::Plist::Format;
namespace fs = std::filesystem;
using Clock = UninstallEngine::Clock;

namespace {

void writeBytes(const fs::path& path, size_t n)
{
    fs::create_directories(path.parent_path());
    test::writeText(path, std::string(n, 'x'));
}

// Sets the modification time of a path and everything below it to `daysAgo` days in the past.
void age(const fs::path& path, int daysAgo)
{
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * daysAgo);
    std::error_code ec;
    if (fs::is_directory(path) && !fs::is_symlink(path))
        for (const auto& e : fs::recursive_directory_iterator(path))
            fs::last_write_time(e.path(), when, ec);
    fs::last_write_time(path, when, ec);
}

struct FakeMetadata : platform::AppMetadata {
    std::map<std::string, platform::AppMetadataRecord> records;
    std::optional<platform::AppMetadataRecord> lookup(const std::string& path) override
    {
        auto it = records.find(path);
        return it == records.end() ? std::nullopt : std::optional(it->second);
    }
};

// A demo home in capture mode, with its own data folder and clean log.
struct DemoHome : ::testing::Test {
    test::TempDir temp;
    test::ScopedEnv env;
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    std::string home;
    std::string apps;
    std::string lib;
    std::optional<LogStore> log;
    bool fullDiskAccess = true;
    std::shared_ptr<test::FakeRunningApps> running = std::make_shared<test::FakeRunningApps>();
    std::optional<platform::RunningApps::Scoped> runningGuard;

    void SetUp() override
    {
        home = (temp / "home").string();
        apps = home + "/Applications";
        lib = home + "/Library";
        fs::create_directories(apps);
        env.set("ZELVO_CAPTURE", "1");
        env.set("ZELVO_DEMO_HOME", home);
        env.set("ZELVO_DATA_DIR", (temp / "data").string());
        log.emplace(temp / "data/cleanup-logs.json");
        runningGuard.emplace(running);
    }

    std::unique_ptr<UninstallEngine> engine(bool enforce = true)
    {
        return std::make_unique<UninstallEngine>(
            UninstallEngine::Options{home, enforce, &*log, [this] { return fullDiskAccess; }});
    }

    std::string bundle(const std::string& name, PlistValue::Dict info, PFormat format = PFormat::xml, size_t payload = 0)
    {
        auto path = test::makeBundle(apps, name, info, format);
        if (payload)
            writeBytes(fs::path(path) / "Contents/Resources/payload", payload);
        return path;
    }
};

PlistValue::Dict info(const std::string& id, std::string name = "", std::string version = "1.0")
{
    PlistValue::Dict d{{"CFBundleIdentifier", PlistValue(id)}, {"CFBundleShortVersionString", PlistValue(version)}};
    if (!name.empty())
        d.emplace_back("CFBundleName", PlistValue(name));
    return d;
}

std::vector<int64_t> percents(const std::vector<UninstallProgress>& values)
{
    std::vector<int64_t> out;
    for (const auto& v : values)
        out.push_back(v.percent);
    return out;
}

} // namespace

TEST(UninstallRules, NameMatching)
{
    struct Case {
        std::string name, id;
        bool prefix;
        std::string suffix;
        bool match;
    };
    const std::vector<Case> cases = {
        {"COM.Example.Tool.plist", "com.example.tool", false, ".plist", true},
        {"com.example.tool.plist", "com.example.tool", false, ".PLIST", true},
        {"com.example.tool.agent.plist", "com.example.tool", false, ".plist", false},
        {"com.example.toolbox", "com.example.tool", true, "", false},
        {"com.example.tool.agent", "com.example.tool", true, "", true},
        {"com.example.tool", "COM.EXAMPLE.TOOL", true, "", true},
        {"anything", "", true, "", false},
        {".plist", "", false, ".plist", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UninstallEngine::matchesLeftover(c.name, c.id, c.prefix, c.suffix), c.match) << c.name << " ~ " << c.id;
}

TEST(UninstallRules, OrphanCandidateNames)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"com.example.tool", true},
        {"com.example.tool.log", true},
        {"com.example.tool.json", true},
        {"default.store", false},
        {"Default.Store-WAL", false},
        {"cache.db", false},
        {"com.example.db", false},
        {"com.example.tool.db", true},
        {"example.tool", false},
        {"ex_ample.tool.app", false},
        {"com._example.tool", false}, // an underscore may not begin a part
        {"com.ex_ample.tool", true},
        {"com.example.my_tool", true},
        {"-com.example.tool", false},
        {"COM.Example.Tool", true},
    };
    for (const auto& [name, ok] : cases)
        EXPECT_EQ(UninstallEngine::isOrphanCandidateName(name), ok) << name;

    const std::vector<std::string> installed = {"com.example.tool.pro"};
    EXPECT_TRUE(UninstallEngine::isAppleOrInstalled("com.apple", {}));
    EXPECT_TRUE(UninstallEngine::isAppleOrInstalled("com.apple.safari", {}));
    EXPECT_FALSE(UninstallEngine::isAppleOrInstalled("com.applesauce.tool", {}));
    EXPECT_TRUE(UninstallEngine::isAppleOrInstalled("com.example.tool", installed));
    EXPECT_TRUE(UninstallEngine::isAppleOrInstalled("com.example.tool.pro.helper", installed));
    EXPECT_FALSE(UninstallEngine::isAppleOrInstalled("com.example.toolbox", installed));
}

TEST(UninstallRules, DaysAndStatus)
{
    const auto now = Clock::now();
    EXPECT_EQ(UninstallEngine::daysSince(std::nullopt, now), std::nullopt);
    EXPECT_EQ(UninstallEngine::daysSince(Clock::time_point{}, now), std::nullopt);
    EXPECT_EQ(UninstallEngine::daysSince(now - std::chrono::hours(24 * 180 - 1), now), 179);
    EXPECT_EQ(UninstallEngine::daysSince(now + std::chrono::hours(30), now), -1);

    using S = AppUninstallStatus;
    using Q = AppQuitStatus;
    struct Case {
        Q quit;
        bool removed, running;
        int64_t remaining;
        S status;
    };
    for (const auto& c : std::vector<Case>{{Q::graceful, true, false, 0, S::complete}, {Q::forced, true, false, 1, S::partial},
             {Q::notRunning, true, true, 0, S::partial}, {Q::notRunning, false, false, 0, S::failed},
             {Q::failed, true, false, 0, S::failed}})
        EXPECT_EQ(UninstallEngine::decideStatus(c.quit, c.removed, c.running, c.remaining), c.status);

    auto fake = std::make_shared<test::FakeRunningApps>();
    fake->self = "/Applications/Zelvo.app";
    platform::RunningApps::Scoped guard(fake);
    EXPECT_TRUE(UninstallEngine::isSelf("/x/Any.app", "com.zelvo.riredarede"));
    EXPECT_FALSE(UninstallEngine::isSelf("/x/Any.app", "COM.ZELVO.RIREDAREDE"));
    EXPECT_TRUE(UninstallEngine::isSelf("/Applications/Zelvo.app", std::nullopt));
    EXPECT_FALSE(UninstallEngine::isSelf("/Applications/Other.app", "com.example.other"));
}

TEST_F(DemoHome, ScanListsBundlesOfTheApplicationFolder)
{
    const auto tool = bundle("Tool.app",
        {{"CFBundleIdentifier", PlistValue("com.example.tool")}, {"CFBundleShortVersionString", PlistValue("")},
            {"CFBundleVersion", PlistValue("42")}, {"CFBundleName", PlistValue("Tool")}},
        PFormat::xml, 64 * 1024);
    const auto pro = bundle("ToolPro.app",
        {{"CFBundleIdentifier", PlistValue("com.example.tool.pro")}, {"CFBundleDisplayName", PlistValue("Tool Pro")},
            {"CFBundleName", PlistValue("ignored")}, {"CFBundleShortVersionString", PlistValue("2.0")}},
        PFormat::binary, 128 * 1024);
    const auto bare = bundle("Bare.app", {});
    const auto same = bundle("Same.app", info("com.example.same", "Same"));
    test::makeBundle(apps + "/Folder", "Inner.app", info("com.example.inner"));
    fs::create_directory_symlink(tool, apps + "/Link.app");
    test::writeText(apps + "/File.app", "not a bundle");
    fs::create_directories(apps + "/UPPER.APP");

    auto metadata = std::make_shared<FakeMetadata>();
    const auto now = Clock::now();
    metadata->records[same] = {"Spotlight Name.app", now - std::chrono::hours(24 * 200), std::nullopt};
    metadata->records[bare] = {"", std::nullopt, now - std::chrono::hours(24 * 360 + 1)};
    platform::AppMetadata::Scoped metaGuard(metadata);

    auto e = engine();
    EXPECT_EQ(e->appRoots(), (std::vector<std::string>{apps}));
    std::vector<UninstallProgress> progress;
    const auto result = e->scan([&](const UninstallProgress& p) { progress.push_back(p); });

    EXPECT_EQ(percents(progress), (std::vector<int64_t>{6, 24, 48, 76, 90, 100}));
    EXPECT_EQ(progress[1].detail, "4 个应用");
    EXPECT_EQ(progress[0].phase, "枚举应用");
    EXPECT_EQ(progress[5].phase, "完成");
    EXPECT_FALSE(progress[3].detail);

    ASSERT_EQ(result.apps.size(), 4u);
    EXPECT_EQ(result.apps[0].path, pro);
    EXPECT_EQ(result.apps[0].name, "Tool Pro");
    EXPECT_EQ(result.apps[0].version, "2.0");
    EXPECT_EQ(result.apps[1].path, tool);
    EXPECT_EQ(result.apps[1].version, "42");
    EXPECT_TRUE(result.apps[1].sizeKnown);
    EXPECT_GT(result.apps[1].sizeBytes, 64 * 1024);
    int64_t total = 0;
    for (const auto& app : result.apps) {
        total += app.sizeBytes;
        if (app.path == bare) {
            EXPECT_EQ(app.name, "Bare");
            EXPECT_EQ(app.bundleId, std::nullopt);
            EXPECT_EQ(app.installedDays, 360);
            EXPECT_TRUE(app.idle);
        }
        if (app.path == same) {
            EXPECT_EQ(app.name, "Spotlight Name");
            EXPECT_EQ(app.lastUsedDays, 200);
            EXPECT_TRUE(app.idle);
        }
        if (app.path == tool) {
            EXPECT_EQ(app.lastUsedDays, std::nullopt);
            EXPECT_FALSE(app.idle);
        }
    }
    EXPECT_EQ(result.totalAppBytes, total);
}

TEST_F(DemoHome, MetadataIsReadAgainWhenTheBundleChanges)
{
    const auto path = bundle("Tool.app", info("com.example.tool", "Tool"));
    auto e = engine();
    EXPECT_EQ(e->appMeta(path).bundleId, "com.example.tool");
    // The same bundle read again comes from the cache.
    auto metadata = std::make_shared<FakeMetadata>();
    metadata->records[path] = {"Cached?", std::nullopt, std::nullopt};
    {
        platform::AppMetadata::Scoped guard(metadata);
        EXPECT_EQ(e->appMeta(path).displayName, "Tool");
    }
    // Another application put in its place.
    fs::remove_all(path);
    bundle("Tool.app", info("org.other.replacement", "Replacement"), PFormat::binary);
    const auto later = fs::file_time_type::clock::now() + std::chrono::seconds(5);
    fs::last_write_time(path + "/Contents/Info.plist", later);
    EXPECT_EQ(e->appMeta(path).bundleId, "org.other.replacement");
}

TEST_F(DemoHome, LeftoversOfOneApplication)
{
    bundle("ToolPro.app", info("com.example.tool.pro", "Tool Pro"));
    writeBytes(lib + "/Caches/com.example.tool/data", 100);
    writeBytes(lib + "/Caches/com.example.tool.pro/data", 100);      // the other application's
    writeBytes(lib + "/Caches/com.example.tool.helper/data", 100);
    writeBytes(lib + "/Caches/com.example.toolbox/data", 100);
    writeBytes(lib + "/Preferences/COM.Example.Tool.plist", 10);
    writeBytes(lib + "/Preferences/com.example.tool.pro.plist", 10);
    writeBytes(lib + "/Containers/com.example.tool/x", 10);
    writeBytes(lib + "/Application Support/CrashReporter/com.example.tool.crash", 10);
    writeBytes(lib + "/Application Support/Tool/x", 10);
    writeBytes(lib + "/Caches/Tool/x", 10);

    auto e = engine();
    auto paths = e->leftovers("com.example.tool", "Tool");
    ASSERT_EQ(paths.size(), 7u);
    std::sort(paths.begin(), paths.begin() + 2); // one folder's entries come in its listing order
    EXPECT_EQ(paths, (std::vector<std::string>{lib + "/Caches/com.example.tool", lib + "/Caches/com.example.tool.helper",
                         lib + "/Preferences/COM.Example.Tool.plist", lib + "/Application Support/CrashReporter/com.example.tool.crash",
                         lib + "/Containers/com.example.tool", lib + "/Application Support/Tool", lib + "/Caches/Tool"}));

    EXPECT_EQ(e->leftoverKind(lib + "/Containers/com.example.tool"), LeftoverKind::containers);
    EXPECT_EQ(e->leftoverKind(lib + "/Application Support/CrashReporter/x"), LeftoverKind::applicationSupport);
    EXPECT_EQ(e->leftoverKind(home + "/Documents/x"), LeftoverKind::other);

    // Names that are no single folder name select no name folder.
    for (const std::string name : {"", ".", "..", "../Tool", "Tool/x"})
        for (const auto& p : e->leftovers("com.example.unrelated", name))
            ADD_FAILURE() << "unexpected " << p << " for name " << name;

    // Short identifiers and the system's own select nothing by prefix, only their exact files.
    writeBytes(lib + "/Caches/example.tool/x", 10);
    writeBytes(lib + "/Preferences/example.tool.plist", 10);
    writeBytes(lib + "/Caches/com.apple.tool/x", 10);
    EXPECT_EQ(e->leftovers("example.tool", "none"), (std::vector<std::string>{lib + "/Preferences/example.tool.plist"}));
    EXPECT_TRUE(e->leftovers("com.apple.tool", "none").empty());
}

TEST_F(DemoHome, AnotherInstalledCopyKeepsTheSharedData)
{
    const auto kept = bundle("Tool.app", info("com.example.tool", "Tool"));
    const auto copy = bundle("Tool 2.app", info("COM.Example.Tool", "Tool"));
    writeBytes(lib + "/Caches/com.example.tool/data", 100);
    writeBytes(lib + "/Preferences/com.example.tool.plist", 100);
    writeBytes(lib + "/Application Support/Tool/data", 100);
    auto e = engine();
    EXPECT_TRUE(e->plan(copy).leftovers.empty());
    EXPECT_EQ(e->leftovers("com.example.tool", "Tool").size(), 3u); // no bundle named: every copy is this one

    e->scan(nullptr);
    const auto result = e->execute({copy}, nullptr);
    ASSERT_EQ(result.apps.size(), 1u);
    EXPECT_EQ(result.apps[0].status, AppUninstallStatus::complete);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(lib + "/Caches/com.example.tool/data"));
    EXPECT_TRUE(fs::exists(lib + "/Preferences/com.example.tool.plist"));
    EXPECT_TRUE(fs::exists(lib + "/Application Support/Tool/data"));
    // The last copy takes its data along.
    EXPECT_EQ(e->plan(kept).leftovers.size(), 3u);
}

TEST_F(DemoHome, LinkedJobFilesProtectTheirLogs)
{
    const auto target = temp / "opt/job.plist";
    test::writePlist(target, PlistValue(PlistValue::Dict{{"Label", PlistValue("Org.Example.Job")},
                                 {"StandardErrorPath", PlistValue(lib + "/Logs/org.example.errors")}}));
    fs::create_directories(lib + "/LaunchAgents");
    fs::create_symlink(target, lib + "/LaunchAgents/linked.plist");
    const auto jobs = engine()->launchdJobLabels();
    EXPECT_EQ(jobs.labels, (std::vector<std::string>{"org.example.job"}));
    EXPECT_EQ(jobs.logPaths, (std::set<std::string>{lib + "/Logs/org.example.errors"}));
}

TEST(UninstallRules, RecencyLooksAtTheFirst200Entries)
{
    test::TempDir temp;
    const auto folder = temp / "com.gone.many";
    for (int i = 0; i < 201; ++i)
        writeBytes(folder / ("f" + std::to_string(i)), 1);
    age(folder, 30);
    const auto listed = FolderListing::names(folder.string());
    ASSERT_EQ(listed.size(), 201u);
    const auto now = Clock::now();
    EXPECT_FALSE(UninstallEngine::recentlyModified(folder.string(), now, UninstallEngine::kRecencyWindowSeconds));
    const auto recent = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(folder / listed[200], recent);
    EXPECT_FALSE(UninstallEngine::recentlyModified(folder.string(), now, UninstallEngine::kRecencyWindowSeconds));
    fs::last_write_time(folder / listed[199], recent);
    EXPECT_TRUE(UninstallEngine::recentlyModified(folder.string(), now, UninstallEngine::kRecencyWindowSeconds));
}

TEST_F(DemoHome, OrphansOldNewAndHeldBack)
{
    bundle("Tool.app", info("com.example.tool", "Tool"));
    const std::vector<std::string> old = {
        "/Caches/com.gone.cache",
        "/Logs/com.gone.helper.log",
        "/Containers/com.gone.sandboxed",
        "/Caches/com.apple.thing",
        "/Caches/com.example.tool.sub",
        "/Caches/com.gone.jobdata",
        "/Logs/com.gone.output",
        "/Caches/com.gone.oldroot",
    };
    for (const auto& p : old) {
        writeBytes(lib + p + "/blob", 16 * 1024);
        age(lib + p, 30);
    }
    writeBytes(lib + "/Caches/com.gone.big/blob", 64 * 1024);
    age(lib + "/Caches/com.gone.big", 30);
    writeBytes(lib + "/Caches/com.gone.fresh/blob", 16 * 1024);
    writeBytes(lib + "/Caches/com.gone.tiny", 10);
    age(lib + "/Caches/com.gone.tiny", 30);
    // The folder itself is old, but one of its first entries changed yesterday.
    age(lib + "/Caches/com.gone.oldroot", 30);
    fs::last_write_time(lib + "/Caches/com.gone.oldroot/blob", fs::file_time_type::clock::now() - std::chrono::hours(24));
    test::writePlist(lib + "/LaunchAgents/job.plist",
        PlistValue(PlistValue::Dict{{"Label", PlistValue("com.gone.jobdata")},
            {"StandardOutPath", PlistValue(lib + "/Logs/com.gone.output")}}));
    age(lib + "/LaunchAgents", 30);

    fullDiskAccess = false;
    auto e = engine();
    const auto result = e->scan(nullptr);
    std::vector<std::string> found;
    for (const auto& o : result.orphans)
        found.push_back(o.path);
    EXPECT_EQ(found, (std::vector<std::string>{lib + "/Caches/com.gone.big", lib + "/Caches/com.gone.cache",
                         lib + "/Logs/com.gone.helper.log"}));
    ASSERT_EQ(result.orphans.size(), 3u);
    EXPECT_EQ(result.orphans[2].bundleId, "com.gone.helper.log");
    EXPECT_EQ(result.orphans[2].name, "log");
    EXPECT_EQ(result.orphans[2].kind, LeftoverKind::logs);
    EXPECT_EQ(result.orphans[0].name, "big");
    EXPECT_EQ(result.orphans[0].kind, LeftoverKind::cache);
    EXPECT_EQ(result.orphanPermissionCount, 1);
    // As measured on this file system (a folder takes no blocks of its own on tmpfs).
    EXPECT_EQ(result.orphanPermissionBytes, SizeMeter::measure(lib + "/Containers/com.gone.sandboxed").value_or(-1));
    EXPECT_GE(result.orphanPermissionBytes, 16 * 1024);
    EXPECT_EQ(result.orphanBytes, result.orphans[0].sizeBytes + result.orphans[1].sizeBytes + result.orphans[2].sizeBytes);

    fullDiskAccess = true;
    const auto again = e->scan(nullptr);
    ASSERT_EQ(again.orphans.size(), 4u);
    EXPECT_EQ(again.orphans[2].kind, LeftoverKind::containers); // equal sizes keep the order found
    EXPECT_EQ(again.orphanPermissionCount, 0);
}

TEST_F(DemoHome, FullUninstallRun)
{
    const auto tool = bundle("Tool.app", info("com.example.tool", "Tool"), PFormat::binary, 32 * 1024);
    const auto pro = bundle("ToolPro.app", info("com.example.tool.pro", "Tool Pro"));
    const auto self = bundle("Zelvo.app", info("com.zelvo.riredarede", "Zelvo"));
    const auto stuck = bundle("Stuck.app", info("com.example.stuck", "Stuck"));
    writeBytes(lib + "/Caches/com.example.tool/blob", 8 * 1024);
    writeBytes(lib + "/Preferences/com.example.tool.plist", 100);
    writeBytes(lib + "/Caches/com.example.tool.pro/blob", 100);
    writeBytes(lib + "/Caches/com.zelvo.riredarede/blob", 100);
    writeBytes(lib + "/Caches/com.example.stuck/blob", 100);
    writeBytes(lib + "/Caches/com.gone.cache/blob", 16 * 1024);
    age(lib + "/Caches/com.gone.cache", 30);
    auto survivor = running->add(77, "com.example.stuck", stuck);
    survivor->diesOnTerm = false;
    survivor->diesOnKill = false;

    auto e = engine();
    const auto scanned = e->scan(nullptr);
    ASSERT_EQ(scanned.orphans.size(), 1u);
    const std::string orphan = scanned.orphans[0].path;

    std::vector<UninstallProgress> progress;
    const auto result = e->execute({tool, orphan, "/etc/passwd", tool, self, stuck},
        [&](const UninstallProgress& p) { progress.push_back(p); });

    // Analysis of three applications, the start of the deletion, one report per deleted path.
    ASSERT_GE(progress.size(), 6u);
    EXPECT_EQ(percents(std::vector(progress.begin(), progress.begin() + 4)), (std::vector<int64_t>{10, 20, 30, 60}));
    EXPECT_EQ(progress[0].phase, "分析关联文件");
    EXPECT_EQ(progress[0].detail, "Tool.app");
    const auto& start = progress[3];
    EXPECT_EQ(start.phase, "执行卸载");
    // Tool + 2 leftovers, self + 1, stuck + 1, the orphan.
    EXPECT_EQ(start.detail, "8 个路径");
    EXPECT_EQ(start.doneItems, 1);
    EXPECT_EQ(start.totalItems, 9);
    EXPECT_EQ(start.failedItems, 1);
    EXPECT_EQ(start.removedBytes, 0);
    const std::vector<UninstallProgress> perPath(progress.begin() + 4, progress.end() - 2);
    ASSERT_EQ(perPath.size(), 4u); // the refused applications' targets are kept
    EXPECT_EQ(perPath.back().doneItems, 5);
    EXPECT_EQ(perPath.back().percent, 60 + 5 * 30 / 9);
    EXPECT_EQ(perPath.back().recentPaths->size(), 4u);
    EXPECT_EQ(perPath.back().recentPaths->front().path, orphan);
    EXPECT_EQ(perPath[0].detail, tool);
    EXPECT_EQ(progress[progress.size() - 2].percent, 92);
    EXPECT_EQ(progress.back().percent, 100);

    EXPECT_FALSE(fs::exists(tool));
    EXPECT_FALSE(fs::exists(lib + "/Caches/com.example.tool"));
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_TRUE(fs::exists(pro));
    EXPECT_TRUE(fs::exists(lib + "/Caches/com.example.tool.pro"));
    EXPECT_TRUE(fs::exists(self));
    EXPECT_TRUE(fs::exists(stuck));
    EXPECT_EQ(survivor->kills, 1);

    EXPECT_EQ(result.removed.size(), 4u);
    EXPECT_GT(result.releasedBytes, 32 * 1024);
    EXPECT_EQ(result.failedCount, 3);
    ASSERT_EQ(result.failed.size(), 3u);
    EXPECT_EQ(result.failed[0], (CleanFailure{"/etc/passwd", "未由本次扫描签发，已拒绝卸载"}));
    EXPECT_EQ(result.quitFailures, (std::vector<CleanFailure>{{self, "不能卸载「钧禾 Zov iz」自身"},
                                       {stuck, "无法结束应用（仍有 1 个进程），未执行卸载"}}));
    ASSERT_EQ(result.apps.size(), 3u);
    EXPECT_EQ(result.apps[0].status, AppUninstallStatus::complete);
    EXPECT_EQ(result.apps[0].quitStatus, AppQuitStatus::notRunning);
    EXPECT_EQ(result.apps[0].removedPaths.size(), 3u);
    EXPECT_EQ(result.apps[1].status, AppUninstallStatus::failed);
    EXPECT_EQ(result.apps[1].quitStatus, AppQuitStatus::notRunning);
    EXPECT_EQ(result.apps[1].remainingPaths[0].reason, "仍存在");
    EXPECT_EQ(result.apps[2].quitStatus, AppQuitStatus::failed);
    EXPECT_TRUE(result.apps[2].stillRunning);

    const auto entries = log->list();
    ASSERT_EQ(entries.size(), 1u);
    const auto& entry = entries[0];
    EXPECT_EQ(entry.id, result.logId);
    EXPECT_EQ(entry.kind, LogKind::uninstall);
    EXPECT_EQ(entry.failedCount, 3);
    EXPECT_EQ(entry.summary, "应用卸载 · 3 个应用 + 1 项残留 · 释放 " + zelvo::Format::bytes(result.releasedBytes, 2) + " · 未执行 2 个应用");
    EXPECT_EQ(entry.details, (std::vector<std::string>{
                                 "Tool：完整卸载（原本未运行，程序文件已删）",
                                 "Zelvo：未执行（原本未运行，程序文件仍在，残留 2 项）",
                                 "Stuck：未执行（未能退出，程序文件仍在，残留 2 项）",
                                 "应用 Tool.app",
                                 "应用 Zelvo.app",
                                 "应用 Stuck.app",
                                 "残留 com.gone.cache",
                                 "✗ /etc/passwd — 未由本次扫描签发，已拒绝卸载",
                                 "✗ " + self + " — 不能卸载「钧禾 Zov iz」自身",
                                 "✗ " + stuck + " — 无法结束应用（仍有 1 个进程），未执行卸载",
                             }));
}

TEST_F(DemoHome, RefusalsAndLimits)
{
    const auto tool = bundle("Tool.app", info("com.example.tool", "Tool"));
    auto e = engine();
    e->scan(nullptr);

    // Not issued, however plausible.
    std::vector<std::string> paths = {tool + "/"};
    for (int i = 0; i < 60; ++i)
        paths.push_back(home + "/Library/Caches/not-issued-" + std::to_string(i));
    const auto result = e->execute(paths, nullptr);
    EXPECT_EQ(result.failedCount, 61);
    EXPECT_EQ(result.failed.size(), 60u);
    EXPECT_TRUE(result.apps.empty());
    EXPECT_TRUE(fs::exists(tool));
    auto entry = log->list().front();
    EXPECT_EQ(entry.summary, "残留清理 · 无可执行目标 · 释放 " + zelvo::Format::bytes(0, 2));
    EXPECT_EQ(entry.details.size(), 10u);

    // Issued but not an application bundle of the allowed folders.
    const std::string outside = (temp / "Outside.app").string();
    fs::create_directories(outside);
    e->setIssuedTargetsForTest({outside, tool}, {});
    std::vector<UninstallProgress> progress;
    const auto second = e->execute({outside}, [&](const UninstallProgress& p) { progress.push_back(p); });
    EXPECT_EQ(second.failed, (std::vector<CleanFailure>{{outside, "不在允许目录中的应用，已拒绝卸载"}}));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(percents(progress), (std::vector<int64_t>{60, 92, 100}));
    EXPECT_EQ(progress[0].detail, "0 个路径");
    EXPECT_EQ(progress[0].totalItems, 1);
}

TEST_F(DemoHome, CancelledRunStillChecksLogsAndFinishes)
{
    const auto first = bundle("First.app", info("com.example.first", "First"));
    const auto second = bundle("Second.app", info("com.example.second", "Second"));
    auto e = engine();
    e->scan(nullptr);
    std::vector<UninstallProgress> progress;
    const auto result = e->execute({first, second}, [&](const UninstallProgress& p) {
        progress.push_back(p);
        if (p.percent < 40)
            TaskRegistry::shared().cancel(TaskKind::uninstall);
    });
    // The analysis stopped after the first application and nothing was deleted.
    EXPECT_EQ(percents(progress), (std::vector<int64_t>{13, 60, 92, 100}));
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(result.removed.empty());
    ASSERT_EQ(result.apps.size(), 1u);
    EXPECT_EQ(result.apps[0].status, AppUninstallStatus::failed);
    EXPECT_EQ(result.apps[0].remainingPaths, (std::vector<CleanFailure>{{first, "仍存在"}}));
    const auto entry = log->list().front();
    EXPECT_EQ(entry.id, result.logId);
    EXPECT_EQ(entry.details[1], "应用 First.app");
    EXPECT_EQ(entry.details[2], "应用 Second.app");
}

TEST_F(DemoHome, AnInstanceStartedDuringTheRunMakesItPartial)
{
    const auto tool = bundle("Tool.app", info("com.example.tool", "Tool"));
    auto late = running->add(90, "com.example.tool", tool);
    late->listedFromCall = 2; // not there when quitting, there at the check afterwards
    auto e = engine();
    e->scan(nullptr);
    const auto result = e->execute({tool}, nullptr);
    ASSERT_EQ(result.apps.size(), 1u);
    EXPECT_TRUE(result.apps[0].bundleRemoved);
    EXPECT_TRUE(result.apps[0].stillRunning);
    EXPECT_EQ(result.apps[0].status, AppUninstallStatus::partial);
    EXPECT_EQ(late->terms, 0);
}

TEST_F(DemoHome, RunQuitsARealRunningApplication)
{
    runningGuard.reset(); // the system's process table
    const auto tool = test::makeBundle(apps, "Tool.app", info("com.example.tool", "Tool"), PFormat::xml, "/bin/sleep");
    const pid_t child = test::startFromBundle(tool, false);
    auto e = engine();
    e->scan(nullptr);
    const auto result = e->execute({tool}, nullptr);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    ASSERT_EQ(result.apps.size(), 1u);
    EXPECT_EQ(result.apps[0].quitStatus, AppQuitStatus::graceful);
    EXPECT_EQ(result.apps[0].status, AppUninstallStatus::complete);
    EXPECT_FALSE(fs::exists(tool));
}
