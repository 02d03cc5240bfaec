/*
 * Derives transfer rates by comparing the interface's byte counters with the previous reading,
 * which is kept under a lock. The interface name and the Wi-Fi list come from caches, while
 * counters and address are read anew for each sample.
 */
#include "monitor/NetworkSampler.h"

#include "platform/NetProbe.h"

#include <regex>

namespace zelvo {

NetworkSampler& NetworkSampler::shared()
{
    static NetworkSampler instance;
    return instance;
}

// One clock drives the rates and both caches, so a substituted clock moves them together.
NetworkSampler::NetworkSampler(std::function<Clock::time_point()> now)
    : m_now(now), m_interfaceCache(30, now), m_wifiCache(300, now)
{
}

std::string NetworkSampler::primaryInterface()
{
    return m_interfaceCache.get([] { return platform::NetProbe::current()->primaryInterface().value_or("en0"); });
}

std::optional<std::pair<uint64_t, uint64_t>> NetworkSampler::counters(const std::string& iface)
{
    return platform::NetProbe::current()->counters(iface);
}

NetworkStats NetworkSampler::sample()
{
    NetworkStats stats;
    stats.interfaceName = primaryInterface();
    const auto now = m_now();
    if (const auto reading = counters(stats.interfaceName)) {
        const auto [in, out] = *reading;
        std::lock_guard lock(m_lock);
        // Counters of two different interfaces cannot be subtracted, so a switch costs one sample
        // without a rate.
        if (m_last && m_last->iface == stats.interfaceName) {
            const double elapsed = std::chrono::duration<double>(now - m_last->at).count();
            // Very short gaps would give erratic rates. From 1,000,000 to 3,000,000 bytes in 2 s
            // gives 1,000,000 bytes per second.
            if (elapsed > 0.2) {
                // A counter that went down (interface reset) gives 0 for that direction only.
                stats.downloadBytesPerSec = in < m_last->bytesIn ? 0 : static_cast<double>(in - m_last->bytesIn) / elapsed;
                stats.uploadBytesPerSec = out < m_last->bytesOut ? 0 : static_cast<double>(out - m_last->bytesOut) / elapsed;
                stats.rateReady = true;
            }
        }
        // Replaced even when no rate was computed, so the next sample measures from here.
        m_last = Reading{now, in, out, stats.interfaceName};
    }
    const auto wifi = m_wifiCache.get([] { return platform::NetProbe::current()->wifiInterfaces(); });
    static const std::regex ethernetStyle(R"(^en\d+$)");
    stats.isWifi = wifi.contains(stats.interfaceName) || std::regex_match(stats.interfaceName, ethernetStyle);
    stats.ipv4 = platform::NetProbe::current()->ipv4(stats.interfaceName);
    return stats;
}

void NetworkSampler::prime()
{
    const auto iface = primaryInterface();
    if (const auto reading = counters(iface)) {
        std::lock_guard lock(m_lock);
        m_last = Reading{m_now(), reading->first, reading->second, iface};
    }
}

} // namespace zelvo
