/*
 * Answers questions about network interfaces from the kernel's text files below m_roots, and about
 * addresses from getifaddrs. Nothing is kept between calls, so each answer is a fresh snapshot.
 * Replacing the roots does not affect ipv4, which asks the running system.
 */
#include "platform/NetProbe.h"

#include <charconv>
#include <ifaddrs.h>
#include <limits>
#include <netdb.h>
#include <sys/socket.h>

namespace zelvo::platform {

namespace sf = sysfiles;

namespace {

// An interface name that stays one folder below /sys/class/net.
bool safeName(const std::string& iface)
{
    return !iface.empty() && iface != "." && iface != ".." && iface.find('/') == std::string::npos;
}

uint64_t hexField(std::string_view s)
{
    uint64_t v = 0;
    // Parsing stops at the first character that is not a hex digit; with no digits at all v stays
    // 0.
    std::from_chars(s.data(), s.data() + s.size(), v, 16);
    return v;
}

} // namespace

std::shared_ptr<NetProbe> NetProbe::makeDefault() { return std::make_shared<LinuxNetProbe>(); }

std::optional<std::string> LinuxNetProbe::primaryInterface()
{
    auto text = sf::read(m_roots.proc + "/net/route");
    if (!text)
        return std::nullopt;
    constexpr uint64_t kRouteUp = 0x1;
    std::optional<std::string> best;
    uint64_t bestMetric = std::numeric_limits<uint64_t>::max();
    bool header = true;
    for (auto line : sf::split(*text, '\n')) {
        if (std::exchange(header, false))
            continue;
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        const auto f = sf::fields(line);
        // A default route has destination and mask both zero. Flags 0003 & 1 gives 1, so that
        // route is up; 0002 gives 0 and is skipped. The size test guards f[7].
        if (f.size() < 8 || hexField(f[1]) != 0 || hexField(f[7]) != 0 || !(hexField(f[3]) & kRouteUp))
            continue;
        uint64_t metric = 0;
        std::from_chars(f[6].data(), f[6].data() + f[6].size(), metric);
        // The lowest metric wins: with 600 then 100, the second replaces the first. On a tie the
        // earlier line stays.
        if (!best || metric < bestMetric) {
            best = std::string(f[0]);
            bestMetric = metric;
        }
    }
    return best;
}

std::optional<std::pair<uint64_t, uint64_t>> LinuxNetProbe::counters(const std::string& iface)
{
    if (!safeName(iface))
        return std::nullopt;
    const std::string dir = m_roots.sys + "/class/net/" + iface + "/statistics/";
    auto in = sf::readUInt(dir + "rx_bytes");
    auto out = sf::readUInt(dir + "tx_bytes");
    // Both counters or neither, so a caller never gets half a pair.
    if (!in || !out)
        return std::nullopt;
    return std::pair{*in, *out};
}

std::set<std::string> LinuxNetProbe::wifiInterfaces()
{
    std::set<std::string> names;
    const std::string base = m_roots.sys + "/class/net/";
    for (const auto& name : sf::list(base)) {
        if (sf::isDirectory(base + name + "/wireless") || sf::isDirectory(base + name + "/phy80211"))
            names.insert(name);
    }
    return names;
}

std::optional<std::string> LinuxNetProbe::ipv4(const std::string& iface)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::string> result;
    for (auto* a = list; a && !result; a = a->ifa_next) {
        // ifa_addr may be null for an interface without an address, so it is tested before the
        // family is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name || iface != a->ifa_name)
            continue;
        char host[NI_MAXHOST] = {};
        // NI_NUMERICHOST formats the address as digits without a name lookup, which could block.
        if (::getnameinfo(a->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
            result = host;
    }
    ::freeifaddrs(list);
    return result;
}

} // namespace zelvo::platform
