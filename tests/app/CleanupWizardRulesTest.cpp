// The cleanup wizard's computed texts: time estimate, outcome, recent paths, chips and summary.
#include "presenters/CleanupWizardRules.h"

#include "I18nTesting.h"

#include <gtest/gtest.h>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// releasedBytes is fixed at 2000 for each result made here, which is why texts built from one
// below read 2.00 KB whatever the counts are. A test that needs a duration or an already-gone
// count sets it on the returned value.
CleanExecuteResult result(int64_t removed, int64_t failed, bool cancelled = false)
{
    CleanExecuteResult r;
    r.removedCount = removed;
    r.failedCount = failed;
    r.cancelled = cancelled;
    r.releasedBytes = 2000;
    return r;
}

CleanCategory category(std::string id, int64_t bytes)
{
    CleanCategory c;
    c.id = std::move(id);
    c.totalBytes = bytes;
    return c;
}

} // namespace

// At p percent after t seconds the remaining time works out as t * (100 - p) / p. At 3 % after 10
// s that is 10 * 97 / 3 = 323.3 s, or 5.4 minutes, shown as 6.
TEST(CleanupWizardRules, TimeEstimate)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    struct Case {
        std::optional<int64_t> percent;
        double elapsed;
        std::string text;
    };
    // The rows sit on both sides of each limit. Below 3 % no figure is given, though 2 % after 10
    // s would work out at 490 s. The "almost done" limit is tested before rounding: 2.99 s falls
    // under it, although it would round to 3. The switch to minutes comes after rounding, so 59.4
    // s stays in seconds and 59.5 s becomes one minute.
    const std::vector<Case> cases = {
        {std::nullopt, 100, "正在估算剩余时间…"},
        {0, 10, "正在估算剩余时间…"},
        {1, 10, "正在估算剩余时间…"},
        {2, 10, "正在估算剩余时间…"},
        {3, 10, "预计还需 6 分钟"},    // 323.3 s, six minutes rounded up
        {50, 2.99, "即将完成"},        // remaining equals elapsed at 50 %
        {50, 3.0, "预计还需 3 秒"},
        {50, 59.4, "预计还需 59 秒"},
        {50, 59.5, "预计还需 1 分钟"}, // rounds to 60 s
        {50, -0.4, "即将完成"},        // a tick older than the start
        {100, 500, "即将完成"},
    };
    // A missing percentage is printed as -1 in the failure message, which keeps it apart from the
    // row with a real 0.
    for (const Case& c : cases)
        EXPECT_EQ(etaText(c.percent, c.elapsed), c.text) << c.percent.value_or(-1) << " " << c.elapsed;
}

TEST(CleanupWizardRules, TimeEstimateSingularInEnglish)
{
    zelvo::testing::ScopedLanguage en(AppLanguage::en);
    EXPECT_EQ(etaText(50, 59.5), "About 1 minute left");
    EXPECT_EQ(etaText(50, 3.0), "About 3 seconds left");
    // Minutes round up here as well: 121 s is just over two minutes and reads as 3.
    EXPECT_EQ(etaText(50, 121), "About 3 minutes left");
}

TEST(CleanupWizardRules, DoneToneAndTitle)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    struct Case {
        std::optional<CleanExecuteResult> result;
        OrbTone tone;
        std::string title;
    };
    // Cancellation is decided before the counts, so a stopped run warns with or without failures.
    // Otherwise no failures means ok, even when nothing was removed; failures beside removals
    // warn, and failures alone are bad. Without a result the title is empty and the tone stays ok.
    const std::vector<Case> cases = {
        {std::nullopt, OrbTone::ok, ""},
        {result(0, 0, true), OrbTone::warn, "清理已停止"},
        {result(3, 2, true), OrbTone::warn, "清理已停止"},
        {result(5, 0), OrbTone::ok, "清理完成"},
        {result(0, 0), OrbTone::ok, "清理完成"},
        {result(4, 1), OrbTone::warn, "部分清理完成"},
        {result(0, 3), OrbTone::bad, "清理未完成"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doneTone(c.result), c.tone) << c.title;
        EXPECT_EQ(doneTitle(c.result), c.title);
    }
    EXPECT_EQ(toString(OrbTone::bad), "bad");
}

TEST(CleanupWizardRules, RecentPathsKeepSevenAbsolutePathsNewestFirst)
{
    RecentPaths recent;
    // A missing path, a status text and a path starting with a tilde are all refused: an entry has
    // to start with a slash. The return value tells whether the list took the path.
    EXPECT_FALSE(recent.record(std::nullopt, true));
    EXPECT_FALSE(recent.record(std::string("正在统计"), true));
    EXPECT_FALSE(recent.record(std::string("~/relative"), true));
    EXPECT_TRUE(recent.record(std::string("/p/1"), true));
    EXPECT_FALSE(recent.record(std::string("/p/1"), true)); // the same path twice in a row
    // With "/p/1" already held, these seven make eight recorded paths, one more than the limit.
    // Only "/p/5" is passed as not ok, so its flag can be followed to its place in the list.
    for (int i = 2; i <= 8; ++i)
        EXPECT_TRUE(recent.record("/p/" + std::to_string(i), i != 5));
    // Fatal on a mismatch, because front, back and the index below need a filled list.
    ASSERT_EQ(recent.entries().size(), RecentPaths::kLimit);
    EXPECT_EQ(recent.entries().front().path, "/p/8");
    EXPECT_EQ(recent.entries().back().path, "/p/2"); // the eighth pushed the first out
    // Newest first, index 0 is "/p/8", so index 3 is "/p/5".
    EXPECT_FALSE(recent.entries()[3].ok);             // "/p/5"
    // A path seen before, but not just now, is recorded again.
    EXPECT_TRUE(recent.record(std::string("/p/7"), true));
    recent.reset();
    EXPECT_TRUE(recent.entries().empty());
    // "/p/7" was also the last path recorded before the reset. It is accepted now because the
    // reset clears what the repeat check compares with.
    EXPECT_TRUE(recent.record(std::string("/p/7"), true));
}

TEST(CleanupWizardRules, StatusLines)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    EXPECT_EQ(plainText(scanStatusLine(std::nullopt)), "已发现 0 项 · 0 B");
    ScanProgress scan;
    scan.foundItems = 12;
    // Sizes count in thousands, not 1024s: 3,000,000 bytes read as 3.00 MB.
    scan.foundBytes = 3'000'000;
    const StyledText line = scanStatusLine(scan);
    EXPECT_EQ(plainText(line), "已发现 12 项 · 3.00 MB");
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back().color, "mint");

    CleanProgress clean;
    clean.removedBytes = 1000;
    clean.processedItems = 4;
    clean.totalItems = 10;
    clean.removedItems = 3;
    clean.failedItems = 1;
    const StyledText cleaning = cleanStatusLine(clean, "即将完成");
    EXPECT_EQ(plainText(cleaning), "已释放 1.00 KB · 已处理 4 / 10 项 · 成功 3 · 失败 1 · 即将完成");
    // The whole text of a run is compared, so the 1 in "1.00 KB" or in "10" cannot be taken for
    // the failure count.
    const auto failed = std::find_if(cleaning.begin(), cleaning.end(), [](const StyledRun& r) { return r.text == "1" && r.bold; });
    ASSERT_NE(failed, cleaning.end());
    EXPECT_EQ(failed->color, "gold");
    // The failure count stays in the line at zero and only its colour changes, from gold to dim.
    clean.failedItems = 0;
    const StyledText noFailures = cleanStatusLine(clean, "");
    const auto zero = std::find_if(noFailures.begin(), noFailures.end(), [](const StyledRun& r) { return r.text == "0" && r.bold; });
    ASSERT_NE(zero, noFailures.end());
    EXPECT_EQ(zero->color, "textDim");
    EXPECT_EQ(plainText(cleanStatusLine(std::nullopt, "x")), "已释放 0 B · 已处理 0 / 0 项 · 成功 0 · 失败 0 · x");
}

TEST(CleanupWizardRules, ChipsShowFoundOrRemovedFigures)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    CategoryProgress row("trash", "废纸篓");
    row.bytes = 1500;
    row.items = 4;
    row.status = CategoryStatus::scanning;
    // The flag chooses the figures: false shows what the scan found, true what cleaning has
    // removed so far.
    ChipTexts chip = chipTexts(row, false);
    EXPECT_EQ(chip.symbol, "trash");
    // Chips show one decimal here, unlike the two decimals of the status lines.
    EXPECT_EQ(chip.bytes, "1.5 KB");
    EXPECT_EQ(chip.count, "4 项");
    EXPECT_EQ(chip.failed, "");
    EXPECT_EQ(chip.status, "scanning");
    chip = chipTexts(row, true); // cleaning, nothing removed yet
    EXPECT_EQ(chip.bytes, "0 B");
    EXPECT_EQ(chip.count, "0 项");
    row.failedItems = 3;
    // The text brings its own leading separator, so it can follow the count directly; with no
    // failures it is empty and leaves no stray dot.
    EXPECT_EQ(chipTexts(row, true).failed, " · 失败 3");
}

TEST(CleanupWizardRules, DoneFacts)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    EXPECT_EQ(plainText(removedLine(std::nullopt)), "成功清理 0 项");
    EXPECT_FALSE(failedLine(std::nullopt));
    EXPECT_EQ(durationLine(std::nullopt), "耗时 0.0 秒");
    EXPECT_EQ(releasedText(std::nullopt), "0 B");
    CleanExecuteResult r = result(7, 0);
    r.durationMs = 1250;
    EXPECT_FALSE(failedLine(r));
    r.failedCount = 2;
    const auto failed = failedLine(r);
    // The optional must hold a line before it is dereferenced below.
    ASSERT_TRUE(failed);
    EXPECT_EQ(plainText(*failed), "失败 2 项（受保护或权限不足，详见清理日志）");
    EXPECT_EQ(failed->back().color, "textFaint");
    // 1250 ms is 1.25 s and reads as 1.2: the half is not rounded up here.
    EXPECT_EQ(durationLine(r), "耗时 1.2 秒");
    EXPECT_EQ(releasedText(r), "2.00 KB");
    // Chosen items gone before the clean came to them are said apart from what it removed.
    r.alreadyGoneCount = 3;
    const StyledText removed = removedLine(r);
    EXPECT_EQ(plainText(removed), "成功清理 7 项（另有 3 项在清理前已不存在）");
    EXPECT_EQ(removed.back().color, "textFaint");
}

TEST(CleanupWizardRules, SummaryOrderAndBars)
{
    // B and D tie on size and come out as B, D, which is both their input order and their id
    // order.
    const auto sorted = sortedCategories({category("B", 1'000'000'000), category("C", 5'000'000'000), category("D", 1'000'000'000)});
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].id, "C");
    EXPECT_EQ(sorted[1].id, "B");
    EXPECT_EQ(sorted[2].id, "D");

    struct Case {
        int64_t bytes, total;
        double fraction;
    };
    // A bar never falls below 0.02 while there is a total, so 0 and 1 of 100 are both raised to it
    // and 3 of 100 is the first to show its own share. A total of zero gives 0.0 instead of a
    // division, even with 10 bytes.
    for (const Case& c : std::vector<Case>{{0, 100, 0.02}, {1, 100, 0.02}, {2, 100, 0.02}, {3, 100, 0.03},
                                           {50, 100, 0.5}, {100, 100, 1.0}, {0, 0, 0.0}, {10, 0, 0.0}})
        EXPECT_DOUBLE_EQ(barFraction(c.bytes, c.total), c.fraction) << c.bytes << "/" << c.total;
}

TEST(CleanupWizardRules, SummaryTexts)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    EXPECT_EQ(plainText(summaryHeadline(std::nullopt)), "这台电脑上有 0 B 的垃圾文件。");
    EXPECT_EQ(summaryStatsLine(std::nullopt), "本次检查 0 项：0 项可安全清理，0 项受保护 · 扫描用时 0.0 秒");
    CleanScanResult scan;
    scan.totalBytes = 5000;
    scan.totalItems = 8;
    scan.lockedCount = 2;
    scan.durationMs = 2340;
    // Two entries share the in-use reason, so inUseBytes has to add them up, 700 + 300 = 1000, and
    // leave out the 9000 under permission.
    scan.lockedReasons = {{PathRejectionReason::inUse, 1, 700}, {PathRejectionReason::permission, 1, 9000},
                          {PathRejectionReason::inUse, 2, 300}};
    EXPECT_EQ(plainText(summaryHeadline(scan)), "这台电脑上有 5.00 KB 的垃圾文件。");
    // The number checked is the cleanable items plus the locked ones, 8 + 2 = 10. The 2 comes from
    // lockedCount, not from the entries in lockedReasons.
    EXPECT_EQ(summaryStatsLine(scan), "本次检查 10 项：8 项可安全清理，2 项受保护 · 扫描用时 2.3 秒");
    EXPECT_EQ(inUseBytes(scan), 1000);
    EXPECT_EQ(inUseBytes(std::nullopt), 0);
}

TEST(CleanupWizardRules, KeptNoteSaysWhatWasLeftInCachesAndWhy)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    EXPECT_EQ(keptNote(std::nullopt), "");
    CleanScanResult scan;
    EXPECT_EQ(keptNote(scan), "");
    // Two entries share a kind, which the note names once, in order of first appearance. The count
    // and size still cover all three: 4000 + 4000 + 2000 bytes.
    scan.kept = {{"/h/.cache/huggingface/token", 4000, "登录凭据与密钥"},
                 {"/h/.cache/huggingface/stored_tokens", 4000, "登录凭据与密钥"},
                 {"/h/.local/share/Steam/config/htmlcache/Cookies", 2000, "Cookie 与网站数据"}};
    EXPECT_EQ(keptNote(scan), "缓存里另有 3 项（10.00 KB）应用无法重新生成，已留在原处：登录凭据与密钥，Cookie 与网站数据");
    // In another language the kinds follow it too, and one item reads as one.
    zelvo::testing::ScopedLanguage en(AppLanguage::en);
    // The scan still holds its kinds in Chinese; they are translated when the note is built, so
    // the same scan follows a language switch.
    EXPECT_EQ(keptNote(scan),
              "3 items inside caches (10.00 KB) can't be recreated by their apps and were left in place: Sign-in "
              "credentials and keys, Cookies and site data");
    scan.kept.resize(1);
    EXPECT_EQ(keptNote(scan), "1 item inside a cache (4.00 KB) can't be recreated by its app and was left in place: "
                              "Sign-in credentials and keys");
}

TEST(CleanupWizardRules, SummaryCleanToast)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    struct Case {
        std::optional<CleanExecuteResult> result;
        std::string error;
        std::optional<ToastDecision> toast;
    };
    // An error text is shown as it stands when there is no result. A cancelled run gives no toast,
    // even with items removed and failed. For the rest, failures beside removals are only info,
    // failures alone an error, and a run without failures a success.
    const std::vector<Case> cases = {
        {std::nullopt, "没有选中任何可清理的项目", ToastDecision{"没有选中任何可清理的项目", ToastKind::error}},
        {std::nullopt, "", std::nullopt},
        {result(2, 1, true), "", std::nullopt},
        {result(2, 1), "", ToastDecision{"部分清理完成，释放 2.00 KB，1 项未能删除", ToastKind::info}},
        {result(0, 3), "", ToastDecision{"清理未完成：3 项均未能删除", ToastKind::error}},
        {result(4, 0), "", ToastDecision{"清理完成，释放 2.00 KB", ToastKind::success}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summaryCleanToast(c.result, c.error), c.toast) << (c.toast ? c.toast->text : "none");
}
