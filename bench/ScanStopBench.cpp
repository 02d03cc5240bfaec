// How soon a deep junk scan returns after a stop, by the step it is in when the stop comes:
// measuring, expanding and measuring the deep-clean rules, building the results, the pre-flight and
// its second look at refused folders. A stopper thread waits for the step's progress report, then
// for a delay that varies from round to round, and stops the scan; the latency is the time from
// the stop to the scan's return. Every stopped scan must say it was stopped.
//
// Usage: ScanStopBench [--keep] [--root DIR] [--rounds N] [--per-folder N] [--wide N]
// The demo home is the deep-scan benchmark's (bench::buildJunkHome, 20 files a folder by default)
// and N more cache folders of one file each (20,000 by default), so that building the results and
// the pre-flight have many items to go through; it is built in a fresh folder under /tmp and
// deleted at the end unless --keep or --root is given.
// Goal: every stop returns in under 100 ms.

#include "BenchSupport.h"
#include "junk/CleanEngine.h"
#include "text/I18n.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Step {
    const char* name;
    std::string phase; // the progress phase that starts it (in the source language)
};

struct Round {
    double latencyMs = -1; // -1: the scan ended before the stop came
    bool reportedStopped = false;
};

// One deep scan stopped `delay` after `phase` was first reported.
Round stopDuring(const std::string& phase, std::chrono::microseconds delay)
{
    std::mutex lock;
    std::condition_variable reached;
    bool seen = false;
    bool finished = false;
    std::optional<Clock::time_point> stoppedAt;
    zelvo::CleanEngine engine;
    std::jthread stopper([&] {
        std::unique_lock guard(lock);
        reached.wait(guard, [&] { return seen || finished; });
        if (finished)
            return;
        if (reached.wait_for(guard, delay, [&] { return finished; }))
            return;
        // Only a stop that reached the running scan counts.
        const auto at = Clock::now();
        if (zelvo::TaskRegistry::shared().cancel(zelvo::TaskKind::scan))
            stoppedAt = at;
    });
    const zelvo::CleanScanResult result = engine.scan(true, [&](const zelvo::ScanProgress& p) {
        if (p.phase != phase)
            return;
        std::lock_guard guard(lock);
        if (!seen) {
            seen = true;
            reached.notify_all();
        }
    });
    const auto returned = Clock::now();
    {
        std::lock_guard guard(lock);
        finished = true;
        reached.notify_all();
    }
    stopper.join();
    Round round;
    if (stoppedAt) {
        round.latencyMs = std::chrono::duration<double, std::milli>(returned - *stoppedAt).count();
        round.reportedStopped = result.cancelled;
    }
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    fs::path root;
    bool keep = false;
    int rounds = 6;
    int perFolder = 20;
    int wide = 20'000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep")
            keep = true;
        else if (arg == "--root" && i + 1 < argc)
            root = argv[++i];
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--per-folder" && i + 1 < argc)
            perFolder = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--wide" && i + 1 < argc)
            wide = std::max(0, std::atoi(argv[++i]));
    }
    const bool temporary = root.empty();
    if (temporary)
        root = bench::freshTempDir("zelvo-scanstop-bench");
    const fs::path home = root / "home";
    if (!fs::exists(home / ".complete")) {
        long files = bench::buildJunkHome(home, perFolder);
        for (int i = 0; i < wide; ++i, ++files) {
            const fs::path folder = home / ".cache" / ("wide-" + std::to_string(i));
            fs::create_directories(folder);
            bench::writeFile(folder / "blob", "cache");
        }
        std::printf("built %ld files under %s\n", files, home.c_str());
        bench::writeFiller(home / ".complete", 0);
    }
    ::setenv("ZELVO_CAPTURE", "1", 1);
    ::setenv("ZELVO_DEMO_HOME", home.c_str(), 1);
    ::setenv("ZELVO_DATA_DIR", (root / "data").c_str(), 1);
    std::printf("load average %s\n", bench::loadAverage().c_str());
    // The steps are told apart by their phase texts in the source language.
    zelvo::I18n::apply(zelvo::AppLanguage::zhHans);

    const Step steps[] = {
        {"measuring", "统计占用空间"},
        {"deep rules", "深度扫描"},
        {"building results", "整理扫描结果"},
        {"pre-flight", "校验可清理性"},
        {"second look", "复核可清理性"},
    };
    double worst = 0;
    bool allReported = true;
    for (const Step& step : steps) {
        std::vector<double> latencies;
        int notReached = 0;
        int unreported = 0;
        for (int r = 0; r < rounds; ++r) {
            // From at once to 40 ms into the step.
            const auto delay = std::chrono::microseconds(40'000 * r / std::max(1, rounds - 1));
            const Round round = stopDuring(step.phase, delay);
            if (round.latencyMs < 0) {
                ++notReached;
                continue;
            }
            latencies.push_back(round.latencyMs);
            unreported += round.reportedStopped ? 0 : 1;
        }
        const double maximum = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
        worst = std::max(worst, maximum);
        allReported = allReported && unreported == 0;
        std::printf("%-17s %zu stops: median %.1f ms, max %.1f ms%s%s\n", step.name, latencies.size(),
            latencies.empty() ? 0.0 : bench::median(latencies), maximum,
            notReached ? (", " + std::to_string(notReached) + " scans ended before the stop").c_str() : "",
            unreported ? (", " + std::to_string(unreported) + " NOT reported as stopped").c_str() : "");
    }
    std::printf("worst %.1f ms (goal < 100 ms); every stopped scan reported as stopped: %s\n", worst, allReported ? "yes" : "NO");
    if (temporary && !keep)
        fs::remove_all(root);
    return allReported ? 0 : 1;
}
