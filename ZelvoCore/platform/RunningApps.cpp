#include "platform/RunningApps.h"

#include "platform/ProcessTable.h"

#include <map>
#include <mutex>

#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelvo::platform {

namespace {

constexpr std::string_view kDeletedMark = " (deleted)";
constexpr std::string_view kExecutableFolder = "/Contents/MacOS/";

int pidfdOpen(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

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
        for (const auto& record : *records) {
            auto executable = table->executablePath(record.pid);
            if (!executable)
                continue;
            auto bundle = bundleOfExecutable(*executable);
            if (!bundle)
                continue;
            RunningApp app;
            app.pid = record.pid;
            app.bundlePath = bundle;
            app.bundleId = bundleIdFor(*table, record.pid, *executable, *bundle);
            apps.push_back(std::move(app));
        }
        return apps;
    }

    std::shared_ptr<ProcessHandle> open(const RunningApp& app) override
    {
        // The id may have been handed to another process since the listing: the handle is kept
        // only when the process behind it still runs from the same bundle.
        return openProcessHandle(app.pid, [&] {
            auto executable = ProcessTable::current()->executablePath(app.pid);
            return executable && bundleOfExecutable(*executable) == app.bundlePath;
        });
    }

    std::optional<std::string> selfBundlePath() override
    {
        auto table = ProcessTable::current();
        auto executable = table->executablePath(table->selfPid());
        return executable ? bundleOfExecutable(*executable) : std::nullopt;
    }

private:
    // The identifier is read once per process instance, so an application whose bundle has
    // been deleted while it runs still carries it.
    std::optional<std::string> bundleIdFor(ProcessTable& table, int pid, const std::string& executable,
        const std::string& bundle)
    {
        const auto key = std::make_pair(pid, executable);
        {
            std::lock_guard guard(m_lock);
            if (auto it = m_ids.find(key); it != m_ids.end())
                return it->second;
        }
        auto id = table.bundleIdentifier(bundle);
        if (id) {
            std::lock_guard guard(m_lock);
            if (m_ids.size() > 4096)
                m_ids.clear();
            m_ids[key] = id;
        }
        return id;
    }

    std::mutex m_lock;
    std::map<std::pair<int, std::string>, std::optional<std::string>> m_ids;
};

} // namespace

std::optional<std::string> RunningApps::bundleOfExecutable(std::string executable)
{
    if (executable.ends_with(kDeletedMark))
        executable.resize(executable.size() - kDeletedMark.size());
    const size_t at = executable.rfind(kExecutableFolder);
    if (at == std::string::npos || at + kExecutableFolder.size() >= executable.size())
        return std::nullopt;
    std::string bundle = executable.substr(0, at);
    if (!bundle.ends_with(".app") || bundle.size() <= 5 || bundle[bundle.size() - 5] == '/')
        return std::nullopt;
    return bundle;
}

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
