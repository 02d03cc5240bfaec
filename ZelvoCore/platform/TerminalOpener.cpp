#include "platform/TerminalOpener.h"

#include "base/Spawn.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::platform {

namespace {

bool isExecutableFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> findProgram(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    // A name with a folder in it is taken only as an absolute path, never relative to our folder.
    if (name.find('/') != std::string::npos)
        return name.front() == '/' && isExecutableFile(name) ? std::optional(name) : std::nullopt;
    const char* pathVar = std::getenv("PATH");
    std::string paths = pathVar && *pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos)
            end = paths.size();
        const std::string dir = paths.substr(start, end - start);
        // Only absolute folders: a relative entry would depend on the current folder.
        if (!dir.empty() && dir[0] == '/' && isExecutableFile(dir + "/" + name))
            return dir + "/" + name;
        start = end + 1;
    }
    return std::nullopt;
}

// Starts the terminal in a session of its own, so it outlives us, with nothing of ours open in it
// and no signal left ignored; an exec failure comes back as its error text.
std::optional<std::string> spawnDetached(const std::vector<std::string>& args)
{
    Spawn::Options options;
    options.program = args.front();
    options.args.assign(args.begin() + 1, args.end());
    const Spawn::Started started = Spawn::startDetached(std::move(options));
    if (!started.ok())
        return std::strerror(started.error);
    return std::nullopt;
}

class LinuxTerminalOpener final : public TerminalOpener {
public:
    std::optional<Failure> open(const std::string& scriptPath) override
    {
        std::vector<std::string> args;
        const char* chosen = std::getenv("TERMINAL");
        if (auto program = findProgram(chosen ? chosen : ""))
            args = {*program, "-e", scriptPath};
        else if (auto debian = findProgram("x-terminal-emulator"))
            args = {*debian, "-e", scriptPath};
        else if (auto desktop = findProgram("xdg-terminal-exec"))
            args = {*desktop, scriptPath};
        else
            return Failure{true, ""};
        if (auto error = spawnDetached(args))
            return Failure{false, *error};
        return std::nullopt;
    }
};

} // namespace

std::shared_ptr<TerminalOpener> TerminalOpener::makeDefault() { return std::make_shared<LinuxTerminalOpener>(); }

} // namespace zelvo::platform
