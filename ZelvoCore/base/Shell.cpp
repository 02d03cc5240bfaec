#include "base/Shell.h"

#include "base/FileIO.h"
#include "base/Spawn.h"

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
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvo {

namespace {

using fileio::UniqueFd;

using Clock = std::chrono::steady_clock;

constexpr auto kGrace = std::chrono::seconds(1);
// How long output is still read after the program ended; a descendant that keeps the pipe open
// must not hold the caller for ever.
constexpr auto kDrainLimit = std::chrono::seconds(1);
constexpr int kIdlePollMs = 10;
// How often a run that may be stopped asks whether it should.
constexpr int kStopPollMs = 20;

bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd = UniqueFd(fds[0]);
    writeEnd = UniqueFd(fds[1]);
    return true;
}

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
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EPIPE && !alreadyPending) {
        const int saved = errno;
        timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
        errno = saved;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return n;
}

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
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == pid;
}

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

bool readAvailable(UniqueFd& fd, std::string& buffer)
{
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n > 0) {
            buffer.append(chunk, static_cast<size_t>(n));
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
    return static_cast<int>(std::min<long long>(left + 1, 60'000));
}

Clock::time_point deadlineAfter(double seconds)
{
    if (std::isnan(seconds) || seconds <= 0)
        return Clock::now();
    // Far enough to mean "no limit" without overflowing the clock.
    const double capped = std::min(seconds, 100.0 * 365 * 24 * 3600);
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
}

// The pipes of one run: the child's ends go to it, ours stay here (non-blocking).
struct Pipes {
    UniqueFd outRead, outWrite, errRead, errWrite, inRead, inWrite;
};

std::optional<Pipes> openPipes(bool withInput)
{
    Pipes p;
    if (!makePipe(p.outRead, p.outWrite) || !makePipe(p.errRead, p.errWrite) || (withInput && !makePipe(p.inRead, p.inWrite)))
        return std::nullopt;
    return p;
}

// What watching a started child gathered.
struct Watched {
    std::string out, err;
    bool ended = false; // the child ended (it is not reaped yet)
    bool timedOut = false;
    bool stopped = false; // ended because the caller asked
};

// Pumps output and input until the child ends or, after a time-out, TERM and KILL (each with
// a grace period) have had their chance.
Watched watchChild(pid_t pid, Pipes& pipes, const std::optional<std::string>& input, double timeout,
    const std::function<bool()>& stop)
{
    Watched w;
    UniqueFd pidFd(openPidFd(pid));
    for (UniqueFd* fd : {&pipes.outRead, &pipes.errRead, &pipes.inWrite})
        if (*fd)
            ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) | O_NONBLOCK);
    size_t inputOffset = 0;
    if (input && input->empty())
        pipes.inWrite.reset();

    enum class Phase { running, terminating, killing } phase = Phase::running;
    auto deadline = deadlineAfter(timeout);
    for (;;) {
        if (hasEnded(pid)) {
            w.ended = true;
            break;
        }
        if (phase == Phase::running && stop && stop()) {
            w.stopped = true;
            deadline = Clock::now();
        }
        if (Clock::now() >= deadline) {
            if (phase == Phase::killing)
                break; // abandoned: stuck even after SIGKILL
            w.timedOut = !w.stopped;
            signalGroup(pid, phase == Phase::running ? SIGTERM : SIGKILL);
            phase = phase == Phase::running ? Phase::terminating : Phase::killing;
            deadline = Clock::now() + kGrace;
            continue;
        }

        pollfd fds[4];
        nfds_t count = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (pipes.outRead) {
            outIndex = static_cast<int>(count);
            fds[count++] = {pipes.outRead.get(), POLLIN, 0};
        }
        if (pipes.errRead) {
            errIndex = static_cast<int>(count);
            fds[count++] = {pipes.errRead.get(), POLLIN, 0};
        }
        if (pipes.inWrite) {
            inIndex = static_cast<int>(count);
            fds[count++] = {pipes.inWrite.get(), POLLOUT, 0};
        }
        if (pidFd)
            fds[count++] = {pidFd.get(), POLLIN, 0};
        int waitMs = msUntil(deadline);
        if (!pidFd)
            waitMs = std::min(waitMs, kIdlePollMs);
        if (stop && phase == Phase::running)
            waitMs = std::min(waitMs, kStopPollMs);
        if (::poll(fds, count, waitMs) <= 0)
            continue;
        if (outIndex >= 0 && fds[outIndex].revents)
            readAvailable(pipes.outRead, w.out);
        if (errIndex >= 0 && fds[errIndex].revents)
            readAvailable(pipes.errRead, w.err);
        if (inIndex >= 0 && fds[inIndex].revents) {
            if (fds[inIndex].revents & (POLLERR | POLLHUP)) {
                pipes.inWrite.reset();
            } else {
                const ssize_t n = writeWithoutSigpipe(pipes.inWrite.get(), input->data() + inputOffset, input->size() - inputOffset);
                if (n > 0)
                    inputOffset += static_cast<size_t>(n);
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || inputOffset >= input->size())
                    pipes.inWrite.reset();
            }
        }
    }
    pipes.inWrite.reset();
    return w;
}

// Reads what is left, but only for a bounded time: a descendant may still hold the pipes.
void drainOutput(Pipes& pipes, Watched& w)
{
    const auto drainDeadline = Clock::now() + kDrainLimit;
    while (pipes.outRead || pipes.errRead) {
        pollfd fds[2];
        nfds_t count = 0;
        if (pipes.outRead)
            fds[count++] = {pipes.outRead.get(), POLLIN, 0};
        if (pipes.errRead)
            fds[count++] = {pipes.errRead.get(), POLLIN, 0};
        const int waitMs = msUntil(drainDeadline);
        if (waitMs == 0 || ::poll(fds, count, waitMs) <= 0) {
            if (Clock::now() >= drainDeadline)
                break;
            continue;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == pipes.outRead.get())
                readAvailable(pipes.outRead, w.out);
            else if (fds[i].fd == pipes.errRead.get())
                readAvailable(pipes.errRead, w.err);
        }
    }
}

// The child's wait status once it has ended; none when something else reaped it (its status is
// unknown) or when it never ended, in which case it is reaped in the background whenever it does.
std::optional<int> reapChild(pid_t pid, bool ended)
{
    if (!ended) {
        Spawn::reapWhenDone(pid);
        return std::nullopt;
    }
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return waited == pid ? std::optional<int>(status) : std::nullopt;
}

} // namespace

std::string Shell::decodeUtf8(std::string_view bytes)
{
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(out);
    return out;
}

Shell::Result Shell::runChild(const std::string& program, const std::vector<std::string>& args, double timeout,
    const std::optional<std::string>& input, const std::optional<Environment>& env, const std::function<bool()>& stop)
{
    if (program.empty() || program.front() != '/')
        return startFailure("The program path \"" + program + "\" is not absolute.");
    auto pipes = openPipes(input.has_value());
    if (!pipes)
        return startFailure(std::string("Cannot create a pipe: ") + std::strerror(errno));

    // Its own process group, so a time-out can end everything the program started.
    Spawn::Options options;
    options.program = program;
    options.args = args;
    options.environment = Spawn::commandEnvironment(env);
    options.stdinFd = input ? pipes->inRead.get() : -1;
    options.stdoutFd = pipes->outWrite.get();
    options.stderrFd = pipes->errWrite.get();
    options.grouping = Spawn::Grouping::newGroup;
    const Spawn::Started started = Spawn::start(options);
    if (!started.ok())
        return startFailure("Cannot start " + program + ": " + std::strerror(started.error));

    const uint64_t registration = ChildProcesses::shared().add(started.pid);
    pipes->outWrite.reset();
    pipes->errWrite.reset();
    pipes->inRead.reset();
    Watched watched = watchChild(started.pid, *pipes, input, timeout, stop);
    ChildProcesses::shared().remove(registration);
    drainOutput(*pipes, watched);
    const auto status = reapChild(started.pid, watched.ended);

    Result result;
    result.stdout = std::move(watched.out);
    result.stderr = std::move(watched.err);
    result.timedOut = watched.timedOut;
    result.code = (watched.timedOut || watched.stopped || !status) ? -1 : statusCode(*status);
    return result;
}

Shell::Result Shell::run(const std::string& program, const std::vector<std::string>& args, double timeout,
    const std::optional<std::string>& input, const std::optional<Environment>& env)
{
    Result result = runChild(program, args, timeout, input, env, {});
    result.stdout = decodeUtf8(result.stdout);
    result.stderr = decodeUtf8(result.stderr);
    return result;
}

Shell::Result Shell::runBytes(const std::string& program, const std::vector<std::string>& args, double timeout,
    const std::function<bool()>& stop)
{
    return runChild(program, args, timeout, std::nullopt, std::nullopt, stop);
}

std::future<Shell::Result> Shell::runAsync(std::string program, std::vector<std::string> args, double timeout,
    std::optional<std::string> input)
{
    return std::async(std::launch::async, [program = std::move(program), args = std::move(args), timeout,
                                              input = std::move(input)] { return run(program, args, timeout, input); });
}

ChildProcesses& ChildProcesses::shared()
{
    static ChildProcesses* registry = new ChildProcesses();
    return *registry;
}

uint64_t ChildProcesses::add(pid_t pid)
{
    std::lock_guard lock(m_lock);
    const uint64_t id = m_nextId++;
    m_processes.emplace(id, pid);
    return id;
}

void ChildProcesses::remove(uint64_t id)
{
    // The caller reaps the child after this returns; wait until no killAll still holds its pid.
    std::unique_lock lock(m_lock);
    m_processes.erase(id);
    m_signalled.wait(lock, [this] { return m_signalling == 0; });
}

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
        snapshot.swap(m_processes);
        ++m_signalling;
    }
    // A run reaps its child only after remove() returns, and remove() waits for this loop,
    // so none of these pids can have been reused yet.
    for (const auto& [id, pid] : snapshot) {
        signalGroup(pid, SIGTERM);
        signalGroup(pid, SIGKILL);
    }
    {
        std::lock_guard lock(m_lock);
        --m_signalling;
    }
    m_signalled.notify_all();
}

} // namespace zelvo
