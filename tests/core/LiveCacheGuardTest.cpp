#include "LiveCacheGuard.h"

#include "SafetyFakes.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>

using namespace zelvo;
using P = LiveCacheGuard::ProbeState;
namespace fs = std::filesystem;

extern char** environ;

namespace {

using Owner = LiveCacheGuard::CacheOwner;

// HOME points at a scratch folder (no capture mode, so the guard probes), with fake system layers.
class LiveCacheGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = tmp.path().string();
        env.unset("ZELVO_CAPTURE");
        env.set("HOME", home);
    }
    std::string lib(const std::string& rest) const { return home + "/Library" + rest; }

    test::TempDir tmp;
    std::string home;
    test::ScopedEnv env;
    std::shared_ptr<test::FakeLsof> lsof = std::make_shared<test::FakeLsof>();
    platform::Lsof::Scoped lsofGuard{lsof};
    std::shared_ptr<test::FakeProcessTable> procs = std::make_shared<test::FakeProcessTable>();
    platform::ProcessTable::Scoped procsGuard{procs};
};

void touch(const std::string& path) { std::ofstream(path) << "x"; }

Shell::Result result(int code, std::string out, bool timedOut = false) { return {code, std::move(out), "", timedOut}; }

} // namespace

TEST_F(LiveCacheGuardTest, OwnerIdsOfCachePaths)
{
    LiveCacheGuard guard{std::vector<std::string>{}};
    struct Case {
        std::string path;
        std::optional<Owner> expected;
    };
    const Case cases[] = {
        {lib("/Caches/com.example.App/fsCachedData/x"), Owner{"com.example.App", false}},
        {lib("/Caches/com.example.App"), Owner{"com.example.App", false}},
        {lib("/Caches/Homebrew/x"), std::nullopt},
        {lib("/Caches/.hidden.cache/x"), std::nullopt},
        {lib("/Caches/a|b.c/x"), std::nullopt},
        {lib("/Containers/com.example.App/Data/Library/Caches"), Owner{"com.example.App", true}},
        {lib("/Containers/com.example.App/Data/Library/Caches/x/y"), Owner{"com.example.App", true}},
        {lib("/Containers/com.example.App/Data/Library/Preferences/x"), std::nullopt},
        {lib("/Containers/com.example.App/Data/Library/CachesOld"), std::nullopt},
        {lib("/Group Containers/group.com.example.shared/Library/Caches/x"), Owner{"group.com.example.shared", true}},
        {lib("/Group Containers/ABCDE12345.com.example.shared/Caches"), Owner{"ABCDE12345.com.example.shared", true}},
        {lib("/Group Containers/group.com.example.shared/Documents/x"), std::nullopt},
        {"/Library/Caches/com.example.App/x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(guard.cacheOwnerId(c.path), c.expected) << c.path;
}

TEST_F(LiveCacheGuardTest, CaptureModeUsesTheDemoHome)
{
    env.set("ZELVO_CAPTURE", "1");
    env.set("ZELVO_DEMO_HOME", "/tmp/zelvo-demo");
    LiveCacheGuard guard{std::vector<std::string>{}};
    EXPECT_TRUE(guard.cacheOwnerId("/tmp/zelvo-demo/Library/Caches/com.a.b/x"));
    EXPECT_FALSE(guard.cacheOwnerId(lib("/Caches/com.a.b/x")));
    // No tool runs with a demo home.
    EXPECT_EQ(guard.pathsHaveOpenHandle({"/tmp/zelvo-demo/x"}), P::idle);
    EXPECT_TRUE(lsof->recorded().empty());
}

TEST(LiveCacheGuardTokens, ContainsToken)
{
    struct Case {
        const char* text;
        const char* token;
        bool expected;
    };
    const Case cases[] = {
        {"/opt/acmesoft/bin/x", "acme", false},
        {"/usr/bin/notes", "note", false},
        {"/usr/bin/acme-tool", "acme", true},
        {"/usr/bin/acme.tool", "acme", true},
        {"ACME", "acme", true},
        {"xacme acme", "acme", true},
        {"anything", "", false},
        {"caf\xC3\xA9" "acme", "acme", true}, // non-ASCII bytes separate
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiveCacheGuard::containsToken(c.text, c.token), c.expected) << c.text << " / " << c.token;
}

TEST_F(LiveCacheGuardTest, OwnerTestsDirectAndByComponents)
{
    LiveCacheGuard guard{std::vector<std::string>{
        "/usr/lib/x/bin/helper --profile com.acme.notetaker.sync",
        "/Applications/Writer.app/Contents/MacOS/Writer --vendor bigcorp",
        "/usr/bin/cal-tool",
        "/opt/acme/\u65E5\u672C --run",
        "/opt/\u65E5\u672C\u8A9E/viewer"}};
    EXPECT_EQ(guard.ownerRunning("com.acme.NoteTaker"), P::inUse);           // direct, case ignored
    EXPECT_EQ(guard.ownerRunning("com.bigcorp.Writer"), P::inUse);           // component test
    EXPECT_EQ(guard.ownerRunning("com.app.cal"), P::idle);                   // last piece too short
    EXPECT_EQ(guard.ownerRunning("org.big.Writer"), P::idle);                // "big" is no distinctive piece
    EXPECT_EQ(guard.ownerRunning("Writer"), P::inUse);                       // no dot: direct test only
    // Piece lengths count characters: two or three letters of another script are too short.
    EXPECT_EQ(guard.ownerRunning("org.acme.\u65E5\u672C"), P::idle);
    EXPECT_EQ(guard.ownerRunning("com.\u65E5\u672C\u8A9E.Viewer"), P::idle);
    EXPECT_EQ(guard.runningOwner(lib("/Caches/com.bigcorp.Writer/x")), "com.bigcorp.Writer");
    EXPECT_EQ(guard.runningOwner(lib("/Group Containers/group.com.bigcorp.Writer/Caches/x")), "com.bigcorp.Writer");
    EXPECT_EQ(guard.runningOwner(lib("/Group Containers/ABCDE12345.com.bigcorp.Writer/Caches")), "com.bigcorp.Writer");
    EXPECT_EQ(guard.runningOwner(lib("/Caches/com.nobody.Thing/x")), std::nullopt);
}

TEST_F(LiveCacheGuardTest, ProcessTableLeavesOutThisProgramItsChildrenAndTools)
{
    procs->self = 100;
    procs->processes = {
        {1, 0, "init", "/sbin/init splash", "/sbin/init"},
        {100, 1, "tests", "/build/tests", "/build/tests"},
        {101, 100, "sudo", "/usr/bin/sudo -n lsof", "/usr/bin/sudo"},
        {102, 101, "lsof", "/usr/bin/lsof -F n", "/usr/bin/lsof"},
        {200, 1, "ls", "/bin/ls -la", "/bin/ls"},
        {201, 1, "lsof", std::nullopt, std::nullopt},
        {202, 1, "lsofx", "/usr/local/bin/lsofx", "/usr/local/bin/lsofx"},
        {203, 1, "Foo", "/Applications/Foo.app/Contents/MacOS/Foo", "/Applications/Foo.app/Contents/MacOS/Foo"},
        {204, 1, "Helper", std::nullopt, "/Applications/Foo.app/Contents/Frameworks/H.app/Contents/MacOS/Helper"},
        {205, 1, "kworker/0:1", std::nullopt, std::nullopt},
        {0, 0, "swapper", std::nullopt, std::nullopt},
    };
    procs->bundles["/Applications/Foo.app"] = "com.foo.app";
    LiveCacheGuard guard;
    const auto table = guard.loadProcessTable();
    ASSERT_TRUE(table);
    const std::vector<std::string> expected = {"/sbin/init splash", "/usr/local/bin/lsofx",
        "/Applications/Foo.app/Contents/MacOS/Foo com.foo.app",
        "/Applications/Foo.app/Contents/Frameworks/H.app/Contents/MacOS/Helper com.foo.app", "kworker/0:1"};
    EXPECT_EQ(*table, expected);
    // Bundle ids are read once per bundle; the table is reused until a batch begins.
    EXPECT_EQ(procs->bundleReads.load(), 1);
    guard.loadProcessTable();
    EXPECT_EQ(procs->listCalls.load(), 1);
    guard.beginBatch();
    guard.loadProcessTable();
    EXPECT_EQ(procs->listCalls.load(), 2);
    EXPECT_EQ(procs->bundleReads.load(), 1);
}

TEST_F(LiveCacheGuardTest, BatchesForgetOwnerAnswers)
{
    LiveCacheGuard guard;
    EXPECT_EQ(guard.ownerRunning("com.example.Viewer"), P::idle);
    procs->processes.push_back({300, 1, "Viewer", "/opt/viewer/com.example.viewer", std::nullopt});
    EXPECT_EQ(guard.ownerRunning("com.example.Viewer"), P::idle); // cached for the batch
    guard.beginBatch();
    EXPECT_EQ(guard.ownerRunning("com.example.Viewer"), P::inUse);
}

TEST_F(LiveCacheGuardTest, UnreadableProcessTableRefusesAndIsNotCached)
{
    procs->failing = true;
    LiveCacheGuard guard;
    EXPECT_EQ(guard.ownerRunning("com.example.App"), P::unknown);
    EXPECT_TRUE(guard.shouldRefuseLiveUserCache(lib("/Caches/com.example.App/x")));
    EXPECT_EQ(guard.runningOwner(lib("/Caches/com.example.App/x")), std::nullopt);
    procs->failing = false;
    EXPECT_EQ(guard.ownerRunning("com.example.App"), P::idle);
}

TEST_F(LiveCacheGuardTest, FixedTableNeverReadsTheSystem)
{
    LiveCacheGuard guard{std::vector<std::string>{}};
    EXPECT_EQ(guard.ownerRunning("com.example.App"), P::idle);
    EXPECT_EQ(procs->listCalls.load(), 0);
}

TEST_F(LiveCacheGuardTest, ReadingLsofResults)
{
    const std::string file = home + "/x.db";
    touch(file);
    struct Case {
        Shell::Result answer;
        P expected;
    };
    const Case cases[] = {
        {result(1, ""), P::idle},
        {result(0, ""), P::inUse},
        {result(1, "p12\nn" + file + "\n"), P::inUse},
        {result(1, "p12\n"), P::unknown},
        {result(2, ""), P::unknown},
        {result(-1, "", true), P::unknown},
    };
    for (const auto& c : cases) {
        lsof->respond = [&](const std::string&, const std::vector<std::string>& args) {
            return test::FakeLsof::isModeProbe(args) ? result(0, "p1\nu0\n") : c.answer;
        };
        LiveCacheGuard guard{std::vector<std::string>{}};
        EXPECT_EQ(guard.pathsHaveOpenHandle({file}), c.expected) << c.answer.code << " " << c.answer.stdout;
    }
}

TEST_F(LiveCacheGuardTest, SqliteFamilyProbesExistingFilesOnly)
{
    const std::string base = home + "/store.db";
    LiveCacheGuard guard{std::vector<std::string>{}};
    EXPECT_EQ(guard.sqliteFamilyInUse(base + "-journal"), P::idle);
    EXPECT_TRUE(lsof->recorded().empty());
    EXPECT_EQ(guard.pathsHaveOpenHandle({}), P::idle);
    EXPECT_TRUE(lsof->recorded().empty());

    touch(base);
    touch(base + "-shm");
    touch(base + "-journal");
    EXPECT_EQ(guard.sqliteFamilyInUse(base + "-journal"), P::idle);
    const auto calls = lsof->recorded();
    ASSERT_FALSE(calls.empty());
    const std::vector<std::string> expected = {"-F", "n", "--", base, base + "-shm"};
    EXPECT_EQ(calls.back().args, expected);
    EXPECT_EQ(calls.back().program, "/fake/lsof");
}

TEST_F(LiveCacheGuardTest, LsofModeProbesAndIsKeptAcrossBatches)
{
    struct Case {
        std::string direct;
        std::string sudo;
        std::optional<LiveCacheGuard::LsofMode> expected;
    };
    using M = LiveCacheGuard::LsofMode;
    const Case cases[] = {
        {"p1\nu0\n", "", M::direct},
        {"p1\n", "p1\nu0\n", M::sudo},
        {"p1\n", "p1\n", M::unavailable},
        {"", "", M::unavailable},
    };
    for (const auto& c : cases) {
        lsof->respond = [&](const std::string& program, const std::vector<std::string>&) {
            return result(0, program == "/fake/sudo" ? c.sudo : c.direct);
        };
        LiveCacheGuard guard{std::vector<std::string>{}};
        EXPECT_EQ(guard.detectLsofMode(), c.expected);
    }

    lsof->respond = [](const std::string& program, const std::vector<std::string>& args) {
        if (test::FakeLsof::isModeProbe(args))
            return result(program == "/fake/sudo" ? 0 : 1, "p1\nu0\n");
        return result(1, "");
    };
    LiveCacheGuard guard{std::vector<std::string>{}};
    const std::string file = home + "/a.sqlite";
    touch(file);
    const size_t before = lsof->recorded().size();
    EXPECT_EQ(guard.sqliteFamilyInUse(file), P::idle);
    guard.beginBatch();
    EXPECT_EQ(guard.sqliteFamilyInUse(file), P::idle);
    const auto calls = lsof->recorded();
    size_t probes = 0;
    for (size_t i = before; i < calls.size(); ++i)
        probes += test::FakeLsof::isModeProbe(calls[i].args) ? 1 : 0;
    EXPECT_EQ(calls.size() - before, 4u);
    EXPECT_EQ(probes, 2u) << "the direct and the sudo probe run once, then the mode is kept";
    // Runs go through sudo -n with the lister's path in front of the arguments.
    const std::vector<std::string> expected = {"-n", "/fake/lsof", "-F", "n", "--", file};
    EXPECT_EQ(calls.back().program, "/fake/sudo");
    EXPECT_EQ(calls.back().args, expected);

    lsof->program.reset();
    LiveCacheGuard missing{std::vector<std::string>{}};
    EXPECT_EQ(missing.detectLsofMode(), M::unavailable);
    EXPECT_EQ(missing.sqliteFamilyInUse(file), P::unknown);
}

TEST_F(LiveCacheGuardTest, LiveUserCacheRefusals)
{
    const std::string cache = lib("/Caches/com.example.Idle");
    fs::create_directories(cache + "/sub");
    touch(cache + "/data.sqlite");
    touch(cache + "/data.sqlite-wal");
    touch(cache + "/plain.txt");
    const std::string container = lib("/Containers/com.example.Idle/Data/Library/Caches");
    fs::create_directories(container);

    std::vector<std::vector<std::string>> seen;
    bool openFiles = false;
    lsof->respond = [&](const std::string&, const std::vector<std::string>& args) {
        if (test::FakeLsof::isModeProbe(args))
            return result(0, "p1\nu0\n");
        return openFiles ? result(0, "p9\nf3\nn" + args.back() + "\n") : result(1, "");
    };
    LiveCacheGuard guard{std::vector<std::string>{"/usr/bin/other-app"}};
    EXPECT_FALSE(guard.shouldRefuseLiveUserCache(cache));
    EXPECT_FALSE(guard.shouldRefuseLiveUserCache(container));
    EXPECT_FALSE(guard.shouldRefuseLiveUserCache(lib("/Caches/NoOwner/x.db")));
    openFiles = true;
    EXPECT_TRUE(guard.shouldRefuseLiveUserCache(cache));
    EXPECT_TRUE(guard.shouldRefuseLiveUserCache(container));
    EXPECT_TRUE(guard.shouldRefuseLiveUserCache(cache + "/data.sqlite"));
    EXPECT_FALSE(guard.shouldRefuseLiveUserCache(cache + "/plain.txt"));
    // A container folder is searched as a whole tree.
    bool sawTreeSearch = false;
    for (const auto& call : lsof->recorded()) {
        const std::vector<std::string> tree = {"-F", "pfn", "+D", container};
        sawTreeSearch = sawTreeSearch || call.args == tree;
    }
    EXPECT_TRUE(sawTreeSearch);
    // The owner running refuses without asking the lister.
    LiveCacheGuard running{std::vector<std::string>{"/opt/Idle/com.example.idle"}};
    openFiles = false;
    EXPECT_TRUE(running.shouldRefuseLiveUserCache(cache + "/plain.txt"));
}

namespace {

// A real child process that holds a file open on its standard input until it is stopped.
class FileHolder {
public:
    explicit FileHolder(const std::string& path) : m_seconds("60." + std::to_string(::getpid()))
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, path.c_str(), O_RDONLY, 0);
        char* const argv[] = {const_cast<char*>("/bin/sleep"), m_seconds.data(), nullptr};
        if (posix_spawn(&m_pid, "/bin/sleep", &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~FileHolder() { stop(); }
    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    pid_t pid() const { return m_pid; }
    std::string commandLine() const { return "/bin/sleep " + m_seconds; }

private:
    std::string m_seconds; // unique to this test process, to recognise the child in the table
    pid_t m_pid = -1;
};

} // namespace

// The real lister at its real place finds a file that a real child holds open.
TEST(LiveCacheGuardReal, FindsAFileHeldOpenByAChild)
{
    if (::access("/usr/bin/lsof", X_OK) != 0)
        GTEST_SKIP() << "lsof is not installed at /usr/bin/lsof";
    test::TempDir tmp;
    test::ScopedEnv env;
    env.unset("ZELVO_CAPTURE");
    const std::string file = (tmp.path() / "held.db").string();
    std::ofstream(file) << "sqlite";

    LiveCacheGuard guard;
    EXPECT_EQ(guard.sqliteFamilyInUse(file), P::idle);
    {
        FileHolder holder(file);
        ASSERT_GT(holder.pid(), 0);
        EXPECT_EQ(guard.pathsHaveOpenHandle({file}), P::inUse);
        EXPECT_EQ(guard.sqliteFamilyInUse(file), P::inUse);
    }
    EXPECT_EQ(guard.sqliteFamilyInUse(file), P::idle);

    // The real process table lists process 1 and leaves out this program and its children.
    FileHolder child(file);
    const auto table = guard.loadProcessTable();
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->empty());
    std::ifstream cmdline("/proc/self/cmdline");
    std::string self{std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()};
    std::replace(self.begin(), self.end(), '\0', ' ');
    while (!self.empty() && self.back() == ' ')
        self.pop_back();
    for (const auto& line : *table) {
        EXPECT_NE(line, child.commandLine());
        EXPECT_NE(line, self);
    }
}
