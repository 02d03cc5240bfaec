#pragma once

#include "platform/Plist.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zelvo::test {

// Writes a property list, creating its folder.
inline void writePlist(const std::filesystem::path& path, const platform::PlistValue& value,
    platform::Plist::Format format = platform::Plist::Format::xml)
{
    std::filesystem::create_directories(path.parent_path());
    platform::Plist::writeFile(path.string(), value, format);
}

} // namespace zelvo::test

#include "platform/RunningApps.h"
#include "platform/UserProcesses.h"

#include <chrono>
#include <csignal>
#include <map>
#include <thread>
#include <unistd.h>

namespace zelvo::test {

// An ".app" folder with an Info.plist (none when `info` is empty) and an executable copied from
// `executableFrom` (none when empty). Returns the bundle path.
inline std::string makeBundle(const std::filesystem::path& folder, const std::string& name,
    const platform::PlistValue::Dict& info, platform::Plist::Format format = platform::Plist::Format::xml,
    const std::string& executableFrom = "")
{
    const auto bundle = folder / name;
    std::filesystem::create_directories(bundle / "Contents/MacOS");
    if (!info.empty())
        writePlist(bundle / "Contents/Info.plist", platform::PlistValue(info), format);
    if (!executableFrom.empty())
        std::filesystem::copy_file(executableFrom, bundle / "Contents/MacOS/main",
            std::filesystem::copy_options::overwrite_existing);
    return bundle.string();
}

// A handle on a fake process: counts the requests and lets the process die as its record says.
template <class Instance>
struct FakeProcessHandle : platform::ProcessHandle {
    FakeProcessHandle(std::shared_ptr<Instance> i, std::mutex& l) : instance(std::move(i)), lock(l) {}
    bool alive() override
    {
        std::lock_guard guard(lock);
        return instance && instance->alive;
    }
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
        int listedFromCall = 1; // started later: listed from this call of list() on
        int terms = 0;
        int kills = 0;
    };
    std::vector<std::shared_ptr<Instance>> instances;
    std::optional<std::string> self;

    std::shared_ptr<Instance> add(int pid, std::optional<std::string> id, std::optional<std::string> path)
    {
        auto i = std::make_shared<Instance>();
        i->app = {pid, std::move(id), std::move(path), false};
        instances.push_back(i);
        return i;
    }

    std::vector<platform::RunningApp> list() override
    {
        std::lock_guard guard(m_lock);
        ++m_listCalls;
        std::vector<platform::RunningApp> out;
        for (const auto& i : instances)
            if (i->alive && m_listCalls >= i->listedFromCall)
                out.push_back(i->app);
        return out;
    }
    std::shared_ptr<platform::ProcessHandle> open(const platform::RunningApp& app) override
    {
        for (const auto& i : instances)
            if (i->app.pid == app.pid)
                return std::make_shared<FakeProcessHandle<Instance>>(i, m_lock);
        return std::make_shared<FakeProcessHandle<Instance>>(nullptr, m_lock);
    }
    std::optional<std::string> selfBundlePath() override { return self; }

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
        return std::make_shared<FakeProcessHandle<Instance>>(nullptr, m_lock);
    }
    std::optional<std::string> selfExecutable() override { return self; }

private:
    std::mutex m_lock;
};

} // namespace zelvo::test
