// Main-thread latency of the view-model while it runs a deep junk scan and then cleans what the scan
// offered, on a generated demo home of 200,000 files: a 5 ms timer ticks on the main thread the
// whole time, and the longest delay of any tick past its due time is the figure. Goal: under 50 ms.
//
// Usage: AppModelLatencyBench [--files-per-folder N]
// Everything lives in a fresh folder under /tmp (capture mode, its own demo home, data folder and
// Trash), removed at the end.

#include "model/AppModel.h"

#include "BenchSupport.h"
#include "junk/CleanEngine.h"
#include "store/LogStore.h"
#include "store/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Ticks every 5 ms and keeps how late each tick came.
class Ticker {
public:
    Ticker()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_delays.push_back(static_cast<double>(now - m_last) / 1e6 - 5.0);
            m_last = now;
        });
    }
    void start()
    {
        m_delays.clear();
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    std::vector<double> delays() const { return m_delays; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    std::vector<double> m_delays;
};

struct Figures {
    double worst = 0;
    double p99 = 0;
    size_t ticks = 0;
};

Figures figures(std::vector<double> delays)
{
    Figures f;
    f.ticks = delays.size();
    if (delays.empty())
        return f;
    std::sort(delays.begin(), delays.end());
    f.worst = delays.back();
    f.p99 = delays[std::min(delays.size() - 1, delays.size() * 99 / 100)];
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    int perFolder = 100;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--files-per-folder") == 0)
            perFolder = std::max(1, std::atoi(argv[i + 1]));

    std::string pattern = "/tmp/zelvo-latency-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const fs::path home = root / "home";
    const fs::path data = root / "data";
    // Capture mode over this folder alone: its demo home, data folder, audit log and Trash.
    ::setenv("ZELVO_CAPTURE", "1", 1);
    ::setenv("ZELVO_DEMO_HOME", home.c_str(), 1);
    ::setenv("ZELVO_DATA_DIR", data.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    const auto built = Clock::now();
    const long files = bench::buildJunkHome(home, perFolder);
    std::printf("demo home: %ld files in %.1f s (%s)\n", files,
                std::chrono::duration<double>(Clock::now() - built).count(), home.c_str());

    int status = 0;
    {
        QCoreApplication app(argc, argv);
        zelvo::SettingsStore settings(data / "settings.json");
        settings.update([](zelvo::AppSettings& s) {
            s.disclaimerAccepted = true;
            s.disclaimerVersion = zelvo::Disclaimer::version;
        });
        zelvo::LogStore log(data / "cleanup-logs.json");
        zelvo::CleanEngine engine(zelvo::CleanEngine::Stores{&log, &settings});
        zelvo::app::AppModelServices services;
        services.cleanEngine = &engine;
        services.settingsStore = &settings;
        services.logStore = &log;
        zelvo::app::AppModel model(services);

        Ticker ticker;
        ticker.start();
        const auto scanStart = Clock::now();
        auto scan = model.cleaning().scanClean(true);
        zelvo::app::waitFor(scan, 3600000);
        const double scanSeconds = std::chrono::duration<double>(Clock::now() - scanStart).count();
        const Figures scanFigures = figures(ticker.delays());

        ticker.start();
        const auto cleanStart = Clock::now();
        auto clean = model.cleaning().clean();
        zelvo::app::waitFor(clean, 3600000);
        const double cleanSeconds = std::chrono::duration<double>(Clock::now() - cleanStart).count();
        ticker.stop();
        const Figures cleanFigures = figures(ticker.delays());

        const auto& result = scan.result();
        const auto& cleaned = clean.result();
        if (!result || !cleaned) {
            std::printf("a flow gave no result\n");
            status = 1;
        } else {
            std::printf("deep scan: %.2f s, %lld items, %lld bytes offered\n", scanSeconds,
                        static_cast<long long>(result->totalItems), static_cast<long long>(result->totalBytes));
            std::printf("clean:     %.2f s, %lld removed, %lld failed, %lld bytes released\n", cleanSeconds,
                        static_cast<long long>(cleaned->removedCount), static_cast<long long>(cleaned->failedCount),
                        static_cast<long long>(cleaned->releasedBytes));
            std::printf("main-thread tick delay during the scan:  worst %.2f ms, 99th percentile %.2f ms, %zu ticks\n",
                        scanFigures.worst, scanFigures.p99, scanFigures.ticks);
            std::printf("main-thread tick delay during the clean: worst %.2f ms, 99th percentile %.2f ms, %zu ticks\n",
                        cleanFigures.worst, cleanFigures.p99, cleanFigures.ticks);
            const double worst = std::max(scanFigures.worst, cleanFigures.worst);
            std::printf("longest delay of any tick: %.2f ms (goal: under 50 ms)\n", worst);
        }
    }

    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
