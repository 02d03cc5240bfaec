// The junk scan beside a user-space (FUSE) volume whose daemon stopped answering: the scan never
// waits on it past its deadline or a stop, says which volume did not answer, and by default never
// looks at such a volume at all. The volume is a real bindfs mount whose daemon is stopped with
// SIGSTOP; the test always lets the daemon go on and unmounts it, however it ends.

#include "OwnProcesses.h"
#include "Patience.h"
#include "SafetyFakes.h"
#include "TestEnv.h"
#include "junk/CleanEngine.h"
#include "platform/HomeLayout.h"
#include "platform/MountProbe.h"
#include "safety/LiveCacheGuard.h"
#include "safety/PathPolicy.h"
#include "store/LogStore.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <iostream>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace zelvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kBindfs = "/usr/bin/bindfs";

// The line of /proc/self/mountinfo that mounts `point`, or empty.
std::string mountLine(const std::string& point)
{
    for (const std::string& line : test::linesOf(test::readText("/proc/self/mountinfo")))
        for (const auto& entry : platform::parseMountInfo(line))
            if (entry.mountPoint == point)
                return line;
    return {};
}

// A bindfs mirror of `source` at `point`, its daemon a child of this test. Whatever happens, the
// daemon is let go on, the mirror unmounted and the daemon waited for when this object goes.
class StoppableMirror {
public:
    StoppableMirror(const std::string& source, const std::string& point) : m_point(point)
    {
        if (::geteuid() != 0) {
            m_why = "mounting a FUSE file system needs root here";
            return;
        }
        if (::access(kBindfs, X_OK) != 0) {
            m_why = std::string(kBindfs) + " is missing (scripts/setup.sh installs bindfs)";
            return;
        }
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) {
            m_why = std::string("/dev/fuse cannot be opened here (") + std::strerror(errno) + ")";
            return;
        }
        ::close(fuse);
        std::vector<std::string> args{kBindfs, "-f", "-o", "fsname=zelvo-test-mirror", source, point};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int rc = ::posix_spawn(&m_pid, kBindfs, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            m_pid = 0;
            m_why = std::string("bindfs could not be started (") + std::strerror(rc) + ")";
            return;
        }
        const auto until = std::chrono::steady_clock::now() + test::patience(20s);
        while (mountLine(point).empty() && std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                m_why = "bindfs could not mount here (it exited with status " + std::to_string(status) + ")";
                return;
            }
            std::this_thread::sleep_for(5ms);
        }
        if (mountLine(point).empty())
            m_why = "bindfs did not mount within the wait";
    }

    ~StoppableMirror()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        if (!mountLine(m_point).empty())
            ::umount2(m_point.c_str(), MNT_DETACH);
        if (m_pid <= 0)
            return;
        // Unmounted, the daemon ends by itself; one that does not is ended.
        const auto until = std::chrono::steady_clock::now() + test::patience(20s);
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        // The scans' looks that were stuck on it come back now.
        const auto back = std::chrono::steady_clock::now() + test::patience(20s);
        while (MountProbe::looksStillRunning() > 0 && std::chrono::steady_clock::now() < back)
            std::this_thread::sleep_for(2ms);
    }

    StoppableMirror(const StoppableMirror&) = delete;
    StoppableMirror& operator=(const StoppableMirror&) = delete;

    // Why the mirror could not be had; empty when it is mounted.
    const std::string& unavailable() const { return m_why; }
    void stop() { ::kill(m_pid, SIGSTOP); }

private:
    std::string m_point;
    pid_t m_pid = 0;
    std::string m_why;
};

bool offers(const CleanScanResult& result, const std::string& path)
{
    for (const CleanCategory& category : result.categories)
        for (const CleanItem& item : category.items)
            if (item.path == path)
                return true;
    return false;
}

} // namespace

TEST(JunkVolume, AStalledUserSpaceVolumeNeverHoldsTheScan)
{
    test::OwnProcessesOnly processes;
    test::WorkDir work;
    PathPolicy::ScopedOrdinaryFolder ordinary(work.path());
    test::ScopedEnv env;
    test::useMadeHome(env, work / "home", work / "data");
    LogStore log(fs::path(work / "data/cleanup-logs.json"));
    SettingsStore settings(fs::path(work / "data/settings.json"));

    HomeLayout layout = HomeLayout::resolve(work / "home", [](std::string_view) { return std::nullopt; });
    layout.systemRoot = work / "system";
    fs::create_directories(layout.cacheHome + "/thumbnails");
    test::writeText(layout.cacheHome + "/thumbnails/a.png", "png");
    const std::string uid = std::to_string(::getuid());
    const std::string source = work / "mirrored";
    fs::create_directories(source + "/.Trash-" + uid + "/files");
    fs::create_directories(source + "/.Trash-" + uid + "/info");
    test::writeText(source + "/.Trash-" + uid + "/files/movie.mkv", "movie");
    test::writeText(source + "/.Trash-" + uid + "/info/movie.mkv.trashinfo", "[Trash Info]\nPath=/x/movie.mkv\n");
    const std::string point = work / "volume";
    fs::create_directories(point);

    StoppableMirror mirror(source, point);
    if (!mirror.unavailable().empty())
        GTEST_SKIP() << "no FUSE volume here: " << mirror.unavailable();
    // The layout's mount table names the real mount, as the machine's does.
    fs::create_directories(layout.systemRoot + "/proc/self");
    test::writeText(layout.mountTable(), mountLine(point) + "\n");
    const std::string entry = point + "/.Trash-" + uid + "/files/movie.mkv";

    CleanEngine engine(layout, CleanEngine::Stores{&log, &settings});
    // Asked to, a scan looks at the volume while it answers.
    engine.setVolumeSearch({.userSpace = true}, test::patience(30s));
    const CleanScanResult answering = engine.scan(false, nullptr);
    EXPECT_TRUE(offers(answering, entry)) << "the mirror's Trash was not read while it answered";
    EXPECT_TRUE(answering.silentVolumes.empty());

    mirror.stop();

    // A stop ends the scan whatever the volume does, with no deadline in sight.
    engine.setVolumeSearch({.userSpace = true}, 24h);
    auto stopped = std::async(std::launch::async, [&] { return engine.scan(false, nullptr); });
    const auto until = std::chrono::steady_clock::now() + test::patience(30s);
    while (MountProbe::looksStillRunning() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_GT(MountProbe::looksStillRunning(), 0u) << "the scan never looked at the volume";
    const auto stopAt = std::chrono::steady_clock::now();
    TaskRegistry::shared().cancel(TaskKind::scan);
    ASSERT_EQ(stopped.wait_for(test::patience(60s)), std::future_status::ready) << "the stop did not end the scan";
    // Told, not asserted: a loaded machine may take longer.
    std::cout << "[   NOTE   ] the stopped scan returned "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopAt).count()
              << " ms after the stop\n";
    const CleanScanResult afterStop = stopped.get();
    EXPECT_TRUE(afterStop.cancelled);
    EXPECT_FALSE(offers(afterStop, entry));

    // Past its deadline the scan goes on without the volume and names it; the look still stuck
    // from before is not joined by another.
    engine.setVolumeSearch({.userSpace = true}, 300ms);
    const CleanScanResult late = engine.scan(false, nullptr);
    EXPECT_FALSE(late.cancelled);
    EXPECT_EQ(late.silentVolumes, std::vector<std::string>{point});
    EXPECT_FALSE(offers(late, entry));
    EXPECT_TRUE(offers(late, layout.cacheHome + "/thumbnails")) << "the rest of the scan did not go on";
    EXPECT_EQ(MountProbe::looksStillRunning(), 1u);

    // By default a user-space volume is never looked at: nothing waits on it, nothing is named.
    CleanEngine usual(layout, CleanEngine::Stores{&log, &settings});
    const CleanScanResult byDefault = usual.scan(false, nullptr);
    EXPECT_TRUE(byDefault.silentVolumes.empty());
    EXPECT_FALSE(offers(byDefault, entry));
    EXPECT_EQ(MountProbe::looksStillRunning(), 1u);
}
