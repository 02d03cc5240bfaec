#pragma once

#include "UninstallRecords.h"
#include "platform/RunningApps.h"

#include <optional>
#include <string>
#include <vector>

namespace zelvo {

// Quits every running instance of exactly one bundle: politely, then by force.
namespace AppQuitter {

struct Result {
    AppQuitStatus status = AppQuitStatus::notRunning;
    int64_t remaining = 0; // instances still alive at the end; 0 unless failed

    bool operator==(const Result&) const = default;
};

// Running applications with a bundle identifier (equal to the given one when there is one) and a
// bundle location equal to the path exactly: another copy elsewhere on disk is never touched.
std::vector<platform::RunningApp> runningApps(const std::optional<std::string>& bundleId, const std::string& path);

// Blocks for about gracefulSeconds + forceSeconds at most.
Result quit(const std::optional<std::string>& bundleId, const std::string& path, double gracefulSeconds,
    double forceSeconds);

} // namespace AppQuitter
} // namespace zelvo
