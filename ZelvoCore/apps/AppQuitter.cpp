/*
 * Finds this user's processes that belong to a target and ends them in two stages, a request first
 * and force afterwards. quit takes its list from runningApps once, opens a handle for each process
 * and works on those handles from then on, so a process started later has no part in the outcome.
 * Waiting is done by polling the handles, which blocks the calling thread.
 */
#include "apps/AppQuitter.h"

#include <chrono>
#include <thread>

namespace zelvo::AppQuitter {

namespace {

using Clock = std::chrono::steady_clock;
using Handles = std::vector<std::shared_ptr<platform::ProcessHandle>>;

constexpr auto kProbeInterval = std::chrono::milliseconds(100);

int64_t aliveCount(const Handles& handles)
{
    int64_t n = 0;
    for (const auto& h : handles)
        n += h->alive() ? 1 : 0;
    return n;
}

// True when every instance ended before the deadline.
bool waitUntilGone(const Handles& handles, double seconds)
{
    // With no time to wait the answer is false without a look at the handles, so quit goes
    // straight on to its next stage.
    if (seconds <= 0)
        return false;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < deadline) {
        if (aliveCount(handles) == 0)
            return true;
        std::this_thread::sleep_for(kProbeInterval);
    }
    return false;
}

} // namespace

bool Target::matches(const platform::RunningProcess& process) const
{
    if (process.terminated)
        return false;
    for (const auto& file : files)
        if (process.executable == file)
            return true;
    // The slash after the prefix marks where the folder ends: "/opt/tool" takes in
    // "/opt/tool/bin/x" but not "/opt/tool2/x". Folders must be given without a trailing slash.
    for (const auto& folder : folders)
        if (process.executable.size() > folder.size() && process.executable.compare(0, folder.size(), folder) == 0
            && process.executable[folder.size()] == '/')
            return true;
    if (flatpakId && process.flatpakId == flatpakId)
        return true;
    return appImage && (process.appImage == appImage || process.executable == *appImage);
}

std::vector<platform::RunningProcess> runningApps(const Target& target)
{
    std::vector<platform::RunningProcess> matched;
    if (target.empty())
        return matched;
    for (auto& process : platform::UserProcesses::current()->list())
        if (target.matches(process))
            matched.push_back(std::move(process));
    return matched;
}

Result quit(const Target& target, double gracefulSeconds, double forceSeconds)
{
    const auto matched = runningApps(target);
    if (matched.empty())
        return {AppQuitStatus::notRunning, 0};
    auto backend = platform::UserProcesses::current();
    Handles handles;
    for (const auto& app : matched)
        handles.push_back(backend->open(app));

    for (const auto& h : handles)
        h->terminate();
    if (waitUntilGone(handles, gracefulSeconds))
        return {AppQuitStatus::graceful, 0};

    for (const auto& h : handles)
        if (h->alive())
            h->forceTerminate();
    if (waitUntilGone(handles, forceSeconds))
        return {AppQuitStatus::forced, 0};

    // An instance may end during the last sleep, after the last poll; this count still reports it
    // as forced, not failed.
    const int64_t remaining = aliveCount(handles);
    if (remaining == 0)
        return {AppQuitStatus::forced, 0};
    return {AppQuitStatus::failed, remaining};
}

} // namespace zelvo::AppQuitter
