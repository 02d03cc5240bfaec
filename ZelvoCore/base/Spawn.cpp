/*
 * Launches child programs through posix_spawn and builds the environment they can run in. start()
 * turns an Options into file actions, attributes and null-terminated pointer arrays, then returns
 * either a pid or an error number. startDetached() takes the same path with a new session and
 * hands the pid to reapWhenDone(), whose background thread collects the exit status.
 * commandEnvironment() makes a list that fits Options::environment, but start() does not apply it
 * by itself, so a caller has to pass it in.
 */
#include "base/Spawn.h"

#include <cerrno>
#include <csignal>
#include <locale.h>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zelvo::Spawn {

namespace {

// The result points into the strings' own buffers, so the vector passed in must outlive it and
// stay unchanged; the closing null marks the end of the list for exec.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

bool localeInstalled(const char* name)
{
    // Building a locale object tests for the locale without changing the one this process uses.
    const locale_t probe = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (!probe)
        return false;
    ::freelocale(probe);
    return true;
}

// Releases posix_spawn's attribute objects on every way out.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

} // namespace

Started start(const Options& options)
{
    if (options.program.empty() || options.program.front() != '/')
        return Started{-1, ENOENT};

    SpawnSetup setup;
    const int streams[3] = {options.stdinFd, options.stdoutFd, options.stderrFd};
    for (int target = 0; target < 3; ++target) {
        if (streams[target] >= 0)
            posix_spawn_file_actions_adddup2(&setup.actions, streams[target], target);
        else
            posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // Sockets of a transfer, locks and pipes of other children opened without close-on-exec by
    // some library: none of it may reach the child.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    // Ignored signals and the blocked mask survive an exec, so both are reset explicitly.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    // Group id 0 makes the child's own pid the id of its group.
    if (options.grouping == Grouping::newGroup) {
        posix_spawnattr_setpgroup(&setup.attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    } else if (options.grouping == Grouping::newSession) {
        flags |= POSIX_SPAWN_SETSID;
    }
    // The values set above take effect only through their flags.
    posix_spawnattr_setflags(&setup.attributes, flags);

    std::vector<std::string> argStrings;
    argStrings.reserve(options.args.size() + 1);
    argStrings.push_back(options.argv0.value_or(options.program));
    argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv = pointers(argStrings);
    std::vector<std::string> envStrings;
    std::vector<char*> envp;
    char** environment = environ;
    if (options.environment) {
        envStrings = *options.environment;
        envp = pointers(envStrings);
        environment = envp.data();
    }

    pid_t pid = -1;
    // posix_spawn returns the error number itself, so errno is not consulted.
    const int error = ::posix_spawn(&pid, options.program.c_str(), &setup.actions, &setup.attributes, argv.data(), environment);
    if (error != 0)
        return Started{-1, error};
    return Started{pid, 0};
}

void reapWhenDone(pid_t pid)
{
    // startDetached() passes -1 after a failed start, and waitpid(-1) would reap any child, taking
    // a status that other code may be waiting for.
    if (pid <= 0)
        return;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

Started startDetached(Options options)
{
    options.grouping = Grouping::newSession;
    const Started started = start(options);
    reapWhenDone(started.pid);
    return started;
}

const std::string& childLocale()
{
    static const std::string locale = localeInstalled("en_US.UTF-8") ? "en_US.UTF-8" : "C.UTF-8";
    return locale;
}

std::vector<std::string> commandEnvironment(const std::optional<std::map<std::string, std::string>>& extra)
{
    std::map<std::string, std::string> merged;
    // Splits at the first '=', so "A=b=c" gives A and "b=c"; an entry with no '=' or no name is
    // dropped, and of a repeated name the first entry stays.
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0)
            continue;
        merged.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    merged["LANG"] = childLocale();
    merged["LC_ALL"] = childLocale();
    // LANGUAGE outranks LC_ALL for messages in every locale but C: a user's "zh_CN" would turn
    // the lines we read (dpkg-query's "diversion by ...") into Chinese.
    merged.erase("LANGUAGE");
    // Applied last, so it can replace even LANG and LC_ALL or bring LANGUAGE back.
    if (extra)
        for (const auto& [key, value] : *extra)
            merged[key] = value;
    std::vector<std::string> out;
    out.reserve(merged.size());
    for (const auto& [key, value] : merged)
        out.push_back(key + "=" + value);
    return out;
}

} // namespace zelvo::Spawn
