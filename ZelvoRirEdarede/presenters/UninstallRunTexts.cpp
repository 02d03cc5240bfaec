/*
 * Words an uninstall run for display: a progress report becomes the overlay's texts, and a
 * finished result becomes the card's texts. For the card, run-wide counts give the summary, each
 * application gets a badge and an explanation worded by its own status, and failed and kept paths
 * become rows with a shortened path beside the full one. Optional texts stay empty when there is
 * nothing to report.
 */
#include "presenters/UninstallRunTexts.h"

#include "store/AppPaths.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <algorithm>

namespace zelvo::app {

// Zero failures count as done even when nothing was removed; with failures, an empty removed list
// separates not done from partly done.
std::string statusWord(const UninstallResult& result)
{
    if (result.failedCount == 0)
        return L("完成");
    return result.removed.empty() ? L("未完成") : L("部分完成");
}

std::string partialOutcomeText(const AppUninstallOutcome& outcome)
{
    std::vector<std::string> reasons;
    if (outcome.stillRunning)
        reasons.push_back(L("进程仍在运行"));
    if (!outcome.remainingPaths.empty()) {
        const auto n = static_cast<int64_t>(outcome.remainingPaths.size());
        reasons.push_back(Lp("{0} 项残留未删除（{1}）", n, n, outcome.remainingPaths.front().path));
    }
    std::string joined;
    // The separator goes before each reason but the first: a live process and two leftovers give
    // 进程仍在运行、2 项残留未删除（…）, naming only the first leftover's path.
    for (size_t i = 0; i < reasons.size(); ++i)
        joined += (i > 0 ? L("、") : std::string()) + reasons[i];
    return L("程序文件已删除，但{0}", joined);
}

std::string quitOutcomeText(const AppUninstallOutcome& outcome)
{
    switch (outcome.status) {
    case AppUninstallStatus::complete: return L("已退出（{0}）· 程序文件与残留均已删除", text(outcome.quitStatus));
    case AppUninstallStatus::partial: return partialOutcomeText(outcome);
    case AppUninstallStatus::failed:
        return outcome.quitStatus == AppQuitStatus::failed ? L("无法结束应用，未执行卸载") : L("程序文件仍存在");
    }
    return {};
}

ResultCardTexts resultCardTexts(const UninstallResult& result)
{
    ResultCardTexts card;
    // Failed paths count as processed: five removed and two failed make seven. The summary passes
    // this number twice, as Lp's count and to fill {2}.
    const int64_t processed = static_cast<int64_t>(result.removed.size()) + result.failedCount;
    card.allDone = result.failedCount == 0;
    card.summary = Lp("{0}：释放 {1}，处理 {2} 个路径", processed, statusWord(result), Format::bytes(result.releasedBytes, 2), processed);
    if (result.failedCount > 0)
        card.failedTail = Lp("，失败 {0} 个", result.failedCount);
    for (const auto& app : result.apps) {
        ResultCardTexts::AppLine line;
        line.appPath = app.appPath;
        line.status = app.status;
        line.badge = app.status == AppUninstallStatus::complete  ? L("完成")
                     : app.status == AppUninstallStatus::partial ? L("部分完成")
                                                                 : L("未执行");
        line.name = app.appName;
        line.explanation = quitOutcomeText(app);
        card.apps.push_back(std::move(line));
    }
    if (result.failedCount >= 1) {
        const size_t listed = std::min(result.failed.size(), kResultCardFailureRows);
        card.failureHeading = Lp("{0} 个路径未能删除", result.failedCount);
        // Compared with failedCount, not the list's size: 12 failures with 12 records list 10 rows
        // and get the note, and so does a count of 3 with only 2 records.
        if (static_cast<int64_t>(listed) < result.failedCount)
            card.failureNote = Lp("（下方仅列出前 {0} 条）", static_cast<int64_t>(listed));
        for (size_t i = 0; i < listed; ++i)
            card.failures.push_back({Format::shortenPath(result.failed[i].path, 70, AppPaths::home()), result.failed[i].path, result.failed[i].reason});
    }
    int64_t kept = 0;
    bool stayed = false;
    for (const auto& app : result.apps) {
        // The heading counts all kept paths while the rows stop at ten across applications: with 7
        // and 6 kept it says 13, and the second application adds only 3 rows.
        kept += static_cast<int64_t>(app.keptPaths.size());
        stayed = stayed || !app.remainingPaths.empty();
        for (const auto& k : app.keptPaths)
            if (card.kept.size() < kResultCardFailureRows)
                card.kept.push_back({Format::shortenPath(k.path, 70, AppPaths::home()), k.path, k.reason});
    }
    if (kept > 0)
        card.keptHeading = Lp("{0} 项不是该应用的文件，原样保留", kept);
    if (stayed)
        card.rescanHint = L("重新扫描后，留下的项目中仍可删除的会出现在「软件孤儿残留」中，不能删除的也会在那里注明原因");
    return card;
}

OverlayTexts overlayTexts(const UninstallProgress& progress)
{
    OverlayTexts t;
    t.phase = progress.phase;
    t.detail = progress.detail ? *progress.detail : L("准备中…");
    // A percent of 45 gives 0.45; values below 0 or above 100 are held at the ends of the bar.
    t.fraction = std::clamp(static_cast<double>(progress.percent) / 100.0, 0.0, 1.0);
    // Missing counts read as 0, so a report without them shows 0 / 0.
    const int64_t done = progress.doneItems.value_or(0);
    const int64_t total = progress.totalItems.value_or(0);
    t.processed = templateText(I18n::templateOf("已处理 {0} / {1} 个路径", total),
        {boldText(std::to_string(done)), styled(std::to_string(total))});
    if (progress.removedBytes && *progress.removedBytes >= 1)
        t.freed = L("已释放 {0}", Format::bytes(*progress.removedBytes, 2));
    if (progress.failedItems && *progress.failedItems >= 1)
        t.failed = Lp("失败 {0} 项", *progress.failedItems);
    if (progress.recentPaths)
        for (const auto& r : *progress.recentPaths)
            t.recent.push_back({r.ok, Format::shortenPath(r.path, 62, AppPaths::home())});
    return t;
}

UninstallProgress preparingProgress() { return UninstallProgress(L("准备中"), 0, std::nullopt); }

} // namespace zelvo::app
