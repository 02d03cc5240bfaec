#include "platform/SysFiles.h"
#include "safety/LiveCacheGuard.h"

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
#include <sstream>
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
        for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            env.unset(name);
    }
    std::string cache(const std::string& rest) const { return home + "/.cache" + rest; }
    std::string flatpak(const std::string& rest) const { return home + "/.var/app" + rest; }

    test::TempDir tmp;
    std::string home;
    test::ScopedEnv env;
    std::shared_ptr<test::FakeOpenFiles> open = std::make_shared<test::FakeOpenFiles>();
    platform::OpenFiles::Scoped openGuard{open};
    std::shared_ptr<test::FakeProcessTable> procs = std::make_shared<test::FakeProcessTable>();
    platform::ProcessTable::Scoped procsGuard{procs};
};

void touch(const std::string& path) { std::ofstream(path) << "x"; }

} // namespace

TEST_F(LiveCacheGuardTest, OwnerIdsOfCachePaths)
{
    LiveCacheGuard guard{std::vector<std::string>{}};
    guard.setHeldIndexFreshness({}); // every batch reads what processes hold
    struct Case {
        std::string path;
        std::optional<Owner> expected;
    };
    const Case cases[] = {
        // The folder an application names after itself in the cache folder.
        {cache("/org.example.Viewer/thumbs/x"), Owner{"org.example.Viewer", false}},
        {cache("/org.example.Viewer"), Owner{"org.example.Viewer", false}},
        {cache("/pip/x"), std::nullopt}, // no "." in the name
        {cache("/.hidden.cache/x"), std::nullopt},
        {cache("/a|b.c/x"), std::nullopt},
        // A Flatpak app's cache folder, and nothing else of its home.
        {flatpak("/org.example.App/cache"), Owner{"org.example.App", true}},
        {flatpak("/org.example.App/cache/x/y"), Owner{"org.example.App", true}},
        {flatpak("/org.example.App/config/x"), std::nullopt},
        {flatpak("/org.example.App/cacheOld"), std::nullopt},
        // A Snap's cache in a revision folder or its shared folder, never through "current".
        {home + "/snap/firefox/4793/.cache/x", Owner{"snap.firefox", true}},
        {home + "/snap/firefox/common/.cache", Owner{"snap.firefox", true}},
        {home + "/snap/firefox/current/.cache/x", std::nullopt},
        {home + "/snap/firefox/common/.mozilla/x", std::nullopt},
        {"/var/cache/org.example.Viewer/x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(guard.cacheOwnerId(c.path), c.expected) << c.path;
}

TEST_F(LiveCacheGuardTest, CaptureModeUsesTheDemoHome)
{
    env.set("ZELVO_CAPTURE", "1");
    env.set("ZELVO_DEMO_HOME", "/tmp/zelvo-demo");
    LiveCacheGuard guard{std::vector<std::string>{}};
    guard.setHeldIndexFreshness({}); // every batch reads what processes hold
    EXPECT_TRUE(guard.cacheOwnerId("/tmp/zelvo-demo/.cache/com.a.b/x"));
    EXPECT_FALSE(guard.cacheOwnerId(cache("/com.a.b/x")));
    // No handle counts with a demo home.
    open->hold("/tmp/zelvo-demo/x", "viewer");
    EXPECT_EQ(guard.pathsHaveOpenHandle({"/tmp/zelvo-demo/x"}), P::idle);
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
        "/usr/bin/flatpak run --branch=stable org.bigcorp.Writer",
        "/opt/writer/bin/writer --vendor bigcorp",
        "/snap/firefox/4793/usr/lib/firefox/firefox",
        "/usr/bin/cal-tool",
        "/opt/bigcorp/bin/mail",
        "/opt/acme/\u65E5\u672C --run",
        "/opt/\u65E5\u672C\u8A9E/viewer"}};
    guard.setHeldIndexFreshness({}); // every batch reads what processes hold
    EXPECT_EQ(guard.ownerRunning("com.acme.NoteTaker"), P::inUse);           // direct, case ignored
    EXPECT_EQ(guard.ownerRunning("com.bigcorp.Writer"), P::inUse);           // component test
    EXPECT_EQ(guard.ownerRunning("com.app.cal"), P::idle);                   // last piece too short
    EXPECT_EQ(guard.ownerRunning("org.bigcorp.Mail"), P::inUse);             // four letters are enough
    EXPECT_EQ(guard.ownerRunning("org.big.Writer"), P::idle);                // "big" is no distinctive piece
    EXPECT_EQ(guard.ownerRunning("writer"), P::inUse);                       // no dot: direct test only
    EXPECT_EQ(guard.ownerRunning("NoteTaker"), P::inUse);                    // no dot, case ignored
    EXPECT_EQ(guard.ownerRunning("CAL-TOOL"), P::inUse);
    EXPECT_EQ(guard.ownerRunning("snap.firefox"), P::inUse);                 // a Snap's program runs from /snap/<name>
    // Piece lengths count characters: two or three letters of another script are too short.
    EXPECT_EQ(guard.ownerRunning("org.acme.\u65E5\u672C"), P::idle);
    EXPECT_EQ(guard.ownerRunning("com.\u65E5\u672C\u8A9E.Viewer"), P::idle);
    EXPECT_EQ(guard.runningOwner(flatpak("/org.bigcorp.Writer/cache/x")), "org.bigcorp.Writer");
    EXPECT_EQ(guard.runningOwner(home + "/snap/firefox/common/.cache/mozilla"), "firefox");
    EXPECT_EQ(guard.runningOwner(cache("/com.nobody.Thing/x")), std::nullopt);
    // A process holding a file names the owner before any of these tests.
    open->hold(cache("/pip/http/x"), "pip");
    guard.beginBatch();
    EXPECT_EQ(guard.runningOwner(cache("/pip")), "pip");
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
        {203, 1, "foo", "/opt/foo/foo --new-window", "/opt/foo/foo"},
        {204, 203, "foo-helper", std::nullopt, "/opt/foo/lib/helper"},
        {205, 1, "kworker/0:1", std::nullopt, std::nullopt},
        {0, 0, "swapper", std::nullopt, std::nullopt},
    };
    // Started from the desktop entry com.foo.App: its helper runs in the same unit.
    procs->launched = {{203, "com.foo.App"}, {204, "com.foo.App"}};
    LiveCacheGuard guard;
    guard.setHeldIndexFreshness({}); // every batch reads what processes hold
    const auto table = guard.loadProcessTable();
    ASSERT_TRUE(table);
    const std::vector<std::string> expected = {"/sbin/init splash", "/usr/local/bin/lsofx",
        "/opt/foo/foo --new-window com.foo.App", "/opt/foo/lib/helper com.foo.App", "kworker/0:1"};
    EXPECT_EQ(*table, expected);
    EXPECT_EQ(guard.ownerRunning("com.foo.App"), P::inUse) << "the entry's id names the application";
    // The table is reused until a batch begins.
    const int launchReads = procs->launchReads.load();
    guard.loadProcessTable();
    EXPECT_EQ(procs->listCalls.load(), 1);
    EXPECT_EQ(procs->launchReads.load(), launchReads);
    guard.beginBatch();
    guard.loadProcessTable();
    EXPECT_EQ(procs->listCalls.load(), 2);
}

TEST_F(LiveCacheGuardTest, BatchesForgetOwnerAnswers)
{
    LiveCacheGuard guard;
    guard.setHeldIndexFreshness({}); // every batch reads what processes hold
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
    guard.setHeldIndexFreshness({}); // every batch reads what processes hold
    EXPECT_EQ(guard.ownerRunning("com.example.App"), P::unknown);
    EXPECT_TRUE(guard.shouldRefuseLiveUserCache(cache("/com.example.App/x")));
    EXPECT_EQ(guard.runningOwner(cache("/com.example.App/x")), std::nullopt);
    procs->failing = false;
    EXPECT_EQ(guard.ownerRunning("com.example.App"), P::idle);
}

TEST_F(LiveCacheGuardTest, FixedTableNeverReadsTheSystem)
{
    LiveCacheGuard guard{std::vector<std::string>{}};
    guard.setHeldIndexFreshness({}); // every batch reads what processes hold
    EXPECT_EQ(guard.ownerRunning("com.example.App"), P::idle);
    EXPECT_EQ(procs->listCalls.load(), 0);
}

// What this user's processes hold keeps the path and everything above it, never a neighbour.
TEST_F(LiveCacheGuardTest, HeldFilesKeepTheirFolders)
{
    const std::string held = cache("/viewer/data/blob");
    open->hold(held, "viewer");
    open->hold(cache("/viewer-2/x"), "other", 901);
    open->hold(cache("/pip (old)/x"), "other", 901);
    LiveCacheGuard guard{std::vector<std::string>{}};
    guard.setHeldIndexFreshness({}); // every batch reads what processes hold
    struct Case {
        std::string path;
        P expected;
    };
    const Case cases[] = {
        {held, P::inUse},
        {cache("/viewer/data"), P::inUse},
        {cache("/viewer"), P::inUse},
        {home + "/.cache", P::inUse},
        {cache("/viewer/data/blob2"), P::idle},
        {cache("/viewer/other"), P::idle},
        {cache("/pip"), P::idle}, // "/pip (old)" sorts between but is not below it
        {cache("/vie"), P::idle},
    };
    for (const auto& c : cases)
        EXPECT_EQ(guard.heldUnder(c.path), c.expected) << c.path;
    std::string holder;
    EXPECT_EQ(guard.heldUnder(cache("/viewer"), &holder), P::inUse);
    EXPECT_EQ(holder, "viewer");
    EXPECT_EQ(guard.pathsHaveOpenHandle({cache("/viewer/data")}), P::idle); // exact files only
    EXPECT_EQ(guard.pathsHaveOpenHandle({cache("/x"), held}), P::inUse);
}

// The kernel names a held file where it really is: a cache folder or a whole home reached through
// a link holds what lies behind the link, and the path as written finds it.
TEST_F(LiveCacheGuardTest, HeldFilesBehindLinksKeepTheLinkedPaths)
{
    fs::create_directories(home + "/disk/cache/viewer/data");
    fs::create_directory_symlink(home + "/disk/cache", home + "/.cache");
    fs::create_directory_symlink(home, tmp.path().string() + "-linked-home");
    const std::string linkedHome = tmp.path().string() + "-linked-home";
    open->hold(home + "/disk/cache/viewer/data/blob", "viewer");
    LiveCacheGuard guard{std::vector<std::string>{}};
    guard.setHeldIndexFreshness({});
    for (const std::string& path : {cache("/viewer"), cache("/viewer/data"), cache("/viewer/data/blob"),
             linkedHome + "/.cache/viewer", linkedHome + "/disk/cache/viewer/data"}) {
        guard.beginBatch();
        EXPECT_EQ(guard.heldUnder(path), P::inUse) << path;
        EXPECT_TRUE(guard.shouldRefuseLiveUserCache(path)) << path;
    }
    EXPECT_EQ(guard.pathsHaveOpenHandle({cache("/viewer/data/blob")}), P::inUse);
    EXPECT_EQ(guard.pathsHaveOpenHandle({linkedHome + "/.cache/viewer/data/blob"}), P::inUse);
    EXPECT_EQ(guard.heldUnder(cache("/other")), P::idle);
    // A link that is itself the item is not followed: removing it leaves what it points at.
    fs::create_directory_symlink(home + "/disk/cache/viewer", home + "/disk/cache/pointer");
    EXPECT_EQ(guard.heldUnder(cache("/pointer")), P::idle);
    fs::remove(linkedHome);
}

TEST_F(LiveCacheGuardTest, HeldFilesOfThisProgramItsChildrenAndFileToolsDoNotCount)
{
    open->self = 100;
    open->processes = {{1, 0, "systemd", "systemd"}, {100, 1, "tests", "tests"}, {101, 100, "child", "child"},
        {102, 101, "grandchild", "grandchild"}, {200, 1, "du", "du"}, {201, 1, "viewer", "org.example.Viewer"}};
    for (int pid : {1, 100, 101, 102, 200})
        open->files.push_back({cache("/p" + std::to_string(pid)), pid});
    open->files.push_back({cache("/viewer/x"), 201});
    LiveCacheGuard guard{std::vector<std::string>{}};
    EXPECT_EQ(guard.heldUnder(cache("/p1")), P::inUse); // process 1 is never this program
    for (int pid : {100, 101, 102, 200})
        EXPECT_EQ(guard.heldUnder(cache("/p" + std::to_string(pid))), P::idle) << pid;
    EXPECT_EQ(guard.runningOwner(cache("/viewer")), "org.example.Viewer"); // the desktop entry's id

    // The snapshot is kept for the batch; a batch that begins within the freshness reuses it, a
    // later one reads again.
    const int snapshots = open->snapshots.load();
    guard.heldUnder(cache("/viewer"));
    EXPECT_EQ(open->snapshots.load(), snapshots);
    guard.beginBatch();
    guard.heldUnder(cache("/viewer"));
    EXPECT_EQ(open->snapshots.load(), snapshots);
    guard.setHeldIndexFreshness({});
    guard.beginBatch();
    guard.heldUnder(cache("/viewer"));
    EXPECT_EQ(open->snapshots.load(), snapshots + 1);
}

TEST_F(LiveCacheGuardTest, UnreadableProcessListRefusesEverything)
{
    open->failing = true;
    LiveCacheGuard guard{std::vector<std::string>{}};
    guard.setHeldIndexFreshness({}); // every batch reads what processes hold
    EXPECT_EQ(guard.heldUnder(cache("/anything")), P::unknown);
    EXPECT_TRUE(guard.shouldRefuseLiveUserCache(home + "/Downloads/movie.part"));
    touch(home + "/x.db");
    EXPECT_EQ(guard.sqliteFamilyInUse(home + "/x.db"), P::unknown);
    EXPECT_EQ(guard.runningOwner(cache("/anything")), std::nullopt);
}

TEST_F(LiveCacheGuardTest, SqliteFamilyProbesExistingFilesOnly)
{
    const std::string base = home + "/store.db";
    LiveCacheGuard guard{std::vector<std::string>{}};
    guard.setHeldIndexFreshness({}); // every batch reads what processes hold
    EXPECT_EQ(guard.sqliteFamilyInUse(base + "-journal"), P::idle);
    EXPECT_EQ(open->snapshots.load(), 0);
    EXPECT_EQ(guard.pathsHaveOpenHandle({}), P::idle);
    EXPECT_EQ(open->snapshots.load(), 0);

    touch(base);
    touch(base + "-shm");
    touch(base + "-journal");
    EXPECT_EQ(guard.sqliteFamilyInUse(base + "-journal"), P::idle);
    open->hold(base + "-journal", "writer"); // the journal itself is never asked about
    guard.beginBatch();
    EXPECT_EQ(guard.sqliteFamilyInUse(base), P::idle);
    open->hold(base + "-shm", "writer");
    guard.beginBatch();
    EXPECT_EQ(guard.sqliteFamilyInUse(base + "-journal"), P::inUse);
    // The write-ahead log held open keeps the database too.
    open->releaseAll();
    touch(base + "-wal");
    open->hold(base + "-wal", "writer");
    guard.beginBatch();
    EXPECT_EQ(guard.sqliteFamilyInUse(base), P::inUse);
}

TEST_F(LiveCacheGuardTest, LiveUserCacheRefusals)
{
    const std::string idle = cache("/com.example.Idle");
    fs::create_directories(idle + "/sub");
    touch(idle + "/data.sqlite");
    touch(idle + "/plain.txt");
    const std::string container = flatpak("/com.example.Idle/cache");
    fs::create_directories(container);

    LiveCacheGuard guard{std::vector<std::string>{"/usr/bin/other-app"}};
    guard.setHeldIndexFreshness({}); // every batch reads what processes hold
    EXPECT_FALSE(guard.shouldRefuseLiveUserCache(idle));
    EXPECT_FALSE(guard.shouldRefuseLiveUserCache(container));
    EXPECT_FALSE(guard.shouldRefuseLiveUserCache(home + "/.xsession-errors"));
    open->hold(idle + "/data.sqlite", "viewer");
    open->hold(container + "/fontconfig/x", "viewer");
    open->hold(home + "/.xsession-errors", "gnome-session-binary", 950);
    guard.beginBatch();
    EXPECT_TRUE(guard.shouldRefuseLiveUserCache(idle));
    EXPECT_TRUE(guard.shouldRefuseLiveUserCache(container));
    EXPECT_TRUE(guard.shouldRefuseLiveUserCache(idle + "/data.sqlite"));
    EXPECT_FALSE(guard.shouldRefuseLiveUserCache(idle + "/plain.txt"));
    // Any held file refuses its path, a session's open log too.
    EXPECT_TRUE(guard.shouldRefuseLiveUserCache(home + "/.xsession-errors"));
    // The owner running refuses without any file held.
    LiveCacheGuard running{std::vector<std::string>{"/usr/bin/flatpak run com.example.Idle"}};
    running.setHeldIndexFreshness({}); // every batch reads what processes hold
    open->releaseAll();
    EXPECT_TRUE(running.shouldRefuseLiveUserCache(container + "/plain.txt"));
    EXPECT_FALSE(running.shouldRefuseLiveUserCache(cache("/pip")));
}

TEST(OpenFilesCgroup, DesktopEntryIdFromTheUnitName)
{
    struct Case {
        std::string file;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-firefox\\x2desr-12345.scope\n", "firefox-esr"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-org.mozilla.firefox-2.scope\n",
            "org.mozilla.firefox"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.gnome.Nautilus@abc.service\n",
            "org.gnome.Nautilus"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-kde-org.kde.konsole-77.scope\n", "org.kde.konsole"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-code.service\n", "code"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/vte-spawn-1b2c.scope\n", std::nullopt},
        {"0::/user.slice/user-1000.slice/session-2.scope\n", std::nullopt},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-1234.scope\n", std::nullopt},
        {"12:pids:/user.slice\n1:name=systemd:/user.slice/app-gnome-x-1.scope\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::OpenFiles::desktopIdFromCgroup(c.file), c.id) << c.file;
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

namespace {

// A /proc file of a process that may end while it is read: empty then, never an exception (the
// standard streams throw when a read fails with "no such process").
std::string procText(const fs::path& path)
{
    return zelvo::platform::sysfiles::read(path.string()).value_or(std::string());
}

} // namespace

// The real /proc shows a file that a real child holds open, and its name.
TEST(LiveCacheGuardReal, FindsAFileHeldOpenByAChild)
{
    test::TempDir tmp;
    test::ScopedEnv env;
    env.unset("ZELVO_CAPTURE");
    const std::string file = (tmp.path() / "held.db").string();
    std::ofstream(file) << "sqlite";

    LiveCacheGuard guard;
    guard.setHeldIndexFreshness({}); // every batch reads what processes hold
    EXPECT_EQ(guard.sqliteFamilyInUse(file), P::idle);
    {
        FileHolder holder(file);
        ASSERT_GT(holder.pid(), 0);
        guard.beginBatch();
        EXPECT_EQ(guard.pathsHaveOpenHandle({file}), P::idle) << "a child of this program does not count";
    }

    // A process this program did not start: the child's child, handed to process 1 when its
    // parent exits at once.
    const std::string marker = (tmp.path() / "started").string();
    const std::string script = "exec 3<'" + file + "'; : >'" + marker + "'; exec /bin/sleep 60." + std::to_string(::getpid());
    pid_t parent = -1;
    const std::string command = "( " + script + " ) & exit 0";
    char* const args[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&parent, "/bin/sh", nullptr, nullptr, args, environ), 0);
    ::waitpid(parent, nullptr, 0);
    // Wait for the settled state: the grandchild has opened the file and become the sleep (the
    // marker is written by the shell just before it execs).
    const std::string mark = "60." + std::to_string(::getpid());
    const auto sleeping = [&] {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string line = procText(entry.path() / "cmdline");
            if (line.find(mark) != std::string::npos && line.starts_with("/bin/sleep"))
                return true;
        }
        return false;
    };
    for (int i = 0; i < 6000 && !(fs::exists(marker) && sleeping()); ++i)
        ::usleep(10'000);
    ASSERT_TRUE(fs::exists(marker));
    ASSERT_TRUE(sleeping());
    guard.beginBatch();
    EXPECT_EQ(guard.pathsHaveOpenHandle({file}), P::inUse);
    EXPECT_EQ(guard.sqliteFamilyInUse(file), P::inUse);
    std::string holder;
    EXPECT_EQ(guard.heldUnder(tmp.path().string(), &holder), P::inUse);
    EXPECT_EQ(holder, "sleep");
    // The grandchild's own id: the one process whose command line names our marker time.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string line = procText(entry.path() / "cmdline");
        if (line.find(mark) != std::string::npos && line.starts_with("/bin/sleep"))
            ::kill(std::stoi(entry.path().filename().string()), SIGKILL);
    }
    for (int i = 0; i < 6000; ++i) {
        guard.beginBatch();
        if (guard.pathsHaveOpenHandle({file}) == P::idle)
            break;
        ::usleep(10'000);
    }
    EXPECT_EQ(guard.pathsHaveOpenHandle({file}), P::idle);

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

namespace {

// A mapped library of this test's own, to be copied where a cache would be.
std::string mappedLibrary(std::string_view name)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(name, slash) != std::string::npos)
            return line.substr(slash);
    }
    return {};
}

// The process whose command line ends in our marker, once it holds `path` the way `table` lists it.
pid_t holderOf(const std::string& mark, const std::string& path)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string line = procText(entry.path() / "cmdline");
        if (line.find(mark) == std::string::npos || line.find("/bin/sh") == 0)
            continue;
        std::error_code ec;
        bool holds = fs::read_symlink(entry.path() / "exe", ec) == path;
        std::istringstream maps(procText(entry.path() / "maps"));
        for (std::string row; !holds && std::getline(maps, row);)
            holds = row.ends_with(" " + path);
        for (const auto& fd : fs::directory_iterator(entry.path() / "fd", ec))
            holds = holds || fs::read_symlink(fd.path(), ec) == path;
        if (holds)
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

} // namespace

// Every way a running program holds a file keeps its folder: a log it writes to (a window
// manager's session log), a library it mapped and closed, the program file it runs from.
TEST(LiveCacheGuardReal, HeldLogsMappedFilesAndRunningProgramsKeepTheirFolders)
{
    const std::string library = mappedLibrary("libstdc++");
    ASSERT_FALSE(library.empty());
    struct Case { const char* name; std::string file; std::string script; const char* holder; };
    test::TempDir tmp;
    test::ScopedEnv env;
    env.unset("ZELVO_CAPTURE");
    const fs::path cache = tmp.path() / "cache";
    fs::create_directories(cache / "bin");
    const std::string mark = "60." + std::to_string(::getpid());
    const std::string log = (cache / "session.log").string();
    const std::string copy = (cache / "libcopy.so").string();
    const std::string program = (cache / "bin" / "sleep").string();
    fs::copy_file(library, copy);
    fs::copy_file("/bin/sleep", program);
    const std::vector<Case> cases{
        {"log open for writing", log, "exec 3>>'" + log + "'; exec /bin/sleep " + mark, "sleep"},
        {"mapped, descriptor closed", copy, "LD_PRELOAD='" + copy + "' exec /bin/sleep " + mark, "sleep"},
        {"program file it runs", program, "exec '" + program + "' " + mark, "sleep"},
    };
    LiveCacheGuard guard;
    guard.setHeldIndexFreshness({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        guard.beginBatch();
        ASSERT_EQ(guard.heldUnder(cache.string()), P::idle);
        // Handed to process 1 when its parent exits: not a process this program started.
        const std::string command = "( " + c.script + " ) & exit 0";
        char* const args[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()), nullptr};
        pid_t parent = -1;
        ASSERT_EQ(posix_spawn(&parent, "/bin/sh", nullptr, nullptr, args, environ), 0);
        ::waitpid(parent, nullptr, 0);
        pid_t held = -1;
        for (int i = 0; i < 6000 && (held = holderOf(mark, c.file)) < 0; ++i)
            ::usleep(10'000);
        ASSERT_GT(held, 0) << "the holder never started";
        guard.beginBatch();
        std::string holder;
        EXPECT_EQ(guard.heldUnder(cache.string(), &holder), P::inUse);
        EXPECT_EQ(holder, c.holder);
        EXPECT_EQ(guard.pathsHaveOpenHandle({c.file}), P::inUse);
        ::kill(held, SIGKILL);
        for (int i = 0; i < 6000 && fs::exists("/proc/" + std::to_string(held) + "/exe"); ++i)
            ::usleep(10'000);
    }
    guard.beginBatch();
    EXPECT_EQ(guard.heldUnder(cache.string()), P::idle);
}
