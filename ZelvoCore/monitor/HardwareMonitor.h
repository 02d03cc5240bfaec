#pragma once

#include "records/HardwareRecords.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace zelvo::HardwareMonitor {

// How long a snapshot waits for the slow samplers (disk capacity, volumes, Bluetooth, battery);
// one still running after that contributes its default, so a hung mount cannot hold the caller.
inline constexpr std::chrono::milliseconds slowSamplerLimit{15'000};

// One complete snapshot with its assessment; blocks for seconds at most, so never on the UI thread.
HardwareStatus collect(std::chrono::milliseconds slowLimit = slowSamplerLimit);
// The same on a worker thread.
std::future<HardwareStatus> collectAsync();

// While one lives, every snapshot is this one: the self-check's walks judge every screen on one
// known machine, so what they find does not depend on the machine they run on (its processor,
// disk and system names, its load).
class ScopedFixedStatus {
public:
    explicit ScopedFixedStatus(HardwareStatus status);
    ~ScopedFixedStatus();
    ScopedFixedStatus(const ScopedFixedStatus&) = delete;
    ScopedFixedStatus& operator=(const ScopedFixedStatus&) = delete;

private:
    std::optional<HardwareStatus> m_previous;
};

// Takes a snapshot every interval on its own thread and hands it to the callback there. A tick
// that comes while the previous snapshot is still being taken is skipped, never queued.
class Refresh {
public:
    using Callback = std::function<void(const HardwareStatus&)>;
    using Collector = std::function<HardwareStatus()>;

    Refresh(std::chrono::milliseconds interval, Callback onSnapshot, Collector collector = [] { return collect(); });
    ~Refresh();
    Refresh(const Refresh&) = delete;
    Refresh& operator=(const Refresh&) = delete;

    // Starts when not running; the first snapshot is taken at once.
    void start();
    // Stops and waits for a snapshot in progress to end.
    void stop();
    bool isRunning() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace zelvo::HardwareMonitor
