#include "platform/RunningApps.h"

#include "platform/ProcessTable.h"

#include <map>
#include <string>

#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelvo::platform {

namespace {

int pidfdOpen(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Another user's applications are not this user's to quit, whoever this program runs as.
bool ownedByThisUser(int pid)
{
    struct stat st {};
    return ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0 && st.st_uid == ::getuid();
}

class PidfdHandle final : public ProcessHandle {
public:
    explicit PidfdHandle(int fd) : m_fd(fd) {}
    ~PidfdHandle() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool alive() override
    {
        if (m_fd < 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        const int n = ::poll(&p, 1, 0);
        // Readable means the process has exited (a zombie included).
        return n == 0;
    }
    void terminate() override { send(SIGTERM); }
    void forceTerminate() override { send(SIGKILL); }

private:
    void send(int signal)
    {
        if (m_fd >= 0)
            ::syscall(SYS_pidfd_send_signal, m_fd, signal, nullptr, 0);
    }
    int m_fd;
};

class LinuxRunningApps final : public RunningApps {
public:
    std::vector<RunningApp> list() override
    {
        auto table = ProcessTable::current();
        std::vector<RunningApp> apps;
        auto records = table->list();
        if (!records)
            return apps;
        std::map<int, std::optional<std::string>> launched;
        for (const auto& record : *records)
            launched[record.pid] = table->launchedFrom(record.pid);
        for (const auto& record : *records) {
            const auto& id = launched[record.pid];
            if (!id || !ownedByThisUser(record.pid))
                continue;
            // A process its application started runs in the application's unit: not another one.
            if (const auto parent = launched.find(record.parentPid); parent != launched.end() && parent->second == id)
                continue;
            apps.push_back({record.pid, id, false});
        }
        return apps;
    }

    std::shared_ptr<ProcessHandle> open(const RunningApp& app) override
    {
        // The id may have been handed to another process since the listing: the handle is kept
        // only when the process behind it still runs as the same application.
        return openProcessHandle(app.pid, [&] { return ProcessTable::current()->launchedFrom(app.pid) == app.appId; });
    }
};

} // namespace

std::shared_ptr<ProcessHandle> openProcessHandle(int pid, const std::function<bool()>& stillTheSame)
{
    const int fd = pidfdOpen(pid);
    if (fd < 0)
        return std::make_shared<PidfdHandle>(-1);
    if (stillTheSame && !stillTheSame()) {
        ::close(fd);
        return std::make_shared<PidfdHandle>(-1);
    }
    return std::make_shared<PidfdHandle>(fd);
}

std::shared_ptr<RunningApps> RunningApps::makeDefault() { return std::make_shared<LinuxRunningApps>(); }

} // namespace zelvo::platform
