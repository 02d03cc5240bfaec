#pragma once

// The machine's processes as a test on its own home sees them: this test process, what it started,
// and the children it names as "running elsewhere". Whatever else runs on the machine (another
// test's programs under its own home, anything on a build machine) cannot make this test's
// fixtures look in use. The processes shown are read from the real /proc.

#include "platform/OpenFiles.h"
#include "platform/ProcessTable.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace zelvo::test {

namespace own_processes {

// Which listed processes are shown, and the parent each is shown with: this process and its
// descendants as they are; a child named as foreign, and what it started, hang from init instead,
// as a program the user started elsewhere would.
inline std::map<int, int> shown(const std::map<int, int>& parents, int self, const std::set<int>& foreign)
{
    std::map<int, int> out;
    for (const auto& [pid, parent] : parents) {
        int at = pid;
        for (int depth = 0; depth < 64 && at > 1; ++depth) {
            if (foreign.contains(at)) {
                out[pid] = pid == at ? 1 : parent;
                break;
            }
            if (at == self) {
                out[pid] = parent;
                break;
            }
            const auto it = parents.find(at);
            if (it == parents.end())
                break;
            at = it->second;
        }
    }
    return out;
}

} // namespace own_processes

class OwnProcessTable : public platform::ProcessTable {
public:
    std::optional<std::vector<platform::ProcessRecord>> list() override
    {
        auto records = m_real->list();
        if (!records)
            return records;
        std::map<int, int> parents;
        for (const auto& r : *records)
            parents[r.pid] = r.parentPid;
        const auto shown = own_processes::shown(parents, m_real->selfPid(), foreign());
        std::vector<platform::ProcessRecord> out;
        for (auto r : *records) {
            if (const auto it = shown.find(r.pid); it != shown.end()) {
                r.parentPid = it->second;
                out.push_back(std::move(r));
            }
        }
        return out;
    }
    std::optional<std::string> commandLine(int pid) override { return m_real->commandLine(pid); }
    std::optional<std::string> executablePath(int pid) override { return m_real->executablePath(pid); }
    std::optional<std::string> launchedFrom(int pid) override { return m_real->launchedFrom(pid); }
    int selfPid() override { return m_real->selfPid(); }

    // The child (and what it starts) is shown as a program running outside this one.
    void addForeign(int pid)
    {
        std::lock_guard guard(m_lock);
        m_foreign.insert(pid);
    }
    std::set<int> foreign()
    {
        std::lock_guard guard(m_lock);
        return m_foreign;
    }

private:
    std::shared_ptr<platform::ProcessTable> m_real = platform::ProcessTable::makeDefault();
    std::mutex m_lock;
    std::set<int> m_foreign;
};

class OwnOpenFiles : public platform::OpenFiles {
public:
    explicit OwnOpenFiles(std::shared_ptr<OwnProcessTable> table) : m_table(std::move(table)) {}

    std::optional<Snapshot> snapshot() override
    {
        auto snapshot = m_real->snapshot();
        if (!snapshot)
            return snapshot;
        std::map<int, int> parents;
        for (const auto& p : snapshot->processes)
            parents[p.pid] = p.parentPid;
        const auto shown = own_processes::shown(parents, snapshot->selfPid, m_table->foreign());
        Snapshot out;
        out.selfPid = snapshot->selfPid;
        for (auto p : snapshot->processes) {
            if (const auto it = shown.find(p.pid); it != shown.end()) {
                p.parentPid = it->second;
                out.processes.push_back(std::move(p));
            }
        }
        for (auto& f : snapshot->files)
            if (shown.contains(f.pid))
                out.files.push_back(std::move(f));
        return out;
    }

private:
    std::shared_ptr<OwnProcessTable> m_table;
    std::shared_ptr<platform::OpenFiles> m_real = platform::OpenFiles::makeDefault();
};

// Installs both views for a scope: the process table and what processes hold.
struct OwnProcessesOnly {
    std::shared_ptr<OwnProcessTable> table = std::make_shared<OwnProcessTable>();
    platform::ProcessTable::Scoped tableGuard{table};
    platform::OpenFiles::Scoped filesGuard{std::make_shared<OwnOpenFiles>(table)};

    // A child this test started, seen as a program the user runs outside this one.
    void runningElsewhere(int pid) { table->addForeign(pid); }
};

} // namespace zelvo::test
