#pragma once

#include <cstdint>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace zelvo {

// Runs one external program to its end. The program is started directly from its absolute path,
// never through a shell or a search path.
class Shell {
public:
    struct Result {
        int32_t code = -1;   // exit status, the signal number when killed by one, -1 when not started or timed out
        std::string stdout;  // UTF-8, invalid sequences replaced by U+FFFD
        std::string stderr;  // likewise; the start error's description when the program did not start
        bool timedOut = false;

        bool ok() const { return code == 0 && !timedOut; }
        bool operator==(const Result&) const = default;
    };

    using Environment = std::map<std::string, std::string>;

    // Blocks until the program ends, or until the time limit plus the grace periods have passed.
    // LANG and LC_ALL are "en_US.UTF-8" where that locale is installed, else "C.UTF-8", unless
    // `env` sets them. The program leads a process group of its own.
    static Result run(const std::string& program, const std::vector<std::string>& args, double timeout,
        const std::optional<std::string>& input = std::nullopt, const std::optional<Environment>& env = std::nullopt);

    // As run, with the output left as the program wrote it (no UTF-8 repair: file names are bytes),
    // no input, and `stop` asked every few milliseconds: once it answers true the program is ended
    // as at a time-out, and the result is a failure that did not time out.
    static Result runBytes(const std::string& program, const std::vector<std::string>& args, double timeout,
        const std::function<bool()>& stop = {});

    static std::future<Result> runAsync(std::string program, std::vector<std::string> args, double timeout,
        std::optional<std::string> input = std::nullopt);

    // Decodes bytes as UTF-8, replacing each invalid sequence with U+FFFD.
    static std::string decodeUtf8(std::string_view bytes);

private:
    // One run to its end; the output as the program wrote it.
    static Result runChild(const std::string& program, const std::vector<std::string>& args, double timeout,
        const std::optional<std::string>& input, const std::optional<Environment>& env, const std::function<bool()>& stop);
};

// The programs Shell has started and not yet finished waiting for, so quitting can end them.
class ChildProcesses {
public:
    static ChildProcesses& shared();

    // Ends every registered program and its process group (TERM, then KILL at once); waits for none.
    void killAll();
    size_t count() const;

private:
    friend class Shell;
    uint64_t add(pid_t pid);
    void remove(uint64_t id);

    mutable std::mutex m_lock;
    std::condition_variable m_signalled;
    int m_signalling = 0; // killAll calls still sending signals to a snapshot
    std::map<uint64_t, pid_t> m_processes;
    uint64_t m_nextId = 1;
};

} // namespace zelvo
