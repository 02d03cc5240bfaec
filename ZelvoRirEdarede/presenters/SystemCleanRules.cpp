/*
 * Keeps the set of paths the user has picked for cleaning and turns scan and clean records into
 * the texts, toasts and notes around that clean. The selection stores only paths, so its queries
 * take the scan as an argument and walk categories and items to match against the set; nothing
 * cached has to be refreshed after a new scan. The remaining functions hold no state: warnings
 * about the Trash and rebuilds feed both confirmations, and the clean's counters then decide the
 * toast, card title, colour and failure list. Those outcome functions test the counters in a fixed
 * order, so an earlier case hides later ones.
 */
#include "presenters/SystemCleanRules.h"

#include "presenters/CleanItemRules.h"

#include "platform/HomeLayout.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <algorithm>

namespace zelvo::app {

std::string toString(TriState state)
{
    switch (state) {
    case TriState::off: return "off";
    case TriState::on: return "on";
    case TriState::partial: return "partial";
    }
    // Reached only by a value outside the three enumerators, which then reads as unchecked.
    return "off";
}

void CleanSelection::toggle(const std::string& path)
{
    // erase returns how many entries it removed, so 0 means the path was not chosen and must be
    // added. One lookup thus serves both directions.
    if (!m_paths.erase(path))
        m_paths.insert(path);
}

void CleanSelection::selectSafe(const CleanScanResult& scan)
{
    // The selection is replaced, not extended: manual picks and paths left from an earlier scan go
    // too.
    m_paths.clear();
    for (const CleanCategory& category : scan.categories)
        for (const CleanItem& item : category.items)
            if (item.safe)
                m_paths.insert(item.path);
}

void CleanSelection::selectAll(const CleanScanResult& scan)
{
    m_paths.clear();
    for (const CleanCategory& category : scan.categories)
        for (const CleanItem& item : category.items)
            m_paths.insert(item.path);
}

std::vector<CleanItem> CleanSelection::chosenItems(const std::optional<CleanScanResult>& scan) const
{
    std::vector<CleanItem> chosen;
    if (scan)
        for (const CleanCategory& category : scan->categories)
            for (const CleanItem& item : category.items)
                if (m_paths.contains(item.path))
                    chosen.push_back(item);
    return chosen;
}

// Same walk and order as chosenItems, but copies only the paths. Without a scan the list is empty
// even if the set is not.
std::vector<std::string> CleanSelection::chosenPaths(const std::optional<CleanScanResult>& scan) const
{
    std::vector<std::string> paths;
    if (scan)
        for (const CleanCategory& category : scan->categories)
            for (const CleanItem& item : category.items)
                if (m_paths.contains(item.path))
                    paths.push_back(item.path);
    return paths;
}

// Counts matching scan items rather than returning the set's size, because the set may hold paths
// this scan does not list.
int64_t CleanSelection::chosenCount(const std::optional<CleanScanResult>& scan) const
{
    int64_t count = 0;
    if (scan)
        for (const CleanCategory& category : scan->categories)
            for (const CleanItem& item : category.items)
                count += m_paths.contains(item.path) ? 1 : 0;
    return count;
}

int64_t CleanSelection::chosenBytes(const std::optional<CleanScanResult>& scan) const
{
    int64_t bytes = 0;
    if (scan)
        for (const CleanCategory& category : scan->categories)
            for (const CleanItem& item : category.items)
                if (m_paths.contains(item.path))
                    bytes += item.sizeBytes;
    return bytes;
}

TriState CleanSelection::allState(const std::optional<CleanScanResult>& scan) const
{
    int64_t total = 0;
    int64_t chosen = 0;
    if (scan)
        for (const CleanCategory& category : scan->categories)
            for (const CleanItem& item : category.items) {
                ++total;
                chosen += m_paths.contains(item.path) ? 1 : 0;
            }
    // Tested before the comparison with the total, so a missing or empty scan (0 of 0) gives off
    // instead of on. With 5 items, 3 chosen gives partial and 5 gives on.
    if (chosen == 0)
        return TriState::off;
    return chosen == total ? TriState::on : TriState::partial;
}

// A partial selection is completed first; only a full one is cleared. Both branches empty the set,
// so paths outside the scan are dropped as well. Without a scan the state is off and the set stays
// untouched.
void CleanSelection::toggleAll(const std::optional<CleanScanResult>& scan)
{
    if (allState(scan) == TriState::on)
        m_paths.clear();
    else if (scan)
        selectAll(*scan);
}

TriState CleanSelection::categoryState(const CleanCategory& category) const
{
    const auto chosen = std::count_if(category.items.begin(), category.items.end(),
                                      [this](const CleanItem& item) { return m_paths.contains(item.path); });
    if (chosen == 0)
        return TriState::off;
    // count_if returns a signed count, hence the cast before comparing with size(). An empty
    // category has already returned off above.
    return static_cast<size_t>(chosen) == category.items.size() ? TriState::on : TriState::partial;
}

void CleanSelection::toggleCategory(const CleanCategory& category)
{
    if (category.items.empty())
        return;
    // Partial goes to fully chosen, as in toggleAll, but only this category's paths are added or
    // erased; the other cards keep their selection.
    if (categoryState(category) == TriState::on)
        for (const CleanItem& item : category.items)
            m_paths.erase(item.path);
    else
        for (const CleanItem& item : category.items)
            m_paths.insert(item.path);
}

StyledText cleanConfirmMessage(const std::vector<CleanItem>& chosen, int64_t trashEntries)
{
    const auto count = static_cast<int64_t>(chosen.size());
    int64_t bytes = 0;
    for (const CleanItem& item : chosen)
        bytes += item.sizeBytes;
    StyledText message = templateText(
        I18n::templateOf("即将永久删除 {0} 项系统垃圾，预计释放 {1}。删除后不可恢复，删除前会经过内置的路径安全校验（系统关键路径会被拒绝）。",
                         count),
        {boldText(std::to_string(count)), boldText(Format::bytes(bytes, 2), "mint")});
    // Each warning is optional and brings its own blank line, so the message never ends in an
    // empty paragraph.
    if (auto trash = trashWarning(trashEntries)) {
        message += styled("\n\n");
        message += *trash;
    }
    if (auto warning = rebuildWarning(chosen)) {
        message += styled("\n\n");
        message += *warning;
    }
    return message;
}

CleanConfirmation wizardCleanConfirmation(const std::vector<CleanItem>& items, int64_t trashEntries)
{
    const auto trash = trashWarning(trashEntries);
    const auto rebuild = rebuildWarning(items);
    // all_of is true for an empty list, so with no warnings either, no items means no question.
    const bool allSafe = std::all_of(items.begin(), items.end(), [](const CleanItem& i) { return i.safe; });
    // Deleting without asking is kept for safe items that need no warning and leave the Trash alone.
    if (!trash && !rebuild && allSafe)
        return {};
    // Reached when some item is not marked safe but no warning applies. The general message with
    // count and size is used, and its trash count can stay at the default 0.
    if (!trash && !rebuild)
        return {true, cleanConfirmMessage(items)};
    StyledText message;
    // Pointers let the loop visit both optionals without copying them. The separator is added only
    // once something precedes it, so a lone rebuild warning starts the message directly.
    for (const auto* part : {&trash, &rebuild}) {
        if (!*part)
            continue;
        if (!message.empty())
            message += styled("\n\n");
        message += **part;
    }
    return {true, message};
}

PageCleanReport reportCleanResult(const std::optional<CleanExecuteResult>& result, const std::string& wizardError)
{
    // An error wins over any result, and this is the only outcome that keeps the selection.
    if (!wizardError.empty())
        return {true, ToastDecision{wizardError, ToastKind::error}};
    if (!result)
        return {false, std::nullopt};
    const std::string released = Format::bytes(result->releasedBytes, 2);
    // Checked before the failure counts, so a stopped clean is reported as stopped even if items
    // failed.
    if (result->cancelled)
        return {false, ToastDecision{L("清理已停止，已释放 {0}", released), ToastKind::info}};
    // With 5 removed and 2 failed this is a partial success shown as info; with 0 removed and 2
    // failed the next case reports an error.
    if (result->failedCount > 0 && result->removedCount > 0)
        return {false, ToastDecision{L("部分清理完成，释放 {0}，{1} 项未能删除", released, result->failedCount),
                                     ToastKind::info}};
    if (result->failedCount > 0)
        return {false, ToastDecision{Lp("清理未完成：{0} 项均未能删除，详见下方失败列表", result->failedCount),
                                     ToastKind::error}};
    return {false, ToastDecision{L("清理完成，释放 {0}（{1}）", released, Format::duration(result->durationMs)),
                                 ToastKind::success}};
}

// Follows the same precedence as reportCleanResult, so card and toast agree on the outcome.
std::string resultTitle(const CleanExecuteResult& result)
{
    if (result.cancelled)
        return L("清理已停止：");
    if (result.failedCount == 0)
        return L("清理完成：");
    if (result.removedCount > 0)
        return L("部分清理完成：");
    return L("清理未完成：");
}

// Looks at failures alone: a cancelled clean without failures is still green.
std::string resultShieldColor(const CleanExecuteResult& result) { return result.failedCount == 0 ? "green" : "gold"; }

StyledText resultSummary(const CleanExecuteResult& result)
{
    StyledText summary = styled(resultTitle(result));
    summary += styled(Lp("释放 {0}，成功 {1} 项", result.removedCount, Format::bytes(result.releasedBytes, 2),
                         result.removedCount));
    if (result.alreadyGoneCount > 0)
        summary += styled(Lp("，{0} 项在清理前已不存在", result.alreadyGoneCount, result.alreadyGoneCount));
    if (result.failedCount > 0)
        summary += styled(Lp("，失败 {0} 项", result.failedCount), false, "gold");
    return summary;
}

std::string resultDuration(const CleanExecuteResult& result) { return L("耗时 {0}", Format::duration(result.durationMs)); }

std::vector<CleanFailure> listedFailures(const CleanExecuteResult& result)
{
    if (result.failedCount <= 0)
        return {};
    // Capped by the records actually present as well as by the row limit, so the end iterator
    // below stays within the vector. 20 records give 12 rows, 5 give 5.
    const size_t rows = std::min(result.failed.size(), kListedFailureRows);
    return {result.failed.begin(), result.failed.begin() + static_cast<std::ptrdiff_t>(rows)};
}

std::string failureHeading(const CleanExecuteResult& result)
{
    if (result.failedCount <= 0)
        return {};
    std::string heading = Lp("{0} 项未能删除", result.failedCount);
    const auto listed = static_cast<int64_t>(listedFailures(result).size());
    // Compares the rows shown with the counter, not with the record list. With failedCount 30 and
    // 12 rows listed, the heading adds that only the first 12 appear.
    if (listed < result.failedCount)
        heading += Lp("（下方仅列出前 {0} 条）", listed);
    return heading + L("：");
}

StyledText inUseHintMessage(int64_t heldBytes, const std::string& names)
{
    return templateText(I18n::templateOf("还有 {0} 是正在运行的应用的缓存（{1}），退出这些应用后就能清理。"),
                        {boldText(Format::bytes(heldBytes, 2)), styled(names)});
}

std::string quitConfirmMessage(const std::string& names)
{
    return L("将正常退出：{0}。有未保存内容的应用会先提示你保存，你可以选择不退出。退出后重新扫描，之后照常打开这些应用即可。",
             names);
}

std::string notQuitToast(const std::vector<std::string>& names)
{
    const std::string separator = L("，");
    std::string joined;
    // The separator goes before every name but the first, so none trails.
    for (size_t i = 0; i < names.size(); ++i)
        joined += (i > 0 ? separator : std::string()) + names[i];
    return L("这些应用没有退出：{0}", joined);
}

std::vector<std::string> scanNotes(const HomeLayout& layout, const std::optional<CleanScanResult>& scan)
{
    std::vector<std::string> notes;
    // These notes depend on the layout alone, so they come first and appear even before any scan.
    for (const HomeLayout::IgnoredVariable& ignored : layout.ignoredVariables)
        notes.push_back(layout.ignoredText(ignored));
    if (scan)
        for (const std::string& volume : scan->silentVolumes)
            notes.push_back(L("卷 {0} 没有响应，未检查其中的废纸篓", volume));
    return notes;
}

} // namespace zelvo::app
