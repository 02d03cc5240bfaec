#pragma once

#include "records/HardwareRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::DiskMetrics {

struct StatfsUsage {
    int64_t total = 0;
    int64_t free = 0;
    int64_t used = -1; // -1 when the system did not tell
};

struct EjectResult {
    bool ok = false;
    std::optional<std::string> error{};
};

std::optional<StatfsUsage> statfsUsage(const std::string& path);
// The startup disk; zeros with source statfs when nothing can be read.
DiskUsage rootUsage();
// The startup volume's name (once per process): its label, else its disk's model, else empty.
std::string rootVolumeName();
// Mounted external volumes sorted by name.
std::vector<ExternalDevice> externalDevices();
// Only volumes that the latest device listing returned can be ejected.
EjectResult eject(const std::string& mountPoint);
// Connected Bluetooth devices; reused for 120 s.
int bluetoothCount();

// Forgets the cached capacity, volume name, Bluetooth count and listed volumes.
void resetCaches();

} // namespace zelvo::DiskMetrics
