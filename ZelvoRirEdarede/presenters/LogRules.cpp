/*
 * Turns one log entry into the texts of its card. Byte counts and times are first brought into a
 * range that can be converted and formatted, because they are stored as doubles that may hold
 * anything. The kind of entry picks the tag and decides whether the moved or the released size is
 * the main figure.
 */
#include "presenters/LogRules.h"

#include "text/Format.h"
#include "text/I18n.h"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvo::app {

namespace {

// The latest instant the system clock can hold (about the year 2262 with nanosecond ticks): a date
// past it is shown as that instead of wrapping round.
double lastShownMs()
{
    using namespace std::chrono;
    // With nanosecond ticks the clock's maximum is 9223372036854 ms, so this gives 9223372035854,
    // one second short of the edge, and converting it back to ticks can't overflow.
    return static_cast<double>(duration_cast<milliseconds>(system_clock::time_point::max().time_since_epoch()).count() - 1000);
}

} // namespace

int64_t shownBytes(double bytes)
{
    // Written as a negated test so that not-a-number, which fails every comparison, also ends up
    // as 0.
    if (!(bytes > 0))
        return 0;
    // As a double this literal rounds up to 2^63, one more than the integer can hold, so equality
    // must be caught here too; casting such a value would be undefined.
    if (bytes >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(bytes);
}

double shownTimeMs(double ms)
{
    if (!(ms > 0))
        return 0;
    return std::min(ms, lastShownMs());
}

LogCard logCard(const CleanLogEntry& e)
{
    LogCard card;
    card.id = e.id;
    switch (e.kind) {
    case LogKind::clean:
        card.tag = L("系统清理");
        card.tagTone = Kit::TagTone::green;
        break;
    case LogKind::uninstall:
        card.tag = L("应用卸载");
        card.tagTone = Kit::TagTone::amber;
        break;
    case LogKind::optimize:
        card.tag = L("系统优化");
        card.tagTone = Kit::TagTone::amber;
        break;
    case LogKind::trash:
        card.tag = L("移到废纸篓");
        card.tagTone = Kit::TagTone::amber;
        break;
    }
    if (!e.finished) {
        card.stateTag = L("未完成");
        card.stateNote = L("本次操作没有正常结束：记录停在最后一次保存时，实际删除的可能比这里显示的多。");
    }
    // The summary is made by the entry itself from its own fields, so a copy with the limited
    // sizes is asked for it and the caller's entry stays unchanged.
    CleanLogEntry shown = e;
    shown.releasedBytes = static_cast<double>(shownBytes(e.releasedBytes));
    shown.movedBytes = static_cast<double>(shownBytes(e.movedBytes));
    card.summary = shown.localizedSummary();
    const auto at = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::milliseconds(
            static_cast<int64_t>(shownTimeMs(e.time)))));
    card.time = Format::dateTime(at);
    if (e.kind == LogKind::trash) {
        card.released = Format::bytes(shownBytes(e.movedBytes), 2);
        card.releasedTemplate = I18n::templateOf("已移到废纸篓 {0}");
    } else {
        card.released = Format::bytes(shownBytes(e.releasedBytes), 2);
        card.releasedTemplate = I18n::templateOf("释放空间 {0}");
    }
    card.hasFailures = e.failedCount >= 1;
    if (card.hasFailures) {
        card.failed = std::to_string(e.failedCount);
        card.failedTemplate = I18n::templateOf("失败 {0} 项", e.failedCount);
    }
    card.detailCount = static_cast<int>(e.details.size());
    if (!e.details.empty())
        card.detailsLabel = L("查看明细（{0}）", card.detailCount);
    return card;
}

std::string logCountLine(size_t count)
{
    return Lp("共 {0} 条记录 · 数据保存在本机应用数据目录中，无云端同步。", static_cast<int64_t>(count));
}

} // namespace zelvo::app
