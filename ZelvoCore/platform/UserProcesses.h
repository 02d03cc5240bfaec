#pragma once

#include "base/Service.h"
#include "platform/RunningApps.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::platform {

// One running process of this user, as the uninstaller matches it against an application.
struct RunningProcess {
    int pid = 0;
    std::string executable;               // what /proc/<pid>/exe names, without " (deleted)"
    std::optional<std::string> flatpakId; // the Flatpak application the process runs in
    std::optional<std::string> appImage;  // the AppImage file the process was started from
    bool terminated = false;

    bool operator==(const RunningProcess&) const = default;
};

// This user's running processes, as the uninstaller matches them against an application (the
// program files they run, the Flatpak sandbox or AppImage they come from).
class UserProcesses : public Service<UserProcesses> {
public:
    // This user's processes, this program's own left out.
    virtual std::vector<RunningProcess> list() = 0;
    // Never null; a process that is gone (or was replaced) gives a handle that is not alive.
    virtual std::shared_ptr<ProcessHandle> open(const RunningProcess& process) = 0;
    // The program file this program runs from; none when it cannot be told.
    virtual std::optional<std::string> selfExecutable() = 0;

    // The executable a /proc exe link names: " (deleted)" cut off.
    static std::string executableOf(std::string link);

    static std::shared_ptr<UserProcesses> makeDefault();
};

} // namespace zelvo::platform
