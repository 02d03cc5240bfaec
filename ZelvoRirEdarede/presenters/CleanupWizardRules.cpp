/*
 * Turns scan, progress and result records into localized texts, styled lines, a tone or a toast,
 * without changing the records. A missing record is valid input and yields zeros, an empty text, a
 * neutral value or none, so callers need no check of their own. The only state is in RecentPaths,
 * which collects paths from successive progress details. The removed, failed and cancelled values
 * decide the outcome separately in doneTone, doneTitle and summaryCleanToast, so a change to one
 * has to be matched in the others.
 */
#include "presenters/CleanupWizardRules.h"

#include "presenters/CleanItemRules.h"
#include "presenters/RichTemplate.h"

#include "junk/CleanEngine.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <algorithm>
#include <cmath>

namespace zelvo::app {

namespace {

std::string sizeText(int64_t bytes, int digits)
{
    const Format::SplitSize split = Format::splitBytes(bytes, digits);
    return split.value + " " + split.unit;
}

StyledText separator() { return styled(" · ", false, "textFaint"); }

} // namespace

std::string toString(OrbTone tone)
{
    // Without a default case the compiler can warn when a new tone is not handled; the return
    // after the switch covers values outside the enumerators.
    switch (tone) {
    case OrbTone::ok: return "ok";
    case OrbTone::warn: return "warn";
    case OrbTone::bad: return "bad";
    }
    return "ok";
}

std::string etaText(std::optional<int64_t> percent, double elapsedSeconds)
{
    // The first percents are too coarse to extrapolate from, and this also keeps a percent of 0
    // from reaching the division below.
    if (!percent || *percent <= 2)
        return L("正在估算剩余时间…");
    const double p = static_cast<double>(*percent);
    // Assumes the rest runs at the average pace so far: 25 percent after 30 seconds is 1.2 seconds
    // per percent, so 75 percent more takes 90 seconds.
    const double remaining = (100.0 - p) * (elapsedSeconds / p);
    if (remaining < 3)
        return L("即将完成");
    const int64_t seconds = std::llround(remaining);
    if (seconds > 59) {
        // Rounds up to whole minutes, so the estimate is not cut short: 60 seconds give 1 minute,
        // 61 give 2, and 90 give (90 + 59) / 60 = 2.
        const int64_t minutes = (seconds + 59) / 60;
        return Lp("预计还需 {0} 分钟", minutes);
    }
    return Lp("预计还需 {0} 秒", seconds);
}

OrbTone doneTone(const std::optional<CleanExecuteResult>& result)
{
    if (!result)
        return OrbTone::ok;
    // Tested before the failures, so a stopped run is a warning even if nothing was removed.
    if (result->cancelled)
        return OrbTone::warn;
    // Failures with nothing removed are bad; 3 failed and 5 removed are only a warning.
    if (result->failedCount > 0)
        return result->removedCount == 0 ? OrbTone::bad : OrbTone::warn;
    return OrbTone::ok;
}

std::string doneTitle(const std::optional<CleanExecuteResult>& result)
{
    // No result gives an empty title, although doneTone still answers ok for it.
    if (!result)
        return {};
    if (result->cancelled)
        return L("清理已停止");
    if (result->failedCount == 0)
        return L("清理完成");
    // Reached only with failures, so the removed count alone tells a partial clean from one that
    // achieved nothing.
    if (result->removedCount != 0)
        return L("部分清理完成");
    return L("清理未完成");
}

bool RecentPaths::record(const std::optional<std::string>& detail, bool ok)
{
    // The empty test has to come before front(), which is undefined on an empty string. Only the
    // path recorded last counts as a repeat: A, A, B, A is kept as A, B, A.
    if (!detail || detail->empty() || detail->front() != '/' || *detail == m_lastPath)
        return false;
    m_lastPath = *detail;
    m_entries.insert(m_entries.begin(), RecentPath{*detail, ok});
    // Newest entries are in front, so shrinking drops the oldest one.
    if (m_entries.size() > kLimit)
        m_entries.resize(kLimit);
    return true;
}

void RecentPaths::reset()
{
    m_entries.clear();
    // Forgetting the last path too lets the next run record the same path as its first entry.
    m_lastPath.clear();
}

StyledText scanStatusLine(const std::optional<ScanProgress>& progress)
{
    const int64_t items = progress ? progress->foundItems : 0;
    const int64_t bytes = progress ? progress->foundBytes : 0;
    // Without progress the template is chosen with no count, while the line still shows 0 items
    // and 0 bytes.
    return templateText(I18n::templateOf("已发现 {0} 项 · {1}", progress ? std::optional(items) : std::nullopt),
                        {boldText(std::to_string(items)), boldText(sizeText(bytes, 2), "mint")});
}

StyledText cleanStatusLine(const std::optional<CleanProgress>& progress, const std::string& eta)
{
    const CleanProgress empty;
    // Refers to one of two objects without copying. The empty record has to be a named local, as
    // it must outlive every use of the reference.
    const CleanProgress& p = progress ? *progress : empty;
    StyledText line = templateText(I18n::templateOf("已释放 {0}"), {boldText(sizeText(p.removedBytes, 2), "mint")});
    line += separator();
    line += templateText(
        I18n::templateOf("已处理 {0} / {1} 项", progress ? std::optional(p.totalItems) : std::nullopt),
        {boldText(std::to_string(p.processedItems)), styled(std::to_string(p.totalItems))});
    line += separator();
    line += templateText(I18n::templateOf("成功 {0}"), {boldText(std::to_string(p.removedItems), "mint")});
    line += separator();
    line += templateText(I18n::templateOf("失败 {0}"),
                         {boldText(std::to_string(p.failedItems), p.failedItems >= 1 ? "gold" : "textDim")});
    line += styled(" · " + eta, false, "textFaint");
    return line;
}

ChipTexts chipTexts(const CategoryProgress& row, bool cleaning)
{
    ChipTexts chip;
    chip.symbol = categorySymbol(row.id);
    chip.name = localizedName(row);
    // While scanning a chip shows what was found, while cleaning what was removed so far. The
    // count below switches in the same way.
    chip.bytes = Format::bytes(cleaning ? row.removedBytes : row.bytes, 1);
    chip.count = Lp("{0} 项", cleaning ? row.removedItems : row.items);
    // Left empty without failures, so the view has nothing to append.
    if (row.failedItems > 0)
        chip.failed = L(" · 失败 {0}", row.failedItems);
    chip.status = std::string(toString(row.status));
    return chip;
}

StyledText removedLine(const std::optional<CleanExecuteResult>& result)
{
    const int64_t removed = result ? result->removedCount : 0;
    StyledText line = templateText(I18n::templateOf("成功清理 {0} 项", result ? std::optional(removed) : std::nullopt),
                                   {boldText(std::to_string(removed))});
    // Chosen items that were gone already were not removed by this clean: said apart.
    if (result && result->alreadyGoneCount > 0)
        line += styled(Lp("（另有 {0} 项在清理前已不存在）", result->alreadyGoneCount, result->alreadyGoneCount), false,
                       "textFaint");
    return line;
}

std::optional<StyledText> failedLine(const std::optional<CleanExecuteResult>& result)
{
    // None, not an empty line, tells the caller that there is no failure to show.
    if (!result || result->failedCount <= 0)
        return std::nullopt;
    StyledText line = templateText(I18n::templateOf("失败 {0} 项", result->failedCount),
                                   {boldText(std::to_string(result->failedCount))});
    line += styled(L("（受保护或权限不足，详见清理日志）"), false, "textFaint");
    return line;
}

std::string durationLine(const std::optional<CleanExecuteResult>& result)
{
    // Milliseconds become seconds with one decimal: 12340 ms are 12.34 and show as 12.3.
    const double seconds = result ? static_cast<double>(result->durationMs) / 1000.0 : 0.0;
    return L("耗时 {0} 秒", Format::fixed(seconds, 1));
}

std::string releasedText(const std::optional<CleanExecuteResult>& result)
{
    return sizeText(result ? result->releasedBytes : 0, 2);
}

std::vector<CleanCategory> sortedCategories(const std::vector<CleanCategory>& categories)
{
    // Sorts a copy, so the scan keeps its own order. The comparison must stay strict: with >=
    // equal sizes would break the ordering that std::stable_sort requires.
    std::vector<CleanCategory> sorted = categories;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CleanCategory& a, const CleanCategory& b) { return a.totalBytes > b.totalBytes; });
    return sorted;
}

double barFraction(int64_t categoryBytes, int64_t totalBytes)
{
    // Avoids dividing by zero when the scan found nothing; the bar is then empty.
    if (totalBytes < 1)
        return 0;
    const double fraction = static_cast<double>(categoryBytes) / static_cast<double>(totalBytes);
    // Shares up to 2 percent are raised to 0.02: 1 MB of 200 MB is 0.005 and shows as 0.02. An
    // empty category gets the same sliver, so the bars of a scan can add up to more than 1.
    return fraction <= 0.02 ? 0.02 : fraction;
}

StyledText summaryHeadline(const std::optional<CleanScanResult>& scan)
{
    return templateText(I18n::templateOf("这台电脑上有 {0} 的垃圾文件。"),
                        {styled(sizeText(scan ? scan->totalBytes : 0, 2), false, "mint")});
}

std::string summaryStatsLine(const std::optional<CleanScanResult>& scan)
{
    const int64_t items = scan ? scan->totalItems : 0;
    const int64_t locked = scan ? scan->lockedCount : 0;
    const double seconds = scan ? static_cast<double>(scan->durationMs) / 1000.0 : 0.0;
    // totalItems does not include the locked ones, so the checked number is their sum: 120
    // cleanable and 30 locked items read as 150 checked.
    return L("本次检查 {0} 项：{1} 项可安全清理，{2} 项受保护 · 扫描用时 {3} 秒", items + locked, items, locked,
             Format::fixed(seconds, 1));
}

int64_t inUseBytes(const std::optional<CleanScanResult>& scan)
{
    int64_t bytes = 0;
    if (scan)
        for (const LockedReasonSummary& reason : scan->lockedReasons)
            if (reason.reason == PathRejectionReason::inUse)
                bytes += reason.bytes;
    return bytes;
}

std::string keptNote(const std::optional<CleanScanResult>& scan)
{
    if (!scan || scan->kept.empty())
        return {};
    int64_t bytes = 0;
    std::vector<std::string> kinds;
    for (const KeptEntry& kept : scan->kept) {
        bytes += kept.bytes;
        std::string kind = L(kept.reason);
        // Compares the localized texts, so two reasons that read the same are named once. Kinds
        // keep the order of their first appearance, while every entry still adds to the bytes and
        // the count.
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            kinds.push_back(std::move(kind));
    }
    const auto count = static_cast<int64_t>(scan->kept.size());
    // The count is passed twice: once ahead of the values, then as {0}, followed by the size for
    // {1} and the joined kinds for {2}.
    return Lp("缓存里另有 {0} 项（{1}）应用无法重新生成，已留在原处：{2}", count, count, Format::bytes(bytes, 2),
              joinNames(kinds));
}

std::optional<ToastDecision> summaryCleanToast(const std::optional<CleanExecuteResult>& result,
                                               const std::string& wizardError)
{
    // No result means the clean did not deliver an outcome: the wizard's error is shown if there
    // is one, otherwise nothing.
    if (!result) {
        if (wizardError.empty())
            return std::nullopt;
        return ToastDecision{wizardError, ToastKind::error};
    }
    if (result->cancelled)
        return std::nullopt;
    const std::string released = Format::bytes(result->releasedBytes, 2);
    // With 5 removed and 3 failed the toast is an info that names the released size and the 3;
    // with 0 removed and 3 failed the next branch makes it an error.
    if (result->failedCount > 0 && result->removedCount > 0)
        return ToastDecision{L("部分清理完成，释放 {0}，{1} 项未能删除", released, result->failedCount), ToastKind::info};
    if (result->failedCount > 0)
        return ToastDecision{Lp("清理未完成：{0} 项均未能删除", result->failedCount), ToastKind::error};
    return ToastDecision{L("清理完成，释放 {0}", released), ToastKind::success};
}

} // namespace zelvo::app
