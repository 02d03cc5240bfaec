#pragma once

#include <string>

#include <csignal>
#include <initializer_list>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelvo::test {

// Makes this process look like one in the middle of a transfer: SIGPIPE ignored, a signal
// blocked, and descriptors without close-on-exec (a socket pair, a dup) at known numbers.
class MessyParent {
public:
    static constexpr int planted[] = {77, 78, 79};

    MessyParent()
    {
        m_oldPipe = ::signal(SIGPIPE, SIG_IGN);
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        ::pthread_sigmask(SIG_BLOCK, &usr1, &m_oldMask);
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) {
            ::dup2(pair[0], 77);
            ::dup2(pair[1], 78);
            ::close(pair[0]);
            ::close(pair[1]);
        }
        ::dup2(STDERR_FILENO, 79);
    }
    ~MessyParent()
    {
        for (int fd : {77, 78, 79})
            ::close(fd);
        ::pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
        ::signal(SIGPIPE, m_oldPipe);
    }
    MessyParent(const MessyParent&) = delete;
    MessyParent& operator=(const MessyParent&) = delete;

private:
    sighandler_t m_oldPipe;
    sigset_t m_oldMask;
};

// Shell commands that write the shell's own pid, session and signal masks into `file`, one
// "Name:\tvalue" line each. They use the shell's own commands only: a shell blocks every signal for
// a moment while it starts a child, and a child reading the shell's status then would see that.
inline std::string shellStatusInto(const std::string& file)
{
    return "while IFS= read -r line; do case $line in Pid:*|NSsid:*|SigIgn:*|SigBlk:*) printf '%s\\n' \"$line\";; "
           "esac; done < /proc/$$/status > " + file;
}

} // namespace zelvo::test
