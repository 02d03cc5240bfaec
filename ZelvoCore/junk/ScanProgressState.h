#pragma once

#include "records/CleanRecords.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {

// A progress value as whole percent: rounded half away from zero, clamped to 0..100.
int64_t wholePercent(double percent);

// The live progress of one junk scan, shared by the scan's thread and the measuring workers.
// Reports are built under the lock and delivered outside it; per-path and per-rule updates are
// throttled, step reports always go out.
class ScanProgressState {
public:
    using Callback = std::function<void(const ScanProgress&)>;
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // Minimum spacing of throttled reports.
    static constexpr std::chrono::milliseconds kThrottle{60};

    // One pending row per junk category; phase "准备扫描" at 2 percent.
    explicit ScanProgressState(Callback onProgress, Now now = nullptr);
    ScanProgressState(const ScanProgressState&) = delete;
    ScanProgressState& operator=(const ScanProgressState&) = delete;

    // Publishes the current state; without force nothing goes out within kThrottle of the last report.
    void publishScanProgress(bool force);
    // Sets phase, detail and percent, then publishes forced.
    void emitScanProgress(std::string phase, std::optional<std::string> detail, double percent);
    // Sets the detail (e.g. the bundle being looked at) and publishes throttled.
    void showDetail(std::string detail);
    // Deep-rule progress: detail "rule i of n" at 88 percent, throttled.
    void reportRuleProgress(int64_t index, int64_t total);
    // One measured candidate: adds to its category row and moves the percent over the measuring
    // span (12..84) by measured / candidates; throttled.
    void measured(const std::string& category, const std::string& path, int64_t size, int64_t measuredCount,
        int64_t candidateCount);

    void setStatus(const std::string& category, CategoryStatus status);
    // Every row done with the given totals (category -> bytes, items).
    void finishRows(const std::map<std::string, std::pair<int64_t, int64_t>>& totals);

    // The report the current state gives (percent rounded half away from zero, clamped to 0..100).
    ScanProgress snapshot();

private:
    ScanProgress buildLocked() const;

    Callback m_onProgress;
    Now m_now;
    std::mutex m_lock;
    std::string m_phase;
    double m_percent = 2;
    std::optional<std::string> m_detail;
    std::optional<Clock::time_point> m_lastPublished;
    std::map<std::string, CategoryProgress> m_rows;
    std::vector<std::string> m_order;
};

} // namespace zelvo
