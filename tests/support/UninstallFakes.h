/*
 * Stands in for running applications and processes so uninstall code can list, open and stop them
 * without touching real ones. Tests fill the records through `add()`, the code under test calls
 * `list()` and then `open()`, and the handle it gets changes the same shared record that the test
 * still holds. One mutex per fake guards the listing and the handles' reads and changes, so a
 * handle must not outlive the fake that made it.
 */
#pragma once

#include "platform/RunningApps.h"
#include "platform/UserProcesses.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace zelvo::test {

// A handle on a fake process: counts the requests and lets the process die as its record says.
template <class Instance>
struct FakeProcessHandle : platform::ProcessHandle {
    FakeProcessHandle(std::shared_ptr<Instance> i, std::mutex& l) : instance(std::move(i)), lock(l) {}
    bool alive() override
    {
        std::lock_guard guard(lock);
        return instance && instance->alive;
    }
    // A request is counted even when the process is already dead or is set to survive it. The
    // comma expression raises the counter first and then lets `diesOnTerm` decide. Without an
    // instance nothing happens.
    void terminate() override
    {
        std::lock_guard guard(lock);
        if (instance && (++instance->terms, instance->diesOnTerm))
            instance->alive = false;
    }
    void forceTerminate() override
    {
        std::lock_guard guard(lock);
        if (instance && (++instance->kills, instance->diesOnKill))
            instance->alive = false;
    }
    std::shared_ptr<Instance> instance;
    // Belongs to the fake that opened this handle, so `list()` never sees a record halfway through
    // a request.
    std::mutex& lock;
};

// Running applications from plain records; handles count signals and die as told.
class FakeRunningApps : public platform::RunningApps {
public:
    struct Instance {
        platform::RunningApp app;
        bool diesOnTerm = true;
        bool diesOnKill = true;
        bool alive = true;
        // With 3, the first two calls of `list()` leave the process out and the third shows it.
        // `open()` ignores this value.
        int listedFromCall = 1; // started later: listed from this call of list() on
        int terms = 0;
        int kills = 0;
    };
    std::vector<std::shared_ptr<Instance>> instances;

    std::shared_ptr<Instance> add(int pid, std::optional<std::string> appId)
    {
        auto i = std::make_shared<Instance>();
        i->app = {pid, std::move(appId), false};
        instances.push_back(i);
        return i;
    }

    std::vector<platform::RunningApp> list() override
    {
        std::lock_guard guard(m_lock);
        // Counted before the comparison below, so the first call is number 1 and the default lists
        // a process at once.
        ++m_listCalls;
        std::vector<platform::RunningApp> out;
        for (const auto& i : instances)
            if (i->alive && m_listCalls >= i->listedFromCall)
                out.push_back(i->app);
        return out;
    }
    // Matches by pid alone and takes the first record, dead or alive. An unknown pid still gives a
    // handle, never null, whose `alive()` is false.
    std::shared_ptr<platform::ProcessHandle> open(const platform::RunningApp& app) override
    {
        for (const auto& i : instances)
            if (i->app.pid == app.pid)
                return std::make_shared<FakeProcessHandle<Instance>>(i, m_lock);
        return std::make_shared<FakeProcessHandle<Instance>>(nullptr, m_lock);
    }

private:
    std::mutex m_lock;
    int m_listCalls = 0;
};

// This user's processes from plain records; handles count signals and die as told.
class FakeUserProcesses : public platform::UserProcesses {
public:
    struct Instance {
        platform::RunningProcess process;
        bool diesOnTerm = true;
        bool diesOnKill = true;
        bool alive = true;
        int terms = 0;
        int kills = 0;
    };
    std::vector<std::shared_ptr<Instance>> instances;
    // Unset until a test assigns it, in which case `selfExecutable()` answers none.
    std::optional<std::string> self;

    std::shared_ptr<Instance> add(int pid, std::string executable)
    {
        auto i = std::make_shared<Instance>();
        i->process.pid = pid;
        i->process.executable = std::move(executable);
        instances.push_back(i);
        return i;
    }

    std::vector<platform::RunningProcess> list() override
    {
        std::lock_guard guard(m_lock);
        std::vector<platform::RunningProcess> out;
        for (const auto& i : instances)
            if (i->alive)
                out.push_back(i->process);
        return out;
    }
    std::shared_ptr<platform::ProcessHandle> open(const platform::RunningProcess& process) override
    {
        for (const auto& i : instances)
            if (i->process.pid == process.pid)
                return std::make_shared<FakeProcessHandle<Instance>>(i, m_lock);
        // A process that is not in the records looks like one that has already ended.
        return std::make_shared<FakeProcessHandle<Instance>>(nullptr, m_lock);
    }
    std::optional<std::string> selfExecutable() override { return self; }

private:
    std::mutex m_lock;
};

} // namespace zelvo::test
