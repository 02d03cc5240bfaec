#pragma once

#include "base/Cached.h"
#include "records/HardwareRecords.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace zelvo {

// Download and upload rates of the primary interface, measured between consecutive readings.
class NetworkSampler {
public:
    using Clock = std::chrono::steady_clock;

    static NetworkSampler& shared();

    explicit NetworkSampler(std::function<Clock::time_point()> now = [] { return Clock::now(); });
    NetworkSampler(const NetworkSampler&) = delete;
    NetworkSampler& operator=(const NetworkSampler&) = delete;

    // The default route's interface (reused for 30 s), "en0" when there is none.
    std::string primaryInterface();
    static std::optional<std::pair<uint64_t, uint64_t>> counters(const std::string& iface);
    NetworkStats sample();
    // Takes a reading so that the next sample already has a rate.
    void prime();

private:
    struct Reading {
        Clock::time_point at;
        uint64_t bytesIn = 0;
        uint64_t bytesOut = 0;
        std::string iface;
    };

    std::function<Clock::time_point()> m_now;
    std::mutex m_lock;
    std::optional<Reading> m_last;
    Cached<std::string> m_interfaceCache;
    Cached<std::set<std::string>> m_wifiCache;
};

} // namespace zelvo
