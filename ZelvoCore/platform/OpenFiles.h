#pragma once

#include "base/Service.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::platform {

// A process of this user and the name it goes by: the desktop entry it was launched from when its
// control group names one, else its command name.
struct HoldingProcess {
    int pid = 0;
    int parentPid = 0;
    std::string shortName; // the kernel's command name
    std::string name;
};

// A file a process holds: open, mapped into its memory, or run as its program.
struct HeldFile {
    std::string path;
    int pid = 0;
};

// What the processes of this user hold, as the kernel shows it in /proc/<pid>/fd, maps and exe.
class OpenFiles : public Service<OpenFiles> {
public:
    struct Snapshot {
        std::vector<HoldingProcess> processes;
        std::vector<HeldFile> files;
        int selfPid = 0;
    };

    // None when the process list cannot be read. A process whose own lists cannot be read (one
    // that made itself undumpable) is listed without files.
    virtual std::optional<Snapshot> snapshot() = 0;

    static std::shared_ptr<OpenFiles> makeDefault();

    // The desktop entry id that a process's control-group file (/proc/<pid>/cgroup) names: desktop
    // environments start applications in units named "app[-<launcher>]-<id>-<random>.scope" or
    // "app[-<launcher>]-<id>[@<random>].service", with "-" inside the id written as "\x2d".
    static std::optional<std::string> desktopIdFromCgroup(std::string_view cgroupFile);
};

} // namespace zelvo::platform
