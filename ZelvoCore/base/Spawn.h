#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace zelvo {

// Starts child programs the one way every part of the core does: posix_spawn from an absolute
// path with an argument list, no descriptor of ours beyond the three standard ones, every signal
// at its default and none blocked, whatever this process ignores or blocks.
namespace Spawn {

enum class Grouping {
    own,        // stays in our process group
    newGroup,   // leads a group of its own, so it and what it starts can be signalled together
    newSession, // leads a session of its own: outlives us and our terminal
};

struct Options {
    std::string program;            // absolute path; no search path
    std::vector<std::string> args;  // after argv[0]
    std::optional<std::string> argv0; // argv[0]; the program path when none
    // The whole environment as "NAME=value"; this process's environment when none.
    std::optional<std::vector<std::string>> environment;
    // Descriptors the child gets as its standard input, output and error; -1 is the null device.
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    Grouping grouping = Grouping::own;
};

struct Started {
    pid_t pid = -1;
    int error = 0; // errno of the failed start (also of a failed exec); 0 when started
    bool ok() const { return pid > 0; }
};

Started start(const Options& options);

// Reaps the child in the background whenever it ends, for children nobody waits for.
void reapWhenDone(pid_t pid);

// Starts a child in a session of its own that nobody waits for: it outlives us and is reaped in
// the background whenever it ends.
Started startDetached(Options options);

// The locale child programs run in: "en_US.UTF-8" where that locale is installed, else "C.UTF-8",
// so their messages stay English and their text UTF-8.
const std::string& childLocale();

// This process's environment with LANG and LC_ALL set to childLocale() and no LANGUAGE, then
// `extra` laid over it.
std::vector<std::string> commandEnvironment(const std::optional<std::map<std::string, std::string>>& extra);

} // namespace Spawn
} // namespace zelvo
