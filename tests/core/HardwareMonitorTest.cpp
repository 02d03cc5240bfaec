/*
 * Tests the hardware snapshot on the real machine and with probes that hang or fail, then the
 * worker that repeats it. Scoped guards put the fake probes in place of the real ones for one
 * test. The fakes use atomics and a condition variable because a collection may read them on
 * another thread while the test looks on.
 */
#include "monitor/DiskMetrics.h"
#include "monitor/HardwareMonitor.h"
#include "monitor/HealthEvaluator.h"
#include "platform/SystemProbe.h"
#include "platform/VolumeProbe.h"

#include "SysFixtureTree.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

using namespace zelvo;
using namespace std::chrono_literals;

TEST(HardwareMonitor, RealMachineSnapshot)
{
    const auto s = HardwareMonitor::collect();
    EXPECT_GT(s.memory.totalBytes, 0);
    EXPECT_GT(s.cpu.coreCount, 0);
    EXPECT_EQ(s.cpu.perCore.size(), static_cast<size_t>(s.cpu.coreCount));
    EXPECT_EQ(s.cpu.loadAverage.size(), 3u);
    EXPECT_FALSE(s.network.interfaceName.empty());
    EXPECT_GT(s.disk.totalBytes, 0);
    EXPECT_EQ(s.disk.mountPoint, "/");
    EXPECT_FALSE(s.chip.empty());
    // Recomputes the verdict from the snapshot's own fields, so the stored one must come from the
    // same readings and not from a second measurement.
    EXPECT_EQ(s.assessment, HealthEvaluator::assess(s.disk, s.cpu.usagePercent, s.cpu.thermalState, s.memory.pressure));

    auto later = HardwareMonitor::collectAsync().get();
    EXPECT_GE(later.timestamp, s.timestamp);
    EXPECT_NE(later, s);
}

namespace {

// Volumes whose startup-disk reading hangs until released, like a stuck network mount.
struct HangingVolumes : platform::LinuxVolumeProbe {
    std::mutex lock;
    std::condition_variable released;
    // Guarded by lock; once release clears it, later reads no longer wait.
    bool hang = true;
    std::atomic<int> rootReads{0};

    // Only the startup disk hangs; other paths get the real reading.
    std::optional<platform::StatfsReading> statfs(const std::string& path) override
    {
        if (path == "/") {
            // Counted before the wait, so a read that is still stuck already shows in the total.
            ++rootReads;
            std::unique_lock l(lock);
            // The condition is tested before sleeping, so a read that begins after release returns
            // at once.
            released.wait(l, [&] { return !hang; });
            return platform::StatfsReading{1'000'000'000'000, 500'000'000'000};
        }
        return LinuxVolumeProbe::statfs(path);
    }
    // No external volumes and no Bluetooth devices, which keeps the machine's own equipment out of
    // the result.
    std::vector<std::string> externalMountPoints() override { return {}; }
    int bluetoothConnectedCount() override { return 0; }
    void release()
    {
        // Changing the flag under the lock rules out a missed wake-up between a reader's test and
        // its sleep.
        std::lock_guard l(lock);
        hang = false;
        released.notify_all();
    }
};

// Reports no memory the first time it is asked.
struct FlakyMemory : platform::LinuxSystemProbe {
    std::atomic<int> reads{0};
    std::optional<platform::MemoryCounters> memory() override
    {
        // Only the first call sees 0 here, so just one sample is empty.
        if (reads++ == 0)
            return platform::MemoryCounters{};
        return platform::MemoryCounters{.totalBytes = 4096, .availableBytes = 1024};
    }
};

} // namespace

TEST(HardwareMonitor, HungDiskReadDoesNotHoldTheSnapshot)
{
    auto volumes = std::make_shared<HangingVolumes>();
    platform::VolumeProbe::Scoped guard(volumes);
    // A disk reading cached by an earlier test in this process could otherwise be returned without
    // touching the fake.
    DiskMetrics::resetCaches();

    const auto first = HardwareMonitor::collect(200ms);
    EXPECT_EQ(first.disk, DiskUsage::empty());
    const auto second = HardwareMonitor::collect(200ms);
    EXPECT_EQ(second.disk, DiskUsage::empty());
    EXPECT_EQ(volumes->rootReads.load(), 1); // the hung read is waited for, not repeated

    volumes->release();
    // With the hang over, the disk shows the fake's figures: 500 of 1000 billion bytes free, thus
    // 50 percent used.
    const auto third = HardwareMonitor::collect();
    EXPECT_EQ(third.disk.totalBytes, 1'000'000'000'000);
    EXPECT_EQ(third.disk.usedPercent, 50);
}

TEST(HardwareMonitor, EmptyMemorySampleIsTakenAgain)
{
    auto probe = std::make_shared<FlakyMemory>();
    platform::SystemProbe::Scoped guard(probe);
    const auto s = HardwareMonitor::collect();
    EXPECT_EQ(s.memory.totalBytes, 4096);
    // (4096 - 1024) / 4096 is 75 percent, which can come only from the second sample.
    EXPECT_EQ(s.memory.usedPercent, 75);
}

TEST(HardwareMonitor, RefreshNeverOverlapsAndStops)
{
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<int> calls{0};
    std::atomic<int> delivered{0};
    // The arguments are the interval, the receiver of each snapshot and the collecting function,
    // here a fake that counts how many of its calls run at once.
    HardwareMonitor::Refresh refresh(
        1ms, [&](const HardwareStatus&) { ++delivered; },
        [&] {
            const int now = ++running;
            // A second call entering during the sleep would make now 2 and leave that in the
            // maximum.
            maxRunning = std::max(maxRunning.load(), now);
            ++calls;
            std::this_thread::sleep_for(20ms); // far longer than the interval
            --running;
            return HardwareStatus{};
        });
    EXPECT_FALSE(refresh.isRunning());
    refresh.start();
    refresh.start(); // already running: no second worker
    EXPECT_TRUE(refresh.isRunning());
    while (delivered < 3)
        std::this_thread::sleep_for(5ms);
    refresh.stop();
    EXPECT_FALSE(refresh.isRunning());
    EXPECT_EQ(maxRunning.load(), 1);
    // Taken after stop has returned; the pause that follows is many intervals long, so a surviving
    // worker would raise the count.
    const int after = calls;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(calls.load(), after);
}

TEST(HardwareMonitor, RefreshStoppedFromItsCallbackCanStartAgain)
{
    std::atomic<int> delivered{0};
    // The callback is written before refresh exists, so it reaches the object through this
    // pointer, which is set before start.
    HardwareMonitor::Refresh* self = nullptr;
    HardwareMonitor::Refresh refresh(1ms, [&](const HardwareStatus&) {
        // Stops on the first delivery only. The count rises after stop has returned, so once the
        // loop below sees 1, isRunning is settled.
        if (delivered == 0)
            self->stop();
        ++delivered;
    }, [] { return HardwareStatus{}; });
    self = &refresh;
    refresh.start();
    while (delivered < 1)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(refresh.isRunning());
    refresh.start();
    while (delivered < 2)
        std::this_thread::sleep_for(1ms);
    // The second delivery doesn't stop the worker, so it must still be running.
    EXPECT_TRUE(refresh.isRunning());
}
