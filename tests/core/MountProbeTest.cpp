// Looks at mounted volumes: which file systems may be looked at, and a look that never answers
// neither holds its caller past the deadline or a stop nor is started a second time.

#include "platform/MountProbe.h"

#include "Patience.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace zelvo;
using namespace std::chrono_literals;

namespace {

platform::MountEntry mount(std::string point, std::string type, std::string source = "/dev/sdb1", bool readOnly = false)
{
    return platform::MountEntry{std::move(point), std::move(type), std::move(source), "8:17", readOnly};
}

// A look that does not answer until the test lets it, as a look stuck on a dead mount.
class Gate {
public:
    void wait()
    {
        std::unique_lock guard(m_lock);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(guard, [this] { return m_open; });
        --m_waiting;
    }
    void open()
    {
        std::lock_guard guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    // Until `count` looks wait at the gate, or the patience runs out.
    bool waitFor(int count)
    {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, test::patience(30s), [&] { return m_waiting >= count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

// Opens the gate when the test ends, however it ends, and waits until every look has finished.
struct OpenAtEnd {
    std::shared_ptr<Gate> gate;
    ~OpenAtEnd()
    {
        gate->open();
        const auto until = std::chrono::steady_clock::now() + test::patience(30s);
        while (MountProbe::looksStillRunning() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(2ms);
    }
};

using Look = std::function<std::string(const platform::MountEntry&)>;

} // namespace

TEST(MountProbe, OnlyLocalBlockAndMemoryFileSystemsAreLookedAt)
{
    // The kernel's own list decides for the types it names; the common disk types stand in for
    // those whose module is not loaded.
    const std::string kernel = "nodev\tsysfs\nnodev\ttmpfs\nnodev\tproc\n\text4\nnodev\toverlay\n\tfuseblk\nnodev\tfuse\n"
                               "\tbtrfs\nnodev\tnfs4\n\tsquashfs\n";
    struct Case {
        platform::MountEntry mount;
        bool byDefault;
        bool withUserSpace;
    };
    const Case cases[] = {
        {mount("/media/usb", "ext4"), true, true},
        {mount("/data", "btrfs"), true, true},
        {mount("/media/stick", "vfat"), true, true},  // not in the kernel's list: a disk type
        {mount("/media/old", "exfat"), true, true},
        {mount("/tmp/ram", "tmpfs", "tmpfs"), true, true},
        {mount("/media/ro", "ext4", "/dev/sdc1", true), false, false},
        {mount("/snap/core/1", "squashfs", "/dev/loop3", true), false, false},
        {mount("/mnt/mirror", "fuse", "/home/u/src"), false, true},
        {mount("/mnt/bind", "fuse.bindfs", "/home/u/src"), false, true},
        {mount("/media/ntfs", "fuseblk", "/dev/sdd1"), false, true},
        {mount("/mnt/remote", "fuse.sshfs", "u@host:"), false, false},
        {mount("/mnt/bucket", "fuse.s3fs", "s3fs"), false, false},
        {mount("/mnt/drive", "fuse.gcsfuse", "bucket"), false, false},
        {mount("/mnt/share", "nfs4", "server:/share"), false, false},
        {mount("/mnt/smb", "cifs", "//server/share"), false, false},
        {mount("/proc", "proc", "proc"), false, false},
        {mount("/", "overlay", "overlay"), false, false},
        {mount("/mnt/what", "madeupfs", "x"), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MountProbe::reachable(c.mount, {}, kernel), c.byDefault) << c.mount.fsType << " " << c.mount.mountPoint;
        EXPECT_EQ(MountProbe::reachable(c.mount, {.userSpace = true}, kernel), c.withUserSpace)
            << c.mount.fsType << " " << c.mount.mountPoint;
    }
}

TEST(MountProbe, ReadsTheMountTableWithItsOptions)
{
    const auto entries = platform::parseMountInfo("45 27 0:40 / /tmp/a\\040b rw,nosuid - fuse /src rw,user_id=0\n"
                                                  "46 27 8:17 / /media/usb ro,relatime shared:5 - ext4 /dev/sdb1 ro\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mountPoint, "/tmp/a b");
    EXPECT_EQ(entries[0].fsType, "fuse");
    EXPECT_EQ(entries[0].device, "0:40");
    EXPECT_FALSE(entries[0].readOnly);
    EXPECT_EQ(entries[1].device, "8:17");
    EXPECT_TRUE(entries[1].readOnly);
}

TEST(MountProbe, AVolumeThatDoesNotAnswerIsLeftBehindAndNotAskedAgain)
{
    const auto gate = std::make_shared<Gate>();
    OpenAtEnd atEnd{gate};
    const std::vector<platform::MountEntry> mounts{mount("/media/a", "ext4"), mount("/media/dead", "ext4"), mount("/media/b", "xfs")};
    auto started = std::make_shared<std::atomic<int>>(0);
    const Look look = [gate, started](const platform::MountEntry& m) {
        started->fetch_add(1);
        if (m.mountPoint == "/media/dead")
            gate->wait();
        return "answer of " + m.mountPoint;
    };

    // The others answer; the dead one does not, and the call goes on without it.
    // The deadline only bounds the wait for the dead one; the others have ample time to answer.
    const auto first = MountProbe::runAll<std::string>(mounts, look, {.deadline = test::patience(2s)});
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], "answer of /media/a");
    EXPECT_FALSE(first[1].has_value());
    EXPECT_EQ(first[2], "answer of /media/b");
    ASSERT_TRUE(gate->waitFor(1)) << "the look at the dead volume never started";

    // While that look is stuck, the volume is not looked at again: no second thread waits on it.
    const auto second = MountProbe::runAll<std::string>(mounts, look, {.deadline = test::patience(2s)});
    EXPECT_FALSE(second[1].has_value());
    EXPECT_EQ(second[0], "answer of /media/a");
    EXPECT_EQ(started->load(), 5);

    // Once it answers (the mount came back), it is looked at as any other.
    gate->open();
    const auto until = std::chrono::steady_clock::now() + test::patience(30s);
    while (MountProbe::looksStillRunning() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(2ms);
    ASSERT_EQ(MountProbe::looksStillRunning(), 0u);
    const auto third = MountProbe::runAll<std::string>(mounts, look, {.deadline = test::patience(30s)});
    EXPECT_EQ(third[1], "answer of /media/dead");
}

TEST(MountProbe, AVolumeThatAnsweredIsLookedAtAgainAtOnce)
{
    // A scan that lists the Trash folders and then their entries asks twice in a row; the second
    // look must not find the first one's claim still held.
    const std::vector<platform::MountEntry> mounts{mount("/media/a", "ext4"), mount("/media/b", "xfs")};
    const Look look = [](const platform::MountEntry& m) { return "answer of " + m.mountPoint; };
    for (int round = 0; round < 300; ++round) {
        const auto answers = MountProbe::runAll<std::string>(mounts, look, {.deadline = test::patience(30s)});
        ASSERT_EQ(answers[0], "answer of /media/a") << "round " << round;
        ASSERT_EQ(answers[1], "answer of /media/b") << "round " << round;
    }
}

TEST(MountProbe, AStopEndsTheWaitWhateverTheVolumeDoes)
{
    const auto gate = std::make_shared<Gate>();
    OpenAtEnd atEnd{gate};
    const Look look = [gate](const platform::MountEntry&) {
        gate->wait();
        return std::string("late");
    };
    const CancelTokenPtr token = makeCancelToken();
    // A deadline no test would wait for: only the stop can end the wait.
    auto waiting = std::async(std::launch::async, [&] {
        return MountProbe::runAll<std::string>({mount("/media/dead", "ext4")}, look, {.deadline = 24h, .cancel = token});
    });
    ASSERT_TRUE(gate->waitFor(1));
    token->cancel();
    ASSERT_EQ(waiting.wait_for(test::patience(30s)), std::future_status::ready) << "the stop did not end the wait";
    const auto answers = waiting.get();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].has_value());
}
