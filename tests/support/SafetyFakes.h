#pragma once

#include "Scratch.h"
#include "Unprivileged.h"
#include "platform/FileFlags.h"
#include "platform/OpenFiles.h"
#include "platform/ProcessTable.h"
#include "safety/LiveCacheGuard.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace zelvo::test {

// What this user's processes hold, from plain lists; `failing` makes /proc unreadable.
class FakeOpenFiles : public platform::OpenFiles {
public:
    std::vector<platform::HoldingProcess> processes;
    std::vector<platform::HeldFile> files;
    int self = 4242;
    bool failing = false;
    std::atomic<int> snapshots{0};

    // A process (not this program's) that holds the path under the given name.
    void hold(const std::string& path, const std::string& name, int pid = 900)
    {
        std::lock_guard guard(lock);
        if (std::none_of(processes.begin(), processes.end(), [pid](const auto& p) { return p.pid == pid; }))
            processes.push_back({pid, 1, name, name});
        files.push_back({path, pid});
    }
    void releaseAll()
    {
        std::lock_guard guard(lock);
        files.clear();
    }

    std::optional<Snapshot> snapshot() override
    {
        ++snapshots;
        std::lock_guard guard(lock);
        if (failing)
            return std::nullopt;
        return Snapshot{processes, files, self};
    }

private:
    std::mutex lock;
};

// A process table from plain records.
class FakeProcessTable : public platform::ProcessTable {
public:
    struct Process {
        int pid;
        int parent;
        std::string shortName;
        std::optional<std::string> commandLine;
        std::optional<std::string> executable;
    };
    std::vector<Process> processes;
    std::map<int, std::string> launched; // pid -> the desktop entry id it was started from
    int self = 4242;
    bool failing = false;
    std::atomic<int> listCalls{0};
    std::atomic<int> launchReads{0};

    std::optional<std::vector<platform::ProcessRecord>> list() override
    {
        ++listCalls;
        if (failing)
            return std::nullopt;
        std::vector<platform::ProcessRecord> out;
        for (const auto& p : processes)
            out.push_back({p.pid, p.parent, p.shortName});
        return out;
    }
    std::optional<std::string> commandLine(int pid) override
    {
        for (const auto& p : processes)
            if (p.pid == pid)
                return p.commandLine;
        return std::nullopt;
    }
    std::optional<std::string> executablePath(int pid) override
    {
        for (const auto& p : processes)
            if (p.pid == pid)
                return p.executable;
        return std::nullopt;
    }
    std::optional<std::string> launchedFrom(int pid) override
    {
        ++launchReads;
        auto it = launched.find(pid);
        return it == launched.end() ? std::nullopt : std::optional(it->second);
    }
    int selfPid() override { return self; }
};

// A fresh folder in the tests' scratch folder, for trees the path policy is to judge as ordinary
// folders (see PathPolicy::ScopedOrdinaryFolder where the scratch folder lies in a temporary one).
class WorkDir {
public:
    WorkDir()
    {
        std::string pattern = scratchRoot() + "/zelvo-safety-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    // Why trees here cannot stand for a home outside the temporary folders; none when they can (the
    // path-policy tests name the folder an ordinary one instead: PathPolicy::ScopedOrdinaryFolder).
    std::optional<std::string> temporaryZone() const
    {
        std::error_code ec;
        const std::string real = std::filesystem::canonical(m_path, ec).string() + "/";
        for (const char* zone : {"/tmp/", "/var/tmp/", "/private/"})
            if (ec || real.starts_with(zone))
                return "the scratch folder " + m_path.string() + " lies in a temporary folder; configure "
                       "ZELVO_TEST_SCRATCH_DIR outside /tmp and /var/tmp to run this test";
        return std::nullopt;
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    ~WorkDir()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    std::string path() const { return m_path.string(); }
    std::string operator/(const std::string& rest) const { return (m_path / rest).string(); }

private:
    std::filesystem::path m_path;
};

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Runs `body` where file permissions apply (as the user nobody when this process is root) and
// returns what it wrote; empty when the child did not finish. As root every access check passes,
// so denied permissions can only be seen this way.
inline std::string runAsNobody(const std::function<std::string()>& body) { return answerAsNobody(body).value_or(""); }

} // namespace zelvo::test
