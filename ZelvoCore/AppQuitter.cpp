/*
 * Ends the running instances of one bundle in two stages, first by request and then by force. The
 * instances are matched once and a handle is opened on each; every later step works on those
 * handles, so an instance started afterwards is neither stopped nor counted. Each stage signals
 * first and then polls until all are gone or its time is up.
 */
#include "AppQuitter.h"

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
    // Returns without looking at the handles, so with a zero wait quit goes straight on to the
    // next stage or its final count.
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

std::vector<platform::RunningApp> runningApps(const std::optional<std::string>& bundleId, const std::string& path)
{
    std::vector<platform::RunningApp> matched;
    for (auto& app : platform::RunningApps::current()->list()) {
        // An application without a bundle identifier is skipped even when the caller gives none.
        if (!app.bundleId || (bundleId && *app.bundleId != *bundleId))
            continue;
        if (!app.bundlePath || *app.bundlePath != path || app.terminated)
            continue;
        matched.push_back(std::move(app));
    }
    return matched;
}

Result quit(const std::optional<std::string>& bundleId, const std::string& path, double gracefulSeconds,
    double forceSeconds)
{
    const auto matched = runningApps(bundleId, path);
    if (matched.empty())
        return {AppQuitStatus::notRunning, 0};
    auto backend = platform::RunningApps::current();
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

    // An instance can end during the last sleep of waitUntilGone, which doesn't check again after
    // it. This count catches that case.
    const int64_t remaining = aliveCount(handles);
    if (remaining == 0)
        return {AppQuitStatus::forced, 0};
    return {AppQuitStatus::failed, remaining};
}

} // namespace zelvo::AppQuitter
