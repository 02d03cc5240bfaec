#pragma once

#include "base/Service.h"
#include "platform/SysFiles.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace zelvo::platform {

// The network interfaces: which one is primary, their byte counters, Wi-Fi and addresses.
class NetProbe : public Service<NetProbe> {
public:
    // The interface of the default route; none when there is none.
    virtual std::optional<std::string> primaryInterface() = 0;
    // Received and sent byte totals.
    virtual std::optional<std::pair<uint64_t, uint64_t>> counters(const std::string& iface) = 0;
    virtual std::set<std::string> wifiInterfaces() = 0;
    virtual std::optional<std::string> ipv4(const std::string& iface) = 0;

    static std::shared_ptr<NetProbe> makeDefault();
};

class LinuxNetProbe : public NetProbe {
public:
    explicit LinuxNetProbe(ProbeRoots roots = {}) : m_roots(std::move(roots)) {}

    std::optional<std::string> primaryInterface() override;
    std::optional<std::pair<uint64_t, uint64_t>> counters(const std::string& iface) override;
    std::set<std::string> wifiInterfaces() override;
    std::optional<std::string> ipv4(const std::string& iface) override;

private:
    ProbeRoots m_roots;
};

} // namespace zelvo::platform
