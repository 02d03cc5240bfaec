/*
 * Assembles one hardware snapshot from quick readings taken on the calling thread and four slow
 * ones run on detached threads, and can repeat that at an interval for a listener. The slow runs
 * are all requested before the first wait, so they overlap and share one deadline, and a late one
 * is replaced by a default. The readings are then graded and moved into the status. A fixed
 * status, while installed, answers before anything is measured. The refresh loop runs on its own
 * thread and ends through a stop token.
 */
#include "monitor/HardwareMonitor.h"

#include "monitor/CpuSampler.h"
#include "monitor/DiskMetrics.h"
#include "monitor/HealthEvaluator.h"
#include "monitor/MemoryMetrics.h"
#include "monitor/NetworkSampler.h"
#include "monitor/SystemMetrics.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace zelvo::HardwareMonitor {

namespace {

using SteadyClock = std::chrono::steady_clock;

// One slow sampler. At most one run of it is in flight: a snapshot that finds it still running
// (a hung file-system call) waits for that run instead of starting another thread.
template <class T>
class SlowSampler {
public:
    explicit SlowSampler(std::function<T()> compute) : m_compute(std::move(compute)) {}

    // Marks the point after which a finished run counts for the caller; starts a run when none is going.
    uint64_t request()
    {
        std::lock_guard lock(m_lock);
        // The ticket is the number of runs finished so far, and await wants a higher number. With
        // 4 runs finished the ticket is 4, and the run that raises the count to 5 satisfies it,
        // whether it was started here or was already going. A value from before the request never
        // counts.
        const uint64_t ticket = m_finished;
        if (!m_running) {
            m_running = true;
            std::thread([this] {
                // Computed without the lock, so other callers can still take tickets or time out
                // while this run hangs.
                T value = m_compute();
                std::lock_guard lock(m_lock);
                m_value = std::move(value);
                ++m_finished;
                m_running = false;
                m_done.notify_all();
            }).detach();
        }
        return ticket;
    }

    // The value of a run that finished after the ticket was taken, or none at the deadline.
    std::optional<T> await(uint64_t ticket, SteadyClock::time_point deadline)
    {
        std::unique_lock lock(m_lock);
        // The condition is checked even when the deadline has already passed, so a sampler that
        // finished while the caller waited for another one still delivers its value.
        if (!m_done.wait_until(lock, deadline, [&] { return m_finished > ticket; }))
            return std::nullopt;
        // Returns a copy, because several snapshots may be waiting for the same run.
        return m_value;
    }

private:
    std::function<T()> m_compute;
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_running = false;
    uint64_t m_finished = 0;
    std::optional<T> m_value;
};

// Never destroyed: a run may still be going when the process exits.
template <class T>
SlowSampler<T>& slow(std::function<T()> compute, SlowSampler<T>*& slot)
{
    // Guards the first creation when two snapshots arrive together. The compute function matters
    // only on that first call; later ones get the existing sampler.
    static std::mutex lock;
    std::lock_guard guard(lock);
    if (!slot)
        slot = new SlowSampler<T>(std::move(compute));
    return *slot;
}

SlowSampler<DiskUsage>* g_disk = nullptr;
SlowSampler<std::vector<ExternalDevice>>* g_devices = nullptr;
SlowSampler<int>* g_bluetooth = nullptr;
SlowSampler<BatteryStats>* g_battery = nullptr;

std::mutex g_fixedLock;
std::optional<HardwareStatus> g_fixed;

} // namespace

ScopedFixedStatus::ScopedFixedStatus(HardwareStatus status)
{
    std::lock_guard guard(g_fixedLock);
    // Keeps what was installed before, so nested scopes work. They must end in reverse order for
    // the right status to come back.
    m_previous = std::exchange(g_fixed, std::move(status));
}

ScopedFixedStatus::~ScopedFixedStatus()
{
    std::lock_guard guard(g_fixedLock);
    g_fixed = std::move(m_previous);
}

HardwareStatus collect(std::chrono::milliseconds slowLimit)
{
    {
        std::lock_guard guard(g_fixedLock);
        if (g_fixed) {
            HardwareStatus status = *g_fixed;
            // Only the time is renewed, so repeated snapshots of the fixed status still move
            // forward.
            status.timestamp = std::chrono::system_clock::now();
            return status;
        }
    }
    const auto info = SystemMetrics::info();

    auto memory = MemoryMetrics::sample();
    auto cpu = CpuSampler::shared().sample();
    auto network = NetworkSampler::shared().sample();

    auto& disk = slow<DiskUsage>(&DiskMetrics::rootUsage, g_disk);
    auto& devices = slow<std::vector<ExternalDevice>>(&DiskMetrics::externalDevices, g_devices);
    auto& bluetooth = slow<int>(&DiskMetrics::bluetoothCount, g_bluetooth);
    auto& battery = slow<BatteryStats>(&SystemMetrics::battery, g_battery);
    const auto diskTicket = disk.request();
    const auto devicesTicket = devices.request();
    const auto bluetoothTicket = bluetooth.request();
    const auto batteryTicket = battery.request();

    // One deadline for all four waits: with the default limit they take at most 15 seconds
    // together, not 15 each.
    const auto deadline = SteadyClock::now() + slowLimit;
    HardwareStatus status;
    status.disk = disk.await(diskTicket, deadline).value_or(DiskUsage::empty());
    status.devices = devices.await(devicesTicket, deadline).value_or(std::vector<ExternalDevice>{});
    status.bluetoothCount = bluetooth.await(bluetoothTicket, deadline).value_or(0);
    status.battery = battery.await(batteryTicket, deadline).value_or(BatteryStats{});

    // A reading without a total, a core count or an interface name is tried once more, and the
    // second answer is kept whatever it is.
    if (memory.totalBytes <= 0)
        memory = MemoryMetrics::sample();
    if (cpu.coreCount <= 0)
        cpu = CpuSampler::shared().sample();
    if (network.interfaceName.empty())
        network = NetworkSampler::shared().sample();

    // Has to come before the moves below, which empty the local memory and cpu values.
    status.assessment = HealthEvaluator::assess(status.disk, cpu.usagePercent, cpu.thermalState, memory.pressure);
    status.timestamp = std::chrono::system_clock::now();
    status.deviceModel = info.model;
    status.modelName = info.modelName;
    status.chip = info.chip;
    status.memoryTotalBytes = info.memoryTotalBytes;
    status.osVersion = info.osVersion;
    status.memory = std::move(memory);
    status.cpu = std::move(cpu);
    status.network = std::move(network);
    return status;
}

std::future<HardwareStatus> collectAsync()
{
    // The future of a std::async task waits for it when destroyed, so dropping the result blocks
    // until the snapshot is done.
    return std::async(std::launch::async, [] { return collect(); });
}

// The worker reads this through a raw pointer, so the state must outlive the thread. The lock
// guards the worker member only; the other fields are set before the first start and just read
// afterwards.
struct Refresh::State {
    std::chrono::milliseconds interval;
    Callback onSnapshot;
    Collector collector;
    mutable std::mutex lock;
    std::jthread worker;
};

Refresh::Refresh(std::chrono::milliseconds interval, Callback onSnapshot, Collector collector)
    : m_state(std::make_unique<State>())
{
    m_state->interval = interval;
    m_state->onSnapshot = std::move(onSnapshot);
    m_state->collector = std::move(collector);
}

Refresh::~Refresh() { stop(); }

void Refresh::start()
{
    // Declared outside the lock's scope so that the old thread is joined after the lock is
    // released. Its callback may still be calling isRunning, which needs that lock.
    std::jthread finished;
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->worker.joinable() && !m_state->worker.get_stop_token().stop_requested())
            return;
        finished = std::move(m_state->worker); // stopped from its own callback; joined below
        m_state->worker = std::jthread([state = m_state.get()](std::stop_token stop) {
            std::mutex waitLock;
            std::condition_variable_any wake;
            auto next = SteadyClock::now();
            while (!stop.stop_requested()) {
                auto snapshot = state->collector();
                // A stop that arrived during the snapshot keeps it from being delivered.
                if (stop.stop_requested())
                    break;
                state->onSnapshot(snapshot);
                // Ticks that passed during a slow snapshot are dropped, not made up.
                const auto now = SteadyClock::now();
                // Counting from the planned time avoids drift. With a 2 s interval and a round
                // from 0 to 0.5 s, the next starts at 2; if the round lasts until 5 s, 2 is
                // already past and the next starts at 7.
                next += state->interval;
                if (next <= now)
                    next = now + state->interval;
                std::unique_lock lock(waitLock);
                // The condition is never true, so this sleeps until the next tick or a stop
                // request, whichever comes first.
                wake.wait_until(lock, stop, next, [] { return false; });
            }
        });
    }
}

void Refresh::stop()
{
    std::jthread worker;
    {
        std::lock_guard guard(m_state->lock);
        if (!m_state->worker.joinable())
            return;
        m_state->worker.request_stop();
        // From the callback itself: the loop ends when the callback returns; joined later.
        if (m_state->worker.get_id() == std::this_thread::get_id())
            return;
        // Taken out under the lock but joined outside it, since a running callback may need the
        // lock before it can return.
        worker = std::move(m_state->worker);
    }
    worker.join();
}

bool Refresh::isRunning() const
{
    std::lock_guard guard(m_state->lock);
    // After a stop from the callback this is already false, although the thread is still
    // finishing.
    return m_state->worker.joinable() && !m_state->worker.get_stop_token().stop_requested();
}

} // namespace zelvo::HardwareMonitor
