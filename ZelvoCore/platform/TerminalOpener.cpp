#include "platform/TerminalOpener.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvo::platform {

namespace {

constexpr int kStartTimeoutMs = 5000;

bool isExecutableFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> findProgram(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string::npos)
        return isExecutableFile(name) ? std::optional(name) : std::nullopt;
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

// Starts the program detached (its own session, not our child) and reports exec's error.
std::optional<std::string> spawnDetached(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return std::strerror(error);
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        ::execv(argv[0], argv.data());
        const int error = errno;
        (void)!::write(pipeFds[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes at a successful exec; a written number is exec's error.
    int error = 0;
    pollfd p{pipeFds[0], POLLIN, 0};
    ssize_t n = 0;
    if (::poll(&p, 1, kStartTimeoutMs) > 0)
        n = ::read(pipeFds[0], &error, sizeof error);
    ::close(pipeFds[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::strerror(ECHILD);
    if (n == static_cast<ssize_t>(sizeof error))
        return std::strerror(error);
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
