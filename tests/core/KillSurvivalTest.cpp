// Real processes killed with SIGKILL in the middle of a clean, an uninstall, store writes and an
// update's unpacking and staging: every removal has its audit line, the run has its clean-log entry,
// a second uninstall finishes what the killed one began, the stores stay whole, and the next start
// removes what the killed process left behind. ZELVO_TEST_KILL_ROUNDS multiplies the rounds.

#include "FreshProcess.h"
#include "LinuxHome.h"
#include "OwnProcesses.h"
#include "TestEnv.h"
#include "Unprivileged.h"
#include "UpdateTestSupport.h"
#include "apps/UninstallEngine.h"
#include "base/WriterTag.h"
#include "junk/CleanEngine.h"
#include "store/AppPaths.h"
#include "store/LogStore.h"
#include "store/Settings.h"
#include "update/Leftovers.h"
#include "update/UpdateInstaller.h"
#include "update/UpdatePackageLinux.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

using test::linesOf;

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A fresh copy of the test in its part, to be killed; never signalled once it was reaped.
struct Running {
    pid_t pid = -1;
    bool done = false; // ended by itself, and reaped

    explicit Running(const test::ChildOptions& options) : pid(test::startThisTest(options)) {}

    bool endedByItself()
    {
        int status = 0;
        if (!done && pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid)
            done = true;
        return done;
    }
    // Waits until `reached` holds or the child ends by itself.
    void waitUntil(const std::function<bool()>& reached)
    {
        while (!reached() && !endedByItself())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Kills the child unless it ended by itself; true when it was killed.
    bool kill()
    {
        if (pid <= 0 || endedByItself())
            return false;
        ::kill(pid, SIGKILL);
        done = true;
        return test::waitForChild(pid) == -SIGKILL;
    }
};

mode_t modeOf(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

std::vector<fs::path> namesIn(const fs::path& folder, std::string_view part)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().string().find(part) != std::string::npos)
            out.push_back(entry.path());
    return out;
}

// The rounds of a kill test: a few in the suite, more on request.
int rounds(int usual)
{
    const std::string factor = env("ZELVO_TEST_KILL_ROUNDS");
    const int n = factor.empty() ? 1 : std::atoi(factor.c_str());
    return usual * std::max(n, 1);
}

// The paths of audit lines of one status.
std::set<std::string> auditedPaths(const fs::path& audit, std::string_view status)
{
    std::set<std::string> out;
    const std::string field = "\t" + std::string(status) + "\t";
    for (const std::string& line : linesOf(test::readText(audit)))
        if (const size_t at = line.find(field); at != std::string::npos)
            out.insert(line.substr(at + field.size()));
    return out;
}

constexpr const char* kCleanRole = "clean";
constexpr const char* kStoreRole = "store-writes";
constexpr const char* kUpdateRole = "update";

} // namespace

TEST(KillSurvival, CleansKilledMidRunLeaveEveryRemovalRecorded)
{
    if (test::childRole() == kCleanRole) {
        // The capture mode's demo home: every target lies inside it.
        CleanEngine engine;
        engine.execute(linesOf(test::readText(env("ZELVO_TEST_TARGETS"))), nullptr);
        return;
    }
    constexpr int kRounds = 12;
    constexpr int kItems = 150;
    int killed = 0, touchedAll = 0, withLine = 0, withEntry = 0, runsThatRemoved = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        test::TempDir root;
        const std::string home = (root / "home").string();
        const fs::path data = root / "data";
        std::vector<std::string> targets;
        std::string list;
        for (int i = 0; i < kItems; ++i) {
            const std::string item = home + "/.cache/app-" + std::to_string(i);
            fs::create_directories(item + "/sub");
            for (const char* name : {"/a", "/b", "/sub/c"})
                test::writeText(item + name, std::string(2048, 'j'));
            targets.push_back(item);
            list += item + "\n";
        }
        test::writeText(root / "targets", list);
        const fs::path audit = data / "audit/deletions.log";
        Running child({kCleanRole,
            {{"ZELVO_CAPTURE", "1"}, {"ZELVO_DEMO_HOME", home}, {"ZELVO_DATA_DIR", data.string()},
                {"ZELVO_TEST_TARGETS", (root / "targets").string()}}});
        ASSERT_GT(child.pid, 0);
        // Killed after a different number of audit lines each round, some in the middle of a pair.
        const size_t lines = 1 + static_cast<size_t>(round) * 2 * kItems / kRounds;
        child.waitUntil([&] { return linesOf(test::readText(audit)).size() >= lines; });
        killed += child.kill() ? 1 : 0;

        const std::set<std::string> begun = auditedPaths(audit, "begin");
        int touched = 0;
        for (const std::string& item : targets) {
            const bool whole = fs::exists(item + "/a") && fs::exists(item + "/b") && fs::exists(item + "/sub/c");
            if (whole)
                continue;
            ++touched;
            withLine += begun.contains(item) ? 1 : 0;
            EXPECT_TRUE(begun.contains(item)) << item << " lost files without an audit line";
        }
        touchedAll += touched;
        if (touched > 0) {
            ++runsThatRemoved;
            LogStore log(data / "cleanup-logs.json");
            const auto entries = log.list();
            withEntry += entries.size() == 1 ? 1 : 0;
            EXPECT_EQ(entries.size(), 1u) << "a clean that removed something has its entry";
            // Targets left whole: the run was killed before its end, and its entry says so.
            if (entries.size() == 1 && touched < kItems) {
                EXPECT_FALSE(entries.front().finished) << touched << " of " << kItems << " targets touched";
            }
        }
        EXPECT_EQ(modeOf(data), 0700u);
        EXPECT_EQ(modeOf(data / "cleanup-logs.json"), 0600u);
    }
    std::cerr << kRounds << " cleans, " << killed << " killed mid-run; " << withLine << " of " << touchedAll
              << " folders touched have their audit line; " << withEntry << " of " << runsThatRemoved
              << " runs that removed something have their clean-log entry\n";
}

namespace {

constexpr const char* kUninstallRole = "uninstall";
constexpr const char* kFinishRole = "uninstall-finish";

// The user's own applications of the realistic home that the killed runs uninstall.
const std::set<std::string> kUninstalled{"Notely", "Tiler", "Syncd"};

// What the user does: scan, then uninstall the three applications where they are still listed;
// the second run also takes every leftover offered.
void uninstallAsTheUserWould(bool finish)
{
    test::OwnProcessesOnly processes;
    UninstallEngine engine(UninstallEngine::Options{HomeLayout::forDemoHome(env("ZELVO_DEMO_HOME")), true, nullptr,
        [] { return AppCatalog::Options{{"GNOME"}, ""}; }});
    const auto scan = engine.scan(nullptr);
    std::vector<std::string> targets;
    for (const auto& app : scan.apps)
        if (kUninstalled.contains(app.name))
            targets.push_back(app.path);
    if (finish)
        for (const auto& orphan : scan.orphans)
            targets.push_back(orphan.path);
    engine.execute(targets, nullptr);
}

} // namespace

TEST(KillSurvival, UninstallsKilledMidRunAreFinishedByASecondRun)
{
    if (test::childRole() == kUninstallRole || test::childRole() == kFinishRole) {
        uninstallAsTheUserWould(test::childRole() == kFinishRole);
        return;
    }
    const int kRounds = rounds(16);
    std::mt19937 random(30);
    int killed = 0, insideIdentity = 0, halfDone = 0, withEntry = 0, runsThatRemoved = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        test::TempDir root;
        test::LinuxHome home(root / "home");
        // An application folder of many files: a kill lands inside its removal.
        for (int i = 0; i < 1500; ++i) {
            test::writeBytes(home / ("Applications/Tiler/lib/plugins/p" + std::to_string(i)), 64);
            test::writeBytes(home / ("Applications/Tiler/bin/tool" + std::to_string(i)), 64);
        }
        test::age(home.home, 30);
        const fs::path data = root / "data";
        const fs::path audit = data / "audit/deletions.log";

        // Everything an uninstall of the three removes, as their plans name it now.
        std::set<std::string> named;
        {
            UninstallEngine planner(UninstallEngine::Options{home.layout, true, nullptr,
                [] { return AppCatalog::Options{{"GNOME"}, ""}; }});
            for (const std::string& app : {home.notely, home.tiler, home.syncd}) {
                named.insert(app);
                for (const auto& leftover : planner.plan(app).leftovers)
                    named.insert(leftover.path);
            }
        }
        ASSERT_GE(named.size(), 12u);
        const std::string pulseProgram = home.pulse + "/pulse";

        const test::ChildOptions first{kUninstallRole,
            {{"ZELVO_CAPTURE", "1"}, {"ZELVO_DEMO_HOME", home.home.string()}, {"ZELVO_DATA_DIR", data.string()}}};
        {
            Running child(first);
            ASSERT_GT(child.pid, 0);
            if (round % 2 == 0) {
                // Somewhere in the run: after a different number of audit lines each round.
                const size_t lines = 1 + std::uniform_int_distribution<size_t>(0, 2 * named.size())(random);
                child.waitUntil([&] { return linesOf(test::readText(audit)).size() >= lines; });
            } else if (round % 4 == 1) {
                // Inside the removal of an application folder, once its program is gone.
                child.waitUntil([&] { return !fs::exists(home.tilerProgram); });
            } else {
                // Inside the removal of an application folder, anywhere.
                child.waitUntil([&] { return auditedPaths(audit, "begin").contains(home.tiler); });
                std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
            }
            killed += child.kill() ? 1 : 0;
        }
        const bool tilerHalfGone = fs::exists(home.tiler) && !fs::exists(home.tilerProgram);
        insideIdentity += tilerHalfGone ? 1 : 0;

        // What the killed run removed has its audit line, and the run its clean-log entry.
        const std::set<std::string> begun = auditedPaths(audit, "begin");
        bool removedSomething = false, keptSomething = false;
        for (const std::string& path : named) {
            if (fs::exists(fs::symlink_status(path))) {
                keptSomething = true;
                continue;
            }
            removedSomething = true;
            EXPECT_TRUE(begun.contains(path)) << path << " went without an audit line";
        }
        if (removedSomething) {
            ++runsThatRemoved;
            const auto entries = LogStore(data / "cleanup-logs.json").list();
            withEntry += entries.size() == 1 ? 1 : 0;
            EXPECT_EQ(entries.size(), 1u) << "an uninstall that removed something has its entry";
        }
        halfDone += removedSomething && keptSomething ? 1 : 0;

        // The second run, left to finish, removes everything the first one would have.
        Running second({kFinishRole, first.env});
        ASSERT_GT(second.pid, 0);
        ASSERT_EQ(test::waitForChild(second.pid), 0);
        second.done = true;
        for (const std::string& path : named)
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path << " is left after a second uninstall"
                                                               << (tilerHalfGone ? " (killed inside the folder's removal)" : "");
        // Nothing of another application.
        EXPECT_TRUE(fs::exists(pulseProgram));
        EXPECT_TRUE(fs::exists(home.painter));
        EXPECT_TRUE(fs::exists(home.viewerEntry));
    }
    std::cerr << kRounds << " uninstalls, " << killed << " killed mid-run, " << insideIdentity
              << " inside an application folder's removal, " << halfDone << " left half done; "
              << withEntry << " of " << runsThatRemoved << " runs that removed something have their clean-log entry\n";
}

TEST(KillSurvival, StoreWritesKilledLeaveWholeDocumentsAndNoSiblingAfterTheNextStart)
{
    if (test::childRole() == kStoreRole) {
        const fs::path data = env("ZELVO_DATA_DIR");
        SettingsStore settings(data / "settings.json");
        LogStore log(data / "cleanup-logs.json");
        for (int i = 0;; ++i) {
            settings.update([i](AppSettings& s) { s.dismissedAnnouncements.assign(50, "announcement-" + std::to_string(i)); });
            CleanLogEntry entry;
            entry.id = "entry-" + std::to_string(i);
            entry.details.assign(40, std::string(200, 'p'));
            log.append(entry);
        }
    }
    constexpr int kRounds = 40;
    std::mt19937 random(7);
    int leftBehind = 0;
    test::TempDir root;
    const fs::path data = root / "data";
    for (int round = 0; round < kRounds; ++round) {
        Running child({kStoreRole, {{"ZELVO_DATA_DIR", data.string()}}});
        ASSERT_GT(child.pid, 0);
        child.waitUntil([&] { return fs::exists(data / "cleanup-logs.json"); });
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        ASSERT_TRUE(child.kill());
        for (const char* name : {"settings.json", "cleanup-logs.json"}) {
            const auto json = nlohmann::json::parse(test::readText(data / name), nullptr, false);
            EXPECT_TRUE(json.is_object()) << name << " is whole after a kill";
        }
        const auto siblings = namesIn(data, ".tmp");
        leftBehind += static_cast<int>(siblings.size());
        // The next start: what the killed writer left goes, nothing else.
        Leftovers::Places places;
        places.dataFolder = data;
        const auto removed = Leftovers::removeStale(places);
        EXPECT_EQ(removed.size(), siblings.size());
        EXPECT_TRUE(namesIn(data, ".tmp").empty());
        EXPECT_TRUE(fs::exists(data / "settings.json"));
    }
    std::cerr << kRounds << " writers killed; " << leftBehind << " temporary siblings left behind, all removed at the next start\n";
}

TEST(KillSurvival, UpdatesKilledWhileUnpackingOrStagingAreSweptAtTheNextStart)
{
    const std::string app(UpdateInstaller::appName);
    if (test::childRole() == kUpdateRole) {
        platform::UpdatePackage::Scoped backend(std::make_shared<platform::LinuxUpdatePackage>(
            platform::LinuxUpdatePackage::Options{env("ZELVO_TEST_KEY"), env("ZELVO_TEST_TEMP")}));
        const fs::path package = env("ZELVO_TEST_PACKAGE");
        const auto staged = UpdateInstaller::prepare(package, test::sha256Hex(test::readText(package)), "2.1.0", env("ZELVO_TEST_APP"));
        // Staged and never installed: the process goes as one killed before the install would.
        while (staged.ok())
            std::this_thread::sleep_for(std::chrono::seconds(1));
        return;
    }
    test::TempDir dir;
    const fs::path temp = dir / "tmp", applications = dir / "Applications", installed = applications / app;
    fs::create_directories(temp);
    fs::create_directories(applications);
    test::SigningKey key;
    test::TestBundle old;
    old.shortVersion = "2.0.0";
    old.payload = "old version";
    test::writeSealed(old, installed, key);
    test::TestBundle next;
    next.payload = std::string(24 << 20, 'u'); // large enough that unpacking and copying take a while
    test::writeSealed(next, dir / "content" / app, key);
    const fs::path package = dir / "package.tar.gz";
    test::archiveFolder(dir / "content", package);
    test::writeText(package.string() + ".sig", key.sign(test::readText(package)));

    const test::ChildOptions options{kUpdateRole,
        {{"ZELVO_TEST_KEY", key.publicHex()}, {"ZELVO_TEST_TEMP", temp.string()}, {"ZELVO_TEST_PACKAGE", package.string()},
            {"ZELVO_TEST_APP", installed.string()}}};
    // How long one run takes until its bundle is staged.
    const auto start = std::chrono::steady_clock::now();
    {
        Running first(options);
        ASSERT_GT(first.pid, 0);
        first.waitUntil([&] { return !namesIn(applications, ".zelvo-update-").empty() && namesIn(temp, "zelvo-update-").empty(); });
        ASSERT_TRUE(first.kill()) << "the update was staged";
    }
    const auto whole = std::chrono::steady_clock::now() - start;

    constexpr int kRounds = 16;
    int unpackLeft = 0, stagingLeft = 0;
    for (int round = 0; round <= kRounds; ++round) {
        if (round > 0) {
            Running child(options);
            ASSERT_GT(child.pid, 0);
            std::this_thread::sleep_for(whole * round / kRounds);
            child.kill();
        }
        unpackLeft += static_cast<int>(namesIn(temp, "zelvo-update-").size());
        stagingLeft += static_cast<int>(namesIn(applications, ".zelvo-update-").size());
        Leftovers::Places places;
        places.temporaryFolder = temp;
        places.installedApp = installed;
        Leftovers::removeStale(places);
        EXPECT_TRUE(namesIn(temp, "zelvo-update-").empty()) << "round " << round;
        EXPECT_TRUE(namesIn(applications, ".zelvo-update-").empty()) << "round " << round;
        EXPECT_EQ(test::readText(installed / "share/payload.txt"), "old version");
    }
    std::cerr << kRounds + 1 << " updates killed; " << unpackLeft << " unpack folders and " << stagingLeft
              << " staging folders left behind, all removed at the next start\n";
}

// What a running copy uses, and what is not ours, stays.
TEST(Leftovers, OnlyNamesOfWritersThatAreGone)
{
    if (test::childRole() == "nothing")
        return;
    test::TempDir dir;
    const fs::path data = dir / "data", temp = dir / "tmp", applications = dir / "Applications";
    for (const auto& folder : {data, data / "updates", temp, applications})
        fs::create_directories(folder);
    // A process id that is certainly gone: a child that has been reaped.
    const pid_t gone = test::startThisTest({"nothing"});
    test::waitForChild(gone);
    const std::string dead = std::to_string(gone) + "-";
    const std::string live = WriterTag::ownTag();
    const std::string uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    const auto file = [](const fs::path& path) { test::writeText(path, "x"); };
    file(data / ("settings.json." + dead + "0123456789abcdef.tmp"));
    file(data / ("settings.json." + live + "0123456789abcdef.tmp"));
    file(data / "updates" / ("zelvo-riredarede-2.1.0.tar.gz.sig." + dead + "0123456789abcdef.tmp"));
    file(data / "notes.tmp");
    file(data / "settings.json");
    fs::create_directories(temp / ("zelvo-update-" + dead + uuid) / "zelvo-riredarede");
    fs::create_directories(temp / ("zelvo-update-" + live + uuid));
    fs::create_directories(temp / "zelvo-update-other");
    fs::create_directories(temp / ("zelvo-update-" + uuid)); // untagged and new: an older copy may use it
    fs::create_directories(applications / (".zelvo-update-" + dead + "Ab12Cd"));
    fs::create_directories(applications / (".zelvo-update-" + live + "Ab12Cd"));
    // A link with a leftover's name is no folder of ours: left alone, never followed.
    fs::create_directories(dir / "elsewhere/keep");
    fs::create_directory_symlink(dir / "elsewhere", temp / ("zelvo-update-" + dead + "11111111-2222-3333-4444-555555555555"));

    Leftovers::Places places{data, temp, applications / "zelvo-riredarede"};
    const auto removed = Leftovers::removeStale(places);
    const std::set<fs::path> expected{data / ("settings.json." + dead + "0123456789abcdef.tmp"),
        data / "updates" / ("zelvo-riredarede-2.1.0.tar.gz.sig." + dead + "0123456789abcdef.tmp"),
        temp / ("zelvo-update-" + dead + uuid), applications / (".zelvo-update-" + dead + "Ab12Cd")};
    EXPECT_EQ(std::set<fs::path>(removed.begin(), removed.end()), expected);
    EXPECT_TRUE(fs::exists(data / ("settings.json." + live + "0123456789abcdef.tmp")));
    EXPECT_TRUE(fs::exists(temp / ("zelvo-update-" + live + uuid)));
    EXPECT_TRUE(fs::exists(temp / ("zelvo-update-" + uuid)));
    EXPECT_TRUE(fs::exists(dir / "elsewhere/keep"));
    EXPECT_TRUE(fs::exists(data / "notes.tmp"));
}

// The temporary folder is shared: another user's folder stays, whatever it is called, and a
// writer that runs as another user (one this user may not signal) still runs.
TEST(Leftovers, AnotherUsersFoldersAndWritersStay)
{
    if (test::childRole() == "waiting") {
        ::pause(); // a copy of this program that runs until the test ends it
        return;
    }
    if (test::childRole() == "nothing")
        return;
    if (::geteuid() != 0)
        GTEST_SKIP() << "making another user's folders needs root";
    test::TempDir dir;
    const fs::path temp = dir / "tmp";
    fs::create_directories(temp);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(temp.c_str(), 01777);
    const pid_t gone = test::startThisTest({"nothing"});
    test::waitForChild(gone);
    // Root's own running copy: the user nobody may not signal it. Ended with the test.
    struct Running {
        pid_t pid;
        ~Running()
        {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                test::waitForChild(pid);
            }
        }
    } const rootsCopy{test::startThisTest({"waiting"})};
    ASSERT_GT(rootsCopy.pid, 0);
    const std::string uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    const fs::path deadWriters = temp / ("zelvo-update-" + std::to_string(gone) + "-" + uuid);
    const fs::path rootsWriters = temp / ("zelvo-update-" + std::to_string(rootsCopy.pid) + "-" + uuid);
    for (const fs::path& folder : {deadWriters, rootsWriters}) {
        fs::create_directories(folder / "zelvo-riredarede");
        for (const fs::path& made : {folder, folder / "zelvo-riredarede"})
            ASSERT_EQ(::chown(made.c_str(), test::kNobodyUid, test::kNogroupGid), 0);
    }
    const Leftovers::Places places{{}, temp, std::nullopt};

    // Root: the folders are the user nobody's, not root's to clear away.
    EXPECT_TRUE(Leftovers::removeStale(places).empty());
    EXPECT_TRUE(fs::exists(deadWriters / "zelvo-riredarede"));

    // The user nobody: its own folder whose writer is gone goes; the one root's copy writes stays.
    std::vector<fs::path> removed;
    EXPECT_TRUE(test::runUnprivileged([&] {
        removed = Leftovers::removeStale(places);
        return true;
    }));
    EXPECT_EQ(removed, std::vector<fs::path>{deadWriters});
    EXPECT_FALSE(fs::exists(deadWriters));
    EXPECT_TRUE(fs::exists(rootsWriters / "zelvo-riredarede"));
}
