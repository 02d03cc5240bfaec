// The system-clean page's selection, clean outcome and result card.
#include "presenters/SystemCleanRules.h"
#include "presenters/CleanItemRules.h"

#include "I18nTesting.h"
#include "platform/HomeLayout.h"

#include <gtest/gtest.h>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// Item totals are summed as the items are added and the count is taken from the finished list, so
// a category made here has figures that agree with its items. The safe flag applies to the whole
// category; a scan with both kinds needs two categories.
CleanCategory category(std::string id, const std::vector<std::pair<std::string, int64_t>>& items, bool safe = true)
{
    CleanCategory c;
    c.id = std::move(id);
    for (const auto& [path, size] : items) {
        // The values are positional. The fifth is the flag selectSafe goes by, the sixth marks an
        // item that must be downloaded or built again, so a change to the order of CleanItem's
        // fields has to be followed here and in the literals further down.
        c.items.push_back(CleanItem{path, size, true, 1, safe, false});
        c.totalBytes += size;
    }
    c.itemCount = static_cast<int64_t>(c.items.size());
    return c;
}

CleanScanResult scanOf(std::vector<CleanCategory> categories)
{
    CleanScanResult s;
    for (const auto& c : categories) {
        s.totalBytes += c.totalBytes;
        s.totalItems += c.itemCount;
    }
    // Moved only after the loop has read the categories: summing afterwards would run over an
    // emptied vector and leave both totals at zero.
    s.categories = std::move(categories);
    return s;
}

// Bytes and duration are fixed whatever the counts, so the texts below can expect 3.00 KB (3000 /
// 1000, decimal units) and 1.5 seconds even in rows where nothing was removed.
CleanExecuteResult result(int64_t removed, int64_t failed, bool cancelled = false)
{
    CleanExecuteResult r;
    r.removedCount = removed;
    r.failedCount = failed;
    r.cancelled = cancelled;
    r.releasedBytes = 3000;
    r.durationMs = 1500;
    return r;
}

// Chosen items that were gone before the clean came to them.
CleanExecuteResult alreadyGone(CleanExecuteResult r, int64_t count)
{
    // Count and list are filled together, so the two agree for whichever of them the code under
    // test reads.
    r.alreadyGoneCount = count;
    for (int64_t i = 0; i < count; ++i)
        r.alreadyGone.push_back("/home/u/.cache/gone-" + std::to_string(i));
    return r;
}

} // namespace

TEST(CleanSelection, TriStateOverTheWholeScan)
{
    // 201 items: more than a card shows, all covered by select-all.
    std::vector<std::pair<std::string, int64_t>> many;
    for (int i = 0; i < 201; ++i)
        many.emplace_back("/big/" + std::to_string(i), 10);
    // The methods take an optional scan because the page may have none yet. The figures below come
    // from here: 201 items of 10 bytes and one of 5 make 202 items and 2015 bytes.
    const std::optional<CleanScanResult> scan = scanOf({category("app-cache", many), category("trash", {{"/t/1", 5}})});
    CleanSelection selection;
    EXPECT_EQ(selection.allState(scan), TriState::off);
    selection.toggleAll(scan);
    EXPECT_EQ(selection.allState(scan), TriState::on);
    EXPECT_EQ(selection.chosenCount(scan), 202);
    EXPECT_EQ(selection.chosenBytes(scan), 2015);
    // Takes one path out again: 201 of 202 remain in the scan and 200 of 201 in its first
    // category, so both levels must read partial.
    selection.toggle("/big/200");
    EXPECT_EQ(selection.allState(scan), TriState::partial);
    // Stops the test if there is no category, since indexing an empty vector on the next line
    // would be undefined.
    ASSERT_FALSE(scan->categories.empty());
    EXPECT_EQ(selection.categoryState(scan->categories[0]), TriState::partial);
    selection.toggleAll(scan); // partial becomes everything
    EXPECT_EQ(selection.allState(scan), TriState::on);
    selection.toggleAll(scan);
    EXPECT_EQ(selection.allState(scan), TriState::off);
    EXPECT_TRUE(selection.empty());
    EXPECT_EQ(selection.allState(std::nullopt), TriState::off);
}

TEST(CleanSelection, CategoryToggle)
{
    // A category without items must read off. A plain "are all of its items chosen" would be true
    // for an empty list and show it as on.
    const CleanCategory empty = category("ai-tools", {});
    const CleanCategory logs = category("system-log", {{"/l/1", 1}, {"/l/2", 2}, {"/l/3", 3}});
    CleanSelection selection;
    selection.toggleCategory(empty);
    EXPECT_TRUE(selection.empty());
    EXPECT_EQ(selection.categoryState(empty), TriState::off);
    selection.toggle("/l/2");
    EXPECT_EQ(selection.categoryState(logs), TriState::partial);
    // From partial, the toggle fills the category up instead of clearing it; only the next toggle,
    // from on, clears it. This is the same rule toggleAll follows for the whole scan.
    selection.toggleCategory(logs);
    EXPECT_EQ(selection.categoryState(logs), TriState::on);
    selection.toggleCategory(logs);
    EXPECT_EQ(selection.categoryState(logs), TriState::off);
    EXPECT_EQ(toString(TriState::partial), "partial");
}

TEST(CleanSelection, PathsANewerScanDroppedAreNeitherCountedNorSent)
{
    const std::optional<CleanScanResult> first = scanOf({category("app-cache", {{"/a", 10}, {"/b", 20}, {"/c", 30}})});
    CleanSelection selection;
    // The selection keeps its paths when the scan is replaced, so it still holds /a, /b and /c
    // when asked about the newer one. Each query counts only what both have: /c, 1 item of 30
    // bytes. /d is new and not chosen, which makes the state partial and not on.
    selection.selectAll(*first);
    const std::optional<CleanScanResult> newer = scanOf({category("app-cache", {{"/c", 30}, {"/d", 40}})});
    EXPECT_EQ(selection.chosenCount(newer), 1);
    EXPECT_EQ(selection.chosenBytes(newer), 30);
    EXPECT_EQ(selection.chosenPaths(newer), std::vector<std::string>{"/c"});
    EXPECT_EQ(selection.allState(newer), TriState::partial);
    // The paths come in scan order, whatever the order of choosing.
    selection.clear();
    selection.toggle("/c");
    selection.toggle("/a");
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma and
    // passing the macro a third argument.
    EXPECT_EQ(selection.chosenPaths(first), (std::vector<std::string>{"/a", "/c"}));
}

TEST(CleanSelection, SafeItemsOnly)
{
    CleanScanResult scan = scanOf({category("app-cache", {{"/s", 1}}), category("trash", {{"/u", 2}}, false)});
    CleanSelection selection;
    selection.selectSafe(scan);
    EXPECT_TRUE(selection.contains("/s"));
    EXPECT_FALSE(selection.contains("/u"));
    // selectAll pays no heed to the safe flag: the item selectSafe left out is now chosen as well.
    selection.selectAll(scan);
    EXPECT_TRUE(selection.contains("/u"));
}

TEST(SystemCleanRules, ConfirmationCarriesTheWarningOnlyWhenNeeded)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    std::vector<CleanItem> chosen = {CleanItem{"/x/a", 1000, true, 1, true, false}};
    StyledText message = cleanConfirmMessage(chosen);
    EXPECT_EQ(plainText(message),
              "即将永久删除 1 项系统垃圾，预计释放 1.00 KB。删除后不可恢复，删除前会经过内置的路径安全校验（系统关键路径会被拒绝）。");
    // A message is a row of coloured runs which plainText joins. The fourth run is picked by
    // position, so dividing the sentence differently moves this check to another run.
    EXPECT_EQ(message[3].color, "mint");
    // Only this second item carries the rebuild flag. The warning must therefore speak of 1 item
    // and 1.00 KB, not of the whole choice of 2 items and 2.00 KB.
    chosen.push_back(CleanItem{"/x/build", 1000, true, 1, true, true});
    message = cleanConfirmMessage(chosen);
    EXPECT_NE(plainText(message).find("\n\n其中 1 项（1.00 KB）删除后需要重新下载或重新构建"), std::string::npos);
    // An empty choice still yields a complete sentence with a count of 0.
    EXPECT_TRUE(plainText(cleanConfirmMessage({})).starts_with("即将永久删除 0 项系统垃圾"));
}

// Emptying the Trash cannot be undone from the Trash: every confirmation of a clean that takes
// Trash entries names them with their count, before any other warning.
TEST(SystemCleanRules, ConfirmationsNameTheTrashEntriesDeletedForGood)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    const CleanScanResult scan = scanOf({category("app-cache", {{"/c/a", 1000}, {"/c/b", 1000}}),
                                         category("trash", {{"/t/photo.jpg", 1000}, {"/t/old", 1000}})});
    // The scan decides which paths are Trash entries: two of these three stand in its trash
    // category. Without a scan nothing can be matched, so the count is 0.
    EXPECT_EQ(trashEntryCount(scan, {"/c/a", "/t/photo.jpg", "/t/old"}), 2);
    EXPECT_EQ(trashEntryCount(scan, {"/c/a", "/c/b"}), 0);
    EXPECT_EQ(trashEntryCount(std::nullopt, {"/t/old"}), 0);
    // For a count of zero there is no warning at all, not an empty one. Callers have to test the
    // optional before using it; the loop over the languages may skip that because its counts are 1
    // and 3.
    EXPECT_FALSE(trashWarning(0));

    // The page: its count and size, then the Trash.
    const std::vector<CleanItem> chosen = {CleanItem{"/c/a", 1000, true, 1, true, false}, CleanItem{"/t/old", 1000, true, 1, true, false}};
    EXPECT_EQ(plainText(cleanConfirmMessage(chosen, 1)),
              "即将永久删除 2 项系统垃圾，预计释放 2.00 KB。删除后不可恢复，删除前会经过内置的路径安全校验（系统关键路径会被拒绝）。"
              "\n\n废纸篓中的 1 项将被永久删除，之后无法再从废纸篓恢复。");

    // The wizard's one-click clean asks whenever the Trash is among what it deletes.
    const CleanItem safe{"/c/a", 1000, true, 1, true, false};
    const CleanItem unsafe{"/c/b", 1000, true, 1, false, false};
    const CleanItem rebuild{"/c/build", 1000, true, 1, true, true};
    const struct {
        const char* what;
        std::vector<CleanItem> items;
        int64_t trash;
        bool asks;
        std::string message;
    } cases[] = {
        {"safe items only", {safe}, 0, false, ""},
        {"safe items and the Trash", {safe, safe}, 2, true, "废纸篓中的 2 项将被永久删除，之后无法再从废纸篓恢复。"},
        {"an item not marked safe", {safe, unsafe}, 0, true, "即将永久删除 2 项系统垃圾"},
        {"a rebuild and the Trash", {rebuild, safe}, 1, true,
         "废纸篓中的 1 项将被永久删除，之后无法再从废纸篓恢复。\n\n其中 1 项（1.00 KB）删除后需要重新下载或重新构建"},
    };
    for (const auto& c : cases) {
        // Safe items alone go through without a question. A Trash count above zero asks even when
        // each item is marked safe, and its sentence comes ahead of the rebuild warning.
        const CleanConfirmation confirmation = wizardCleanConfirmation(c.items, c.trash);
        EXPECT_EQ(confirmation.ask, c.asks) << c.what;
        // Only the start of the message is compared. The empty text of the first case matches
        // anything, so that row tests nothing but the decision not to ask.
        EXPECT_TRUE(plainText(confirmation.message).starts_with(c.message)) << c.what << ": " << plainText(confirmation.message);
    }

    // In every language, with the count in its place and the word for one where the language has it.
    for (const AppLanguage language : concreteAppLanguages()) {
        zelvo::testing::ScopedLanguage scoped(language);
        // Cleared for each language, so that the keys found missing at the end of the round belong
        // to this language and not to an earlier one.
        I18n::resetMissing();
        for (const int64_t count : {int64_t{1}, int64_t{3}}) {
            const std::string line = plainText(*trashWarning(count));
            EXPECT_TRUE(line.find(std::to_string(count)) != std::string::npos) << toString(language) << ": " << line;
        }
        EXPECT_TRUE(I18n::missingKeys().empty()) << toString(language);
    }
}

TEST(SystemCleanRules, OutcomeOfThePageClean)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    struct Case {
        std::optional<CleanExecuteResult> result;
        std::string error;
        PageCleanReport report;
    };
    // The rows show which condition wins. An error text is reported even beside a result that
    // removed something; no result and no error gives no toast. Being stopped outranks a failure
    // (2 removed, 1 failed, stopped). After that, failures are an info when something was removed
    // and an error when nothing was.
    const std::vector<Case> cases = {
        {result(1, 0), "没有选中任何可清理的项目", {true, ToastDecision{"没有选中任何可清理的项目", ToastKind::error}}},
        {std::nullopt, "", {false, std::nullopt}},
        {result(2, 1, true), "", {false, ToastDecision{"清理已停止，已释放 3.00 KB", ToastKind::info}}},
        {result(2, 1), "", {false, ToastDecision{"部分清理完成，释放 3.00 KB，1 项未能删除", ToastKind::info}}},
        {result(0, 4), "", {false, ToastDecision{"清理未完成：4 项均未能删除，详见下方失败列表", ToastKind::error}}},
        {result(5, 0), "", {false, ToastDecision{"清理完成，释放 3.00 KB（1.5 秒）", ToastKind::success}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reportCleanResult(c.result, c.error), c.report) << c.error;
}

TEST(SystemCleanRules, ResultCard)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    struct Case {
        CleanExecuteResult result;
        std::string summary;
        std::string shield;
    };
    // The shield follows the failures alone: a stopped clean with none stays green, a single
    // failure turns it gold. Items already gone are no failures; they get their own part of the
    // sentence, between the successes and the failures.
    const std::vector<Case> cases = {
        {result(5, 0), "清理完成：释放 3.00 KB，成功 5 项", "green"},
        {result(5, 0, true), "清理已停止：释放 3.00 KB，成功 5 项", "green"},
        {result(2, 1, true), "清理已停止：释放 3.00 KB，成功 2 项，失败 1 项", "gold"},
        {result(2, 1), "部分清理完成：释放 3.00 KB，成功 2 项，失败 1 项", "gold"},
        {result(0, 3), "清理未完成：释放 3.00 KB，成功 0 项，失败 3 项", "gold"},
        {alreadyGone(result(4, 0), 2), "清理完成：释放 3.00 KB，成功 4 项，2 项在清理前已不存在", "green"},
        {alreadyGone(result(0, 1), 3), "清理未完成：释放 3.00 KB，成功 0 项，3 项在清理前已不存在，失败 1 项", "gold"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plainText(resultSummary(c.result)), c.summary);
        EXPECT_EQ(resultShieldColor(c.result), c.shield) << c.summary;
    }
    EXPECT_EQ(resultDuration(result(1, 0)), "耗时 1.5 秒");
    const StyledText partial = resultSummary(result(2, 1));
    // Guards the call to back() below, which is undefined on an empty message.
    ASSERT_FALSE(partial.empty());
    EXPECT_EQ(partial.back().color, "gold");
    EXPECT_EQ(failureHeading(result(1, 0)), "");
}

TEST(SystemCleanRules, FailureListIsCappedAtTwelveRows)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    // The listed failures and their count are set apart from each other, because a result may
    // count more failures than it lists.
    auto withFailures = [](size_t listed, int64_t counted) {
        CleanExecuteResult r = result(0, counted);
        for (size_t i = 0; i < listed; ++i)
            r.failed.push_back(CleanFailure{"/f/" + std::to_string(i), "权限不足"});
        return r;
    };
    struct Case {
        size_t listed;
        int64_t counted;
        size_t rows;
        std::string heading;
    };
    // The heading gives the full count and adds the note when fewer rows are shown than were
    // counted. With 60 listed and 75 counted, 12 rows show and the note says 12; with 5 listed and
    // 8 counted the cap is not reached, yet the note is needed and says 5. For 12 of 12 there is
    // none.
    const std::vector<Case> cases = {
        {30, 30, 12, "30 项未能删除（下方仅列出前 12 条）："},
        {12, 12, 12, "12 项未能删除："},
        {3, 3, 3, "3 项未能删除："},
        {60, 75, 12, "75 项未能删除（下方仅列出前 12 条）："},
        {5, 8, 5, "8 项未能删除（下方仅列出前 5 条）："},
    };
    for (const Case& c : cases) {
        const CleanExecuteResult r = withFailures(c.listed, c.counted);
        const auto rows = listedFailures(r);
        ASSERT_EQ(rows.size(), c.rows) << c.heading;
        EXPECT_EQ(rows.front().path, "/f/0");
        EXPECT_EQ(failureHeading(r), c.heading);
    }
}

TEST(SystemCleanRules, InUseHintTexts)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    EXPECT_EQ(plainText(inUseHintMessage(2000, "Safari，Xcode")),
              "还有 2.00 KB 是正在运行的应用的缓存（Safari，Xcode），退出这些应用后就能清理。");
    // All five names appear; this list is not shortened.
    EXPECT_EQ(notQuitToast({"A", "B", "C", "D", "E"}), "这些应用没有退出：A，B，C，D，E");
    EXPECT_TRUE(quitConfirmMessage("A").starts_with("将正常退出：A。"));
}

// What the scans could not look at as usual: an XDG variable they do not use, a volume that did not
// answer; one short note each, in the interface language.
TEST(SystemCleanRules, ScanNotes)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    // The lookup function takes the place of the real environment, so the machine's own XDG
    // variables cannot change the outcome. Its return type is spelled out because a string and
    // nullopt would not deduce to one type.
    HomeLayout layout = HomeLayout::resolve("/home/u", [](std::string_view name) -> std::optional<std::string> {
        if (name == "XDG_CACHE_HOME")
            return std::string("/home/u/Documents");
        return std::nullopt;
    });
    ASSERT_EQ(layout.ignoredVariables.size(), 1u);
    EXPECT_TRUE(scanNotes(HomeLayout::resolve("/home/u", [](std::string_view) { return std::nullopt; }), std::nullopt).empty());
    const auto before = scanNotes(layout, std::nullopt);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0], layout.ignoredText(layout.ignoredVariables[0]));
    EXPECT_NE(before[0].find("XDG_CACHE_HOME"), std::string::npos);
    CleanScanResult scan;
    scan.silentVolumes = {"/media/u/backup"};
    // The layout's notes come first and those of the scan follow, which is why the volume is
    // looked for at index 1.
    const auto after = scanNotes(layout, scan);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1], "卷 /media/u/backup 没有响应，未检查其中的废纸篓");
    // The notes are built anew at each call, so the same layout and scan give English text once
    // the language has changed.
    zelvo::testing::ScopedLanguage en(AppLanguage::en);
    EXPECT_EQ(scanNotes(layout, scan)[1], "The volume /media/u/backup is not responding; its Trash was not checked");
}
