#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace zelvo::bench {

// This process's environment without the names in `drop`, with tracing on and the home and XDG
// folders under `root` (the cache in `root/cacheFolder`), so the program never sees the real home.
inline std::map<std::string, std::string> sandboxEnvironment(const std::filesystem::path& root,
                                                             std::initializer_list<const char*> drop,
                                                             const std::string& cacheFolder)
{
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const char* name : drop)
        env.erase(name);
    env["ZELVO_TRACE"] = "1";
    env["HOME"] = (root / "home").string();
    env["XDG_RUNTIME_DIR"] = (root / "runtime").string();
    env["XDG_CONFIG_HOME"] = (root / "config").string();
    env["XDG_DATA_HOME"] = (root / "share").string();
    env["XDG_STATE_HOME"] = (root / "state").string();
    env["XDG_CACHE_HOME"] = (root / cacheFolder).string();
    return env;
}

// NAME=value lines for a spawn.
inline std::vector<std::string> environmentLines(const std::map<std::string, std::string>& env)
{
    std::vector<std::string> out;
    for (const auto& [name, value] : env)
        out.push_back(name + "=" + value);
    return out;
}

// Starts `binary` with exactly `environment`, its standard output thrown away and its standard
// error into a pipe whose reading end is returned. A benchmark that cannot start it has nothing to
// measure and exits.
inline int spawnWithErrorPipe(const std::string& binary, const std::vector<std::string>& environment, pid_t& pid)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> env;
    for (const auto& e : environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, env.data()) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    return fds[0];
}

} // namespace zelvo::bench
