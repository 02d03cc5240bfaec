/*
 * Runs an external program with captured output, optional input and a time limit, and keeps a
 * registry of the children now running. Shell::run starts the child in its own process group; one
 * poll loop then feeds its input, collects its output and moves from SIGTERM to SIGKILL once the
 * deadline passes. The closing order matters: the end is noticed without reaping, the child leaves
 * ChildProcesses, the remaining output is drained, and waitpid comes last. Until then the pid
 * cannot be reused, so a killAll on another thread cannot hit a stranger.
 */
#include "Shell.h"

#include "FileIO.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zelvo {

namespace {

using fileio::UniqueFd;

using Clock = std::chrono::steady_clock;

// Granted twice: once after SIGTERM and once more after SIGKILL.
constexpr auto kGrace = std::chrono::seconds(1);
// How long output is still read after the program ended; a descendant that keeps the pipe open
// must not hold the caller for ever.
constexpr auto kDrainLimit = std::chrono::seconds(1);
// The polling step for when no pid descriptor is available to wake the loop at the child's end.
constexpr int kIdlePollMs = 10;

bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd)
{
    int fds[2];
    // Close-on-exec keeps these ends out of other programs started meanwhile; a stray copy of a
    // write end would hold back the end of data.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd = UniqueFd(fds[0]);
    writeEnd = UniqueFd(fds[1]);
    return true;
}

// Later sources win: this process's environment, then the fixed locale, then `extra`, which may
// therefore replace even LANG.
std::vector<std::string> mergedEnvironment(const std::optional<Shell::Environment>& extra)
{
    Shell::Environment merged;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        // Splits at the first equals sign, so "A=b=c" gives the name "A" and the value "b=c".
        // Entries without a name are dropped.
        auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0)
            continue;
        merged.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    merged["LANG"] = "en_US.UTF-8";
    merged["LC_ALL"] = "en_US.UTF-8";
    if (extra)
        for (const auto& [key, value] : *extra)
            merged[key] = value;
    std::vector<std::string> out;
    out.reserve(merged.size());
    for (const auto& [key, value] : merged)
        out.push_back(key + "=" + value);
    return out;
}

// Shares the code -1 with time-outs and unknown statuses; the description in stderr tells what
// went wrong.
Shell::Result startFailure(const std::string& description)
{
    Shell::Result r;
    r.code = -1;
    r.stderr = description;
    return r;
}

// Writing to a pipe whose reader is gone must fail with EPIPE, not kill this process with SIGPIPE.
ssize_t writeWithoutSigpipe(int fd, const char* data, size_t size)
{
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    // A SIGPIPE that was pending before the write is not ours to consume, so its presence is noted
    // first.
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    ssize_t n = ::write(fd, data, size);
    // The signal raised by the write must be taken off the queue while still blocked; restoring
    // the mask would otherwise deliver it.
    if (n < 0 && errno == EPIPE && !alreadyPending) {
        // run tests errno after this function returns, so sigtimedwait must not leave its own
        // value behind.
        const int saved = errno;
        timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
        errno = saved;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return n;
}

// The descriptor becomes readable when the process ends, which wakes poll at once. With -1, run
// falls back to short polling steps.
int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// True once the child has ended; it is left unreaped so its pid (and group id) cannot be reused
// while it is still registered.
bool hasEnded(pid_t pid)
{
    // With WNOHANG, waitid also returns 0 when nothing has ended and leaves si_pid at zero, hence
    // the cleared struct and the comparison.
    siginfo_t info{};
    // ECHILD means the child was reaped elsewhere; it counts as ended, and run then reports its
    // status as unknown.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == pid;
}

// A death by signal yields the bare signal number, so SIGKILL gives 9, just as a normal exit with
// 9 does.
int statusCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return WTERMSIG(status);
    return -1;
}

void signalGroup(pid_t pid, int sig)
{
    // The child leads its own group; signal the group, and the child itself in case the group is gone.
    ::kill(-pid, sig);
    ::kill(pid, sig);
}

// Needs a non-blocking descriptor, because after a full chunk it reads again and relies on EAGAIN
// to stop. Returns false once the descriptor is closed, which also takes it out of later polls.
bool readAvailable(UniqueFd& fd, std::string& buffer)
{
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n > 0) {
            buffer.append(chunk, static_cast<size_t>(n));
            // A short read means the pipe is empty for now; anything newer shows up at the next
            // poll.
            if (static_cast<size_t>(n) < sizeof chunk)
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        fd.reset(); // end of data or a failed read
        return false;
    }
}

int msUntil(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    // The cast drops fractions, so 5.7 ms becomes 5 and the added one keeps poll from waking
    // early. The cap of one minute keeps the value within int; the caller's loop simply goes round
    // again.
    return static_cast<int>(std::min<long long>(left + 1, 60'000));
}

Clock::time_point deadlineAfter(double seconds)
{
    // Zero, negative and NaN all give a deadline that has already passed, so a child still running
    // is sent SIGTERM on the first pass of the loop.
    if (std::isnan(seconds) || seconds <= 0)
        return Clock::now();
    // Far enough to mean "no limit" without overflowing the clock.
    const double capped = std::min(seconds, 100.0 * 365 * 24 * 3600);
    // A hundred years are about 3.15e18 ns, below the 9.22e18 a signed 64-bit count can hold.
    // Infinity is capped the same way.
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
}

} // namespace

std::string Shell::decodeUtf8(std::string_view bytes)
{
    std::string out;
    // The detour through UTF-16 replaces malformed sequences with U+FFFD, so the result is valid
    // UTF-8 whatever the program printed.
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(out);
    return out;
}

Shell::Result Shell::run(const std::string& program, const std::vector<std::string>& args, double timeout,
    const std::optional<std::string>& input, const std::optional<Environment>& env)
{
    // posix_spawn does not search PATH, so the program must be named in full.
    if (program.empty() || program.front() != '/')
        return startFailure("The program path \"" + program + "\" is not absolute.");

    UniqueFd outRead, outWrite, errRead, errWrite, inRead, inWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite) || (input && !makePipe(inRead, inWrite)))
        return startFailure(std::string("Cannot create a pipe: ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without input the child reads end of file from /dev/null instead of sharing this process's
    // stdin.
    if (input)
        posix_spawn_file_actions_adddup2(&actions, inRead.get(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 lose close-on-exec, while the original pipe ends close when the
    // program starts.
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);

    // Own process group, so a time-out can end everything the program started; default signal
    // dispositions and an empty mask, whatever this process uses.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 makes a new group whose id is the child's pid, which is what signalGroup relies on
    // with -pid.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // The attributes set above are ignored unless their flags are named here.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> envStrings = mergedEnvironment(env);
    // Pointers are taken only once the string vector is complete, since growing it could move the
    // strings. The vectors must live until posix_spawn returns; the same goes for argv.
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings;
    argStrings.reserve(args.size() + 1);
    argStrings.push_back(program);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns the error code itself, so the message uses that instead of errno.
    const int spawnError = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawnError != 0)
        return startFailure("Cannot start " + program + ": " + std::strerror(spawnError));

    const uint64_t registration = ChildProcesses::shared().add(pid);
    // The child's ends must be closed here: a write end kept open would hide the end of output,
    // and a read end kept open would hide that the child stopped reading.
    outWrite.reset();
    errWrite.reset();
    inRead.reset();
    UniqueFd pidFd(openPidFd(pid));
    // Each end of a pipe has its own status flags, so the child's ends stay blocking.
    for (UniqueFd* fd : {&outRead, &errRead, &inWrite})
        if (*fd)
            ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) | O_NONBLOCK);

    std::string outBuffer, errBuffer;
    size_t inputOffset = 0;
    // Closing at once lets the child see an empty stdin.
    if (input && input->empty())
        inWrite.reset();

    // Moves forward only. With a time-out of 5 s, SIGTERM goes out at about 5 s and SIGKILL at 6
    // s, and the wait is given up at 7 s.
    enum class Phase { running, terminating, killing, abandoned } phase = Phase::running;
    bool timedOut = false;
    bool ended = false;
    auto deadline = deadlineAfter(timeout);

    for (;;) {
        // Checked before the deadline, so a child that has already ended is not signalled or
        // marked as timed out.
        if (hasEnded(pid)) {
            ended = true;
            break;
        }
        if (Clock::now() >= deadline) {
            if (phase == Phase::running) {
                timedOut = true;
                signalGroup(pid, SIGTERM);
                phase = Phase::terminating;
                deadline = Clock::now() + kGrace;
            } else if (phase == Phase::terminating) {
                signalGroup(pid, SIGKILL);
                phase = Phase::killing;
                deadline = Clock::now() + kGrace;
            } else {
                phase = Phase::abandoned;
                break;
            }
            continue;
        }

        // Rebuilt on each pass, because a pipe closed in the meantime must drop out; the indexes
        // stay -1 for absent ones.
        pollfd fds[4];
        nfds_t count = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (outRead) {
            outIndex = static_cast<int>(count);
            fds[count++] = {outRead.get(), POLLIN, 0};
        }
        if (errRead) {
            errIndex = static_cast<int>(count);
            fds[count++] = {errRead.get(), POLLIN, 0};
        }
        if (inWrite) {
            inIndex = static_cast<int>(count);
            fds[count++] = {inWrite.get(), POLLOUT, 0};
        }
        if (pidFd)
            fds[count++] = {pidFd.get(), POLLIN, 0};
        int waitMs = msUntil(deadline);
        if (!pidFd)
            waitMs = std::min(waitMs, kIdlePollMs);
        int ready = ::poll(fds, count, waitMs);
        // A time-out or an interrupted poll just leads back to the checks at the top.
        if (ready <= 0)
            continue;
        // Any event counts, a hang-up included: the read then fetches the remaining bytes or finds
        // the end and closes the descriptor.
        if (outIndex >= 0 && fds[outIndex].revents)
            readAvailable(outRead, outBuffer);
        if (errIndex >= 0 && fds[errIndex].revents)
            readAvailable(errRead, errBuffer);
        if (inIndex >= 0 && fds[inIndex].revents) {
            // The child no longer reads its input; the rest is dropped and the run goes on.
            if (fds[inIndex].revents & (POLLERR | POLLHUP)) {
                inWrite.reset();
            } else {
                ssize_t n = writeWithoutSigpipe(inWrite.get(), input->data() + inputOffset, input->size() - inputOffset);
                if (n > 0)
                    inputOffset += static_cast<size_t>(n);
                // EAGAIN and EINTR are retried on a later pass. Another error, or the last byte
                // sent, closes the pipe, which the child sees as end of input.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || inputOffset >= input->size())
                    inWrite.reset();
            }
        }
    }
    inWrite.reset();

    // Must precede waitpid: it waits for a running killAll, and reaping earlier would free the pid
    // while that still signals it.
    ChildProcesses::shared().remove(registration);

    // Read what is left, but only for a bounded time: a descendant may still hold the pipes.
    const auto drainDeadline = Clock::now() + kDrainLimit;
    while (outRead || errRead) {
        pollfd fds[2];
        nfds_t count = 0;
        if (outRead)
            fds[count++] = {outRead.get(), POLLIN, 0};
        if (errRead)
            fds[count++] = {errRead.get(), POLLIN, 0};
        const int waitMs = msUntil(drainDeadline);
        // msUntil gives 0 already within the last millisecond, so the clock decides whether the
        // limit has really passed.
        if (waitMs == 0 || ::poll(fds, count, waitMs) <= 0) {
            if (Clock::now() >= drainDeadline)
                break;
            continue;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == outRead.get())
                readAvailable(outRead, outBuffer);
            else if (fds[i].fd == errRead.get())
                readAvailable(errRead, errBuffer);
        }
    }

    int status = 0;
    bool reaped = false;
    if (ended) {
        pid_t waited;
        // Does not hang, since hasEnded has already seen the child finish or found it reaped
        // elsewhere.
        while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        reaped = waited == pid; // not so when something else reaped it: its status is unknown
    } else {
        // Stuck even after SIGKILL (e.g. in uninterruptible I/O): reap it whenever it ends.
        std::thread([pid] {
            int ignored;
            while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }

    Result result;
    result.stdout = decodeUtf8(outBuffer);
    result.stderr = decodeUtf8(errBuffer);
    result.timedOut = timedOut;
    // A timed-out run yields -1 even if the child exited in good order after SIGTERM; the output
    // collected so far is still returned.
    result.code = (timedOut || !reaped) ? -1 : statusCode(status);
    return result;
}

std::future<Shell::Result> Shell::runAsync(std::string program, std::vector<std::string> args, double timeout,
    std::optional<std::string> input)
{
    // The arguments are moved into the task, so the caller's variables may go away. The future
    // comes from std::async, so destroying the last reference to it waits for the run to end.
    return std::async(std::launch::async, [program = std::move(program), args = std::move(args), timeout,
                                              input = std::move(input)] { return run(program, args, timeout, input); });
}

ChildProcesses& ChildProcesses::shared()
{
    // Never destroyed, so runs on other threads can still use it while the process exits.
    static ChildProcesses* registry = new ChildProcesses();
    return *registry;
}

uint64_t ChildProcesses::add(pid_t pid)
{
    std::lock_guard lock(m_lock);
    // Entries are keyed by a counter rather than the pid, so a late remove cannot erase a newer
    // child that was given the same number.
    const uint64_t id = m_nextId++;
    m_processes.emplace(id, pid);
    return id;
}

void ChildProcesses::remove(uint64_t id)
{
    // The caller reaps the child after this returns; wait until no killAll still holds its pid.
    std::unique_lock lock(m_lock);
    // Has no effect when killAll has already emptied the registry; the wait below is still needed
    // then.
    m_processes.erase(id);
    m_signalled.wait(lock, [this] { return m_signalling == 0; });
}

// Drops to zero as soon as killAll takes the entries, even though their runs may still be
// finishing.
size_t ChildProcesses::count() const
{
    std::lock_guard lock(m_lock);
    return m_processes.size();
}

void ChildProcesses::killAll()
{
    std::map<uint64_t, pid_t> snapshot;
    {
        std::lock_guard lock(m_lock);
        // The swap and the increment share one lock, so remove() cannot find its entry gone while
        // the counter still reads zero. Children added later are not signalled by this call.
        snapshot.swap(m_processes);
        ++m_signalling;
    }
    // A run reaps its child only after remove() returns, and remove() waits for this loop,
    // so none of these pids can have been reused yet.
    for (const auto& [id, pid] : snapshot) {
        // SIGKILL follows immediately, without the grace period that run allows.
        signalGroup(pid, SIGTERM);
        signalGroup(pid, SIGKILL);
    }
    {
        std::lock_guard lock(m_lock);
        // A counter rather than a flag, because several killAll calls may overlap and remove()
        // must outwait them all.
        --m_signalling;
    }
    m_signalled.notify_all();
}

} // namespace zelvo
