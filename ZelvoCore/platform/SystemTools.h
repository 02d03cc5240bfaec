#pragma once

#include "base/Service.h"
#include "base/Shell.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::platform {

// The system's own programs the uninstaller and the startup items hand work to. Each is started
// from a fixed absolute path, never through a search path or a shell.
class SystemTools : public Service<SystemTools> {
public:
    enum class Tool {
        systemctl, // systemd's control program
        flatpak,   // Flatpak's command-line tool
    };

    // The absolute path the tool is started from.
    virtual std::string path(Tool tool) = 0;
    // Whether that path holds a program this process may start.
    bool available(Tool tool);
    // Runs the tool to its end (Shell::run). A tool that is not there answers as one that failed
    // to start: code -1 and the reason in the error output.
    virtual Shell::Result run(Tool tool, const std::vector<std::string>& args, double timeout,
        const std::optional<Shell::Environment>& env = std::nullopt);

    // /usr/bin/systemctl and /usr/bin/flatpak.
    static std::shared_ptr<SystemTools> makeDefault();
    // Tools at other paths (a test's stand-in programs); tools not named keep their default path.
    static std::shared_ptr<SystemTools> makeWithPaths(std::map<Tool, std::string> paths);
};

} // namespace zelvo::platform
