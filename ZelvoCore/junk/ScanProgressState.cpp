/*
 * Holds the running state of a scan and turns it into reports. The updates that report change the
 * fields inside their own lock scope, leave it, and then call publishScanProgress, which takes the
 * same mutex again to build the report and hands it to the callback. setStatus and finishRows
 * change rows without publishing, so their effect shows in whichever report is built next.
 */
#include "junk/ScanProgressState.h"

#include "junk/CleanEngine.h"
#include "text/I18n.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

int64_t wholePercent(double percent)
{
    // A NaN would pass through clamp unchanged, and converting it to an integer is undefined.
    if (std::isnan(percent))
        return 0;
    return static_cast<int64_t>(std::clamp(std::round(percent), 0.0, 100.0));
}

ScanProgressState::ScanProgressState(Callback onProgress, Now now)
    : m_onProgress(std::move(onProgress))
    , m_now(now ? std::move(now) : Now([] { return Clock::now(); }))
    , m_phase(L("准备扫描"))
    , m_order(CleanEngine::categoryOrder())
{
    const auto meta = CleanEngine::categoryMeta();
    // A category without metadata still gets its row, with the id standing in as the name.
    for (const std::string& id : m_order) {
        const auto it = meta.find(id);
        m_rows.emplace(id, CategoryProgress(id, it != meta.end() ? it->second.name : id));
    }
}

// The caller must hold m_lock, which is not recursive. The found totals are summed from the rows
// on each call, so they cannot drift from them.
ScanProgress ScanProgressState::buildLocked() const
{
    ScanProgress report;
    report.phase = m_phase;
    report.detail = m_detail;
    report.percent = wholePercent(m_percent);
    for (const std::string& id : m_order) {
        const auto it = m_rows.find(id);
        if (it == m_rows.end())
            continue;
        report.categories.push_back(it->second);
        report.foundBytes += it->second.bytes;
        report.foundItems += it->second.items;
    }
    return report;
}

ScanProgress ScanProgressState::snapshot()
{
    std::lock_guard guard(m_lock);
    return buildLocked();
}

void ScanProgressState::publishScanProgress(bool force)
{
    ScanProgress report;
    {
        std::lock_guard guard(m_lock);
        const auto now = m_now();
        // A report dropped here loses no state: the fields are already set and go out with the
        // next one. Forced reports also restart the interval.
        if (!force && m_lastPublished && now - *m_lastPublished < kThrottle)
            return;
        m_lastPublished = now;
        report = buildLocked();
    }
    // With the lock released, the callback may call snapshot() without deadlocking.
    if (m_onProgress)
        m_onProgress(report);
}

void ScanProgressState::emitScanProgress(std::string phase, std::optional<std::string> detail, double percent)
{
    {
        std::lock_guard guard(m_lock);
        m_phase = std::move(phase);
        m_detail = std::move(detail);
        m_percent = percent;
    }
    publishScanProgress(true);
}

void ScanProgressState::showDetail(std::string detail)
{
    {
        std::lock_guard guard(m_lock);
        m_detail = std::move(detail);
    }
    publishScanProgress(false);
}

void ScanProgressState::reportRuleProgress(int64_t index, int64_t total)
{
    {
        std::lock_guard guard(m_lock);
        m_detail = L("正在按深度清理规则检查（第 {0} / {1} 条）", index, total);
        m_percent = 88;
    }
    publishScanProgress(false);
}

void ScanProgressState::measured(const std::string& category, const std::string& path, int64_t size,
    int64_t measuredCount, int64_t candidateCount)
{
    const std::string phase = L("正在扫描{0}", CleanEngine::name(category));
    {
        std::lock_guard guard(m_lock);
        // An unknown category adds to no row, yet phase, detail and percent still move.
        if (auto it = m_rows.find(category); it != m_rows.end()) {
            it->second.bytes += size;
            it->second.items += 1;
        }
        m_phase = phase;
        m_detail = path;
        // With 30 of 120 candidates measured this gives 12 + 0.25 * 72 = 30; no candidates gives
        // 12 rather than a division by zero.
        m_percent = candidateCount == 0 ? 12.0
                                        : 12.0 + static_cast<double>(measuredCount) / static_cast<double>(candidateCount) * 72.0;
    }
    publishScanProgress(false);
}

void ScanProgressState::setStatus(const std::string& category, CategoryStatus status)
{
    std::lock_guard guard(m_lock);
    if (auto it = m_rows.find(category); it != m_rows.end())
        it->second.status = status;
}

void ScanProgressState::finishRows(const std::map<std::string, std::pair<int64_t, int64_t>>& totals)
{
    std::lock_guard guard(m_lock);
    // Overwrites the sums that measured() built up; a category absent from the totals ends at
    // zero.
    for (auto& [id, row] : m_rows) {
        row.status = CategoryStatus::done;
        const auto it = totals.find(id);
        row.bytes = it != totals.end() ? it->second.first : 0;
        row.items = it != totals.end() ? it->second.second : 0;
    }
}

} // namespace zelvo
