#pragma once

#include "Shell.h"
#include "platform/Launchctl.h"
#include "platform/Plist.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zelvo::test {

// A launchctl that answers from a function and records every run.
class FakeLaunchctl : public platform::Launchctl {
public:
    using Responder = std::function<Shell::Result(const std::vector<std::string>& args)>;
    Responder respond = [](const std::vector<std::string>&) { return Shell::Result{-1, "", "", false}; };

    Shell::Result run(const std::vector<std::string>& args, double) override
    {
        {
            std::lock_guard guard(m_lock);
            m_calls.push_back(args);
        }
        return respond(args);
    }
    std::vector<std::vector<std::string>> calls()
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }

private:
    std::mutex m_lock;
    std::vector<std::vector<std::string>> m_calls;
};

// Writes a property list, creating its folder.
inline void writePlist(const std::filesystem::path& path, const platform::PlistValue& value,
    platform::Plist::Format format = platform::Plist::Format::xml)
{
    std::filesystem::create_directories(path.parent_path());
    platform::Plist::writeFile(path.string(), value, format);
}

} // namespace zelvo::test

#include "platform/RunningApps.h"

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

// Starts the bundle's executable as a child ("main 600", a sleep); with ignoreTerm it ignores
// the polite request. Returns once the kernel shows the child running from the bundle.
inline pid_t startFromBundle(const std::string& bundle, bool ignoreTerm)
{
    const std::string executable = bundle + "/Contents/MacOS/main";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ignoreTerm)
            ::signal(SIGTERM, SIG_IGN);
        ::execl(executable.c_str(), "main", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    for (int i = 0; i < 500; ++i) {
        char buf[4096];
        const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
        if (n > 0 && std::string(buf, static_cast<size_t>(n)) == executable)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
}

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
                return std::make_shared<Handle>(i, m_lock);
        return std::make_shared<Handle>(nullptr, m_lock);
    }
    std::optional<std::string> selfBundlePath() override { return self; }

private:
    struct Handle : platform::ProcessHandle {
        Handle(std::shared_ptr<Instance> i, std::mutex& l) : instance(std::move(i)), lock(l) {}
        bool alive() override
        {
            std::lock_guard guard(lock);
            return instance && instance->alive;
        }
        void terminate() override
        {
            std::lock_guard guard(lock);
            if (!instance)
                return;
            ++instance->terms;
            if (instance->diesOnTerm)
                instance->alive = false;
        }
        void forceTerminate() override
        {
            std::lock_guard guard(lock);
            if (!instance)
                return;
            ++instance->kills;
            if (instance->diesOnKill)
                instance->alive = false;
        }
        std::shared_ptr<Instance> instance;
        std::mutex& lock;
    };
    std::mutex m_lock;
    int m_listCalls = 0;
};

} // namespace zelvo::test
