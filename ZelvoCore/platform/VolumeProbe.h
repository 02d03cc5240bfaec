#pragma once

#include "base/Service.h"
#include "platform/SysFiles.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo::platform {

struct StatfsReading {
    int64_t total = 0; // bytes
    int64_t free = 0;  // bytes available to unprivileged users
    int64_t used = -1; // bytes in use (blocks not free, the ones kept for root not counted); -1: not told
};

struct EjectOutcome {
    bool ok = false;
    std::optional<std::string> error{};
};

// One line of the kernel's mount table.
struct MountEntry {
    std::string mountPoint;
    std::string fsType;
    std::string source;
    std::string device{};   // "major:minor" as the table writes it
    bool readOnly = false;  // mounted "ro"
};

// Mounted volumes, their capacities, ejecting and the Bluetooth device count.
class VolumeProbe : public Service<VolumeProbe> {
public:
    virtual std::optional<StatfsReading> statfs(const std::string& path) = 0;
    // (total, capacity available for important usage or -1); none where the system has no such figure.
    virtual std::optional<std::pair<int64_t, int64_t>> importantCapacity(const std::string& path) = 0;
    virtual std::optional<std::string> volumeName(const std::string& mountPoint) = 0;
    // Mount points of removable and external volumes, in mount-table order.
    virtual std::vector<std::string> externalMountPoints() = 0;
    virtual EjectOutcome eject(const std::string& mountPoint) = 0;
    // Connected Bluetooth devices; 0 when that cannot be found out.
    virtual int bluetoothConnectedCount() = 0;

    static std::shared_ptr<VolumeProbe> makeDefault();
};

class LinuxVolumeProbe : public VolumeProbe {
public:
    explicit LinuxVolumeProbe(ProbeRoots roots = {}) : m_roots(std::move(roots)) {}

    std::optional<StatfsReading> statfs(const std::string& path) override;
    std::optional<std::pair<int64_t, int64_t>> importantCapacity(const std::string&) override { return std::nullopt; }
    std::optional<std::string> volumeName(const std::string& mountPoint) override;
    std::vector<std::string> externalMountPoints() override;
    EjectOutcome eject(const std::string& mountPoint) override;
    int bluetoothConnectedCount() override;

private:
    std::vector<MountEntry> mounts() const;
    // The sysfs folder of a block device named by a mount source, when it is one.
    std::optional<std::string> blockDevice(const std::string& source) const;
    bool isExternal(const MountEntry& entry) const;

    ProbeRoots m_roots;
};

// The kernel's mountinfo text, with its octal escapes resolved.
std::vector<MountEntry> parseMountInfo(std::string_view text);
// Connected devices in the JSON of BlueZ's object list as busctl prints it; 0 for anything else.
int countConnectedBluetooth(std::string_view json);

} // namespace zelvo::platform
