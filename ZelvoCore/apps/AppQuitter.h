#pragma once

#include "platform/UserProcesses.h"
#include "records/UninstallRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace zelvo {

// Quits every running process of exactly one application: politely, then by force.
namespace AppQuitter {

struct Result {
    AppQuitStatus status = AppQuitStatus::notRunning;
    int64_t remaining = 0; // processes still alive at the end; 0 unless failed

    bool operator==(const Result&) const = default;
};

// What makes a process one of the application's: its executable is one of `files` or lies in one
// of `folders`, it runs inside the Flatpak sandbox of `flatpakId`, or it was started from the
// AppImage `appImage`. Another copy of the application elsewhere on disk never matches.
struct Target {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::optional<std::string> flatpakId;
    std::optional<std::string> appImage;

    bool matches(const platform::RunningProcess& process) const;
    bool empty() const { return files.empty() && folders.empty() && !flatpakId && !appImage; }
};

// This user's running processes of the application, in the system's order.
std::vector<platform::RunningProcess> runningApps(const Target& target);

// Blocks for about gracefulSeconds + forceSeconds at most.
Result quit(const Target& target, double gracefulSeconds, double forceSeconds);

} // namespace AppQuitter
} // namespace zelvo
