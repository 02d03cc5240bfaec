#pragma once

#include "platform/HomeLayout.h"
#include "records/HardwareRecords.h"
#include "store/AppPaths.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::SystemMetrics {

struct Info {
    std::string model;
    std::string modelName;
    std::string chip;
    int64_t memoryTotalBytes = 0;
    std::string osVersion;

    bool operator==(const Info&) const = default;
};

// What machine this is; computed once per process.
Info info();
// The same, read afresh.
Info readInfo();
// The internal battery; reused for 60 s.
BatteryStats battery();
// A text kernel value by dotted name, trimmed; none when missing or blank.
std::optional<std::string> sysctlString(const std::string& name);
// The marketing name of a model identifier, or the identifier itself.
std::string modelName(const std::string& model);
// "Model (processor · memory)" as the tray shows it: "Computer" in the interface language when the
// model is unknown, the processor left out when unknown.
std::string machineLine(const std::string& model, const std::string& chip, int64_t memoryTotalBytes);
// "macOS" display name of a version, with its release name where one applies.
std::string osDisplay(int major, int minor, int patch);

struct ProbeEntry {
    std::string path;
    bool readable = false;
    std::string reason; // "ok", "EPERM", "ENOENT" or "EACCES"

    bool operator==(const ProbeEntry&) const = default;
};

std::vector<std::string> fdaProbePaths();
std::vector<ProbeEntry> fdaProbeReport();
// Full disk access and Library write access with the explanation, and the places the scans visit
// that are closed to this user; blocks on file-system calls.
PermissionsStatus permissions();
// The system places of the junk scan (its logs, its crash reports) in which this user may not
// remove files; a place that does not exist is left out.
std::vector<LockedPlace> lockedPlaces(const HomeLayout& layout);

} // namespace zelvo::SystemMetrics
