#pragma once

#include <functional>

#include <cerrno>
#include <csignal>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvo::test {

// Runs `check` where file permissions apply: in a child that drops to nobody when this process is
// root, else right here. Returns what `check` returned (false when the child did not finish).
inline bool runUnprivileged(const std::function<bool()>& check)
{
    if (::geteuid() != 0)
        return check();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    // A child forked from a process with other threads can block on a lock one of them held;
    // such a check fails after a while instead of hanging the suite.
    int status = 0;
    for (int waited = 0; waited < 3000; ++waited) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR)
            return false;
        ::usleep(10'000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

} // namespace zelvo::test
