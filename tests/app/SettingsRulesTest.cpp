// The settings' and the pickers' rules, the legal links and the clean log's cards.
#include "presenters/LogRules.h"
#include "presenters/SettingsRules.h"

#include "I18nTesting.h"
#include "TestEnv.h"
#include "store/LogStore.h"
#include "text/Format.h"

#include "Printers.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace zelvo;
using namespace zelvo::app;

namespace zelvo::app {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of ToastText. Without it a failed comparison of two toasts would show raw bytes in place of the
// text and kind.
void PrintTo(const ToastText& toast, std::ostream* os)
{
    *os << "ToastText{\"" << toast.text << "\", ";
    Ui::PrintTo(toast.kind, os);
    *os << "}";
}
} // namespace zelvo::app

TEST(SettingsRules, ThemeSegmentsMarkTheCurrentMode)
{
    // The labels below are compared as literal Chinese text, so the language is fixed before
    // themeSegments is called.
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    const auto segments = themeSegments(ThemeMode::system);
    // The size is asserted rather than expected: a shorter list ends the test here, before the
    // indexing below reads past its end.
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0], (ThemeSegment{ThemeMode::dark, "深色", "moon", false}));
    EXPECT_EQ(segments[1], (ThemeSegment{ThemeMode::light, "浅色", "sun.max", false}));
    EXPECT_EQ(segments[2], (ThemeSegment{ThemeMode::system, "跟随系统", "circle.lefthalf.filled", true}));
    // With dark as the current mode the flag moves from index 2 to index 0, so it follows the
    // argument and not the position.
    EXPECT_TRUE(themeSegments(ThemeMode::dark)[0].selected);
}

TEST(SettingsRules, LanguageMenuInEnglish)
{
    zelvo::testing::ScopedLanguage en(AppLanguage::en);
    // The chosen language is German, the interface is English and the system's preferred list
    // holds one unknown tag. The three differ so that the checks can tell which argument drives
    // the tick, the second name and the system item.
    const auto items = languageMenu(AppLanguage::de, AppLanguage::en, {"xx-YY"});
    // Fourteen is the system item at index 0 followed by thirteen concrete languages at 1 to 13.
    ASSERT_EQ(items.size(), 14u);
    // Unsupported preferred languages resolve to English.
    EXPECT_EQ(items[0].value, AppLanguage::system);
    // The system item's label has to contain the resolved language's own name, not equal it,
    // because the name stands inside other wording. Here "xx-YY" matches nothing, so the name is
    // that of English.
    EXPECT_NE(items[0].label.find(nativeName(AppLanguage::en)), std::string::npos);
    EXPECT_FALSE(items[0].checked);
    EXPECT_FALSE(items[0].separatorBefore);
    EXPECT_TRUE(items[1].separatorBefore);
    // The system item takes index 0, so item i pairs with concrete language i - 1. The order of
    // the menu is thereby tied to the order of concreteAppLanguages().
    for (size_t i = 1; i < items.size(); ++i) {
        EXPECT_EQ(items[i].value, concreteAppLanguages()[i - 1]);
        EXPECT_EQ(items[i].label, nativeName(items[i].value));
        EXPECT_EQ(items[i].checked, items[i].value == AppLanguage::de);
        // The second name is the language's name in the interface language. The interface's own
        // language, English here, leaves it empty.
        if (items[i].value == AppLanguage::en)
            EXPECT_EQ(items[i].secondary, "");
        else
            EXPECT_EQ(items[i].secondary, localizedName(items[i].value));
    }
}

TEST(SettingsRules, SystemChoiceChecksOnlyTheSystemItem)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    // The interface is Chinese while the system prefers "ja-JP". The label of the system item must
    // therefore name Japanese, the language the system choice resolves to, and not the one in use
    // now.
    const auto items = languageMenu(AppLanguage::system, AppLanguage::zhHans, {"ja-JP"});
    ASSERT_FALSE(items.empty());
    EXPECT_TRUE(items[0].checked);
    EXPECT_EQ(items[0].label, "跟随系统（" + nativeName(AppLanguage::ja) + "）");
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_FALSE(items[i].checked);
    // A concrete choice equal to the resolved language still never marks the system item.
    EXPECT_FALSE(languageMenu(AppLanguage::ja, AppLanguage::zhHans, {"ja-JP"})[0].checked);
    // The picker's short label leaves out the resolved language in brackets that the menu's item
    // carries.
    EXPECT_EQ(languagePickerLabel(AppLanguage::system), "跟随系统");
    EXPECT_EQ(languagePickerLabel(AppLanguage::de), nativeName(AppLanguage::de));
}

TEST(SettingsRules, LaunchAtLoginToastOnlyWhenTheStoredValueChanged)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    // The arguments are the stored value before and after the change. A switch from false to true
    // gives the "on" text, the reverse gives the "off" text, and equal values give no toast.
    EXPECT_EQ(autoLaunchToast(false, true), "已开启开机自动运行");
    EXPECT_EQ(autoLaunchToast(true, false), "已关闭开机自动运行");
    EXPECT_EQ(autoLaunchToast(false, false), std::nullopt);
    EXPECT_EQ(autoLaunchToast(true, true), std::nullopt);
}

TEST(SettingsRules, RecheckToast)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    // The two statuses differ in their first flag alone, so that flag decides both the text and
    // the kind: success when it is true, info when it is false.
    EXPECT_EQ(recheckToast({true, true, "", {}}), (ToastText{"已确认文件访问权限", ToastKind::success}));
    EXPECT_EQ(recheckToast({false, true, "", {}}),
              (ToastText{"仍未获得文件访问权限：允许后请重启本应用再复检", ToastKind::info}));
}

TEST(SettingsRules, PermissionRowSaysWhatAccessMeansHere)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    // No status yet: amber and empty, the grant button shown.
    PermissionRow none = permissionRow(std::nullopt, false, std::nullopt);
    // The arguments are the status, whether the system protects files, and the settings target to
    // open. With no status and no target the row counts as not granted and its button has nothing
    // to do.
    EXPECT_FALSE(none.granted);
    EXPECT_EQ(none.tag, "未授权");
    EXPECT_EQ(none.tagTone, Kit::TagTone::amber);
    EXPECT_EQ(none.detail, "");
    EXPECT_TRUE(none.showGrantButton);
    // Nothing to open on this system: the button is there but disabled, with its reason.
    EXPECT_FALSE(none.grantEnabled);
    EXPECT_FALSE(none.grantDisabledReason.empty());

    // A system without the protection has no access to grant: no "granted" row, and no card at
    // all while every place the scans visit is open to the user.
    PermissionRow open = permissionRow(PermissionsStatus{true, true, "probe text", {}}, false, std::nullopt);
    // The status says granted here, yet no access row appears, because the second argument says
    // the system has no such protection. With no locked places either, the whole card is hidden.
    EXPECT_FALSE(open.visible);
    EXPECT_FALSE(open.showAccessRow);
    EXPECT_TRUE(open.lockedPlaces.empty());
    EXPECT_EQ(open.lockedNote, "");

    // What is true instead: the places only an administrator may clean.
    PermissionsStatus locked{true, true, "probe text", {}};
    // Two locked places are enough to bring the card back, while the access row stays hidden.
    // Visibility of the card and of that row are separate decisions.
    locked.lockedPlaces = {{LockedPlace::Kind::systemLogs, "/var/log"}, {LockedPlace::Kind::crashReports, "/var/crash"}};
    PermissionRow closed = permissionRow(locked, false, std::nullopt);
    EXPECT_TRUE(closed.visible);
    EXPECT_FALSE(closed.showAccessRow);
    // Each kind turns into a localised label, the path passes through untouched, and the order of
    // the status is kept.
    EXPECT_EQ(closed.lockedPlaces,
              (std::vector<LockedPlaceRow>{{"系统日志", "/var/log"}, {"系统崩溃报告", "/var/crash"}}));
    EXPECT_EQ(closed.lockedNote, "这些位置里的文件属于系统，只有管理员能删除；清理时会跳过它们。");

    // A protecting system shows the probe's own text and can open its settings.
    PermissionRow guarded = permissionRow(PermissionsStatus{false, true, "probe text", {}}, true, "settings:fda");
    // Now the first flag is false, the system protects files and a settings target exists. The
    // button is enabled, and the reason for a disabled one is empty again.
    EXPECT_TRUE(guarded.visible);
    EXPECT_TRUE(guarded.showAccessRow);
    EXPECT_EQ(guarded.detail, "probe text");
    EXPECT_TRUE(guarded.showGrantButton);
    EXPECT_TRUE(guarded.grantEnabled);
    EXPECT_EQ(guarded.grantDisabledReason, "");
}

TEST(SettingsRules, PermissionRowInEveryLanguage)
{
    for (const AppLanguage language : concreteAppLanguages()) {
        // The scope object lives for one turn of the loop, so each language is undone before the
        // next one is set.
        zelvo::testing::ScopedLanguage scoped(language);
        // The record of missing keys is cleared first. Otherwise a key missed in an earlier
        // language, or by an earlier test, would be blamed on this one.
        I18n::resetMissing();
        PermissionsStatus status{true, true, "", {}};
        status.lockedPlaces = {{LockedPlace::Kind::systemLogs, "/var/log"}, {LockedPlace::Kind::crashReports, "/var/crash"}};
        const PermissionRow row = permissionRow(status, false, std::nullopt);
        (void)permissionRow(std::nullopt, false, std::nullopt);
        EXPECT_TRUE(I18n::missingKeys().empty()) << toString(language);
        // The status above carries an empty text, so a detail that is not empty has to come from
        // permissionRow itself.
        EXPECT_FALSE(row.detail.empty());
        EXPECT_FALSE(row.lockedNote.empty());
    }
}

TEST(SettingsRules, LegalPagesByLanguage)
{
    const std::string root = "https://zelvo.app";
    // Both Chinese variants share the pages directly under the root, while the loop below expects
    // the other languages to get the pages under "/en/".
    EXPECT_EQ(legalPageURL(root, "terms", AppLanguage::zhHans), "https://zelvo.app/terms/");
    EXPECT_EQ(legalPageURL(root, "privacy", AppLanguage::zhHant), "https://zelvo.app/privacy/");
    for (const AppLanguage language : concreteAppLanguages()) {
        if (language == AppLanguage::zhHans || language == AppLanguage::zhHant)
            continue;
        EXPECT_EQ(legalPageURL(root, "terms", language), "https://zelvo.app/en/terms/") << toString(language);
    }
    // A page name outside the known ones gives no address rather than a guessed one.
    EXPECT_EQ(legalPageURL(root, "cookies", AppLanguage::en), std::nullopt);
    // Each root breaks one condition: plain http, no host, no scheme, a trailing slash, a user
    // name, a query, a file address and an empty string. A trailing slash, for instance, would
    // give "//terms/" after joining.
    for (const char* bad : {"http://zelvo.app", "https://", "zelvo.app", "https://zelvo.app/", "https://a@zelvo.app",
                            "https://zelvo.app?x=1", "file:///etc", ""})
        EXPECT_EQ(legalPageURL(bad, "terms", AppLanguage::en), std::nullopt) << bad;
    // The application's own root has to pass the same conditions as the bad ones above, or its
    // legal links would have no address.
    EXPECT_TRUE(legalPageURL(legalSiteRoot(), "terms", AppLanguage::en).has_value());
}

namespace {

CleanLogEntry entry(LogKind kind, double bytes, int failed, std::vector<std::string> details = {})
{
    CleanLogEntry e;
    e.id = "e1";
    // Read as milliseconds since 1970, this falls in November 2023 in any time zone. The time test
    // below can therefore rely on a year that starts with "202".
    e.time = 1700000000000.0;
    e.kind = kind;
    e.releasedBytes = bytes;
    e.failedCount = failed;
    e.details = std::move(details);
    return e;
}

} // namespace

TEST(LogRules, CardsByKindFailuresAndDetails)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    const LogCard clean = logCard(entry(LogKind::clean, 1500, 0));
    EXPECT_EQ(clean.tag, "系统清理");
    EXPECT_EQ(clean.tagTone, Kit::TagTone::green);
    // The units are decimal: 1500 / 1000 gives 1.50 KB, where a division by 1024 would give 1.46.
    // The figure and the sentence around it travel apart, with {0} marking where the figure goes.
    EXPECT_EQ(clean.released, "1.50 KB");
    EXPECT_EQ(clean.releasedTemplate, "释放空间 {0}");
    EXPECT_FALSE(clean.hasFailures);
    EXPECT_EQ(clean.detailsLabel, "");

    // Two failures and three details are chosen to differ, so the failure text must show 2 and the
    // details label 3. Swapping the two counts would be noticed.
    const LogCard uninstall = logCard(entry(LogKind::uninstall, 0, 2, {"a", "b", "c"}));
    EXPECT_EQ(uninstall.tag, "应用卸载");
    EXPECT_EQ(uninstall.tagTone, Kit::TagTone::amber);
    EXPECT_TRUE(uninstall.hasFailures);
    EXPECT_EQ(uninstall.failed, "2");
    EXPECT_EQ(uninstall.failedTemplate, "失败 {0} 项");
    EXPECT_EQ(uninstall.detailsLabel, "查看明细（3）");
    EXPECT_EQ(logCard(entry(LogKind::optimize, 0, 0)).tag, "系统优化");

    // The time reads the same in every language: yyyy-MM-dd HH:mm.
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::de, AppLanguage::ja}) {
        zelvo::testing::ScopedLanguage scoped(language);
        const std::string time = logCard(entry(LogKind::clean, 0, 0)).time;
        // Sixteen characters are ten for the date, one space and five for the time, as in
        // "2023-11-14 22:13". The hyphen at index 4 and the colon at 13 hold in every time zone,
        // so the hour itself is not compared.
        ASSERT_EQ(time.size(), 16u) << time;
        EXPECT_EQ(time.substr(0, 3), "202");
        EXPECT_EQ(time[4], '-');
        EXPECT_EQ(time[13], ':');
    }
}

TEST(LogRules, AMoveToTheTrashNamesWhatMovedAndFreesNothing)
{
    CleanLogEntry moved = entry(LogKind::trash, 0, 0, {"/home/ada/Movies/holiday.mov", "/home/ada/b.iso"});
    // What was moved is counted apart from what was released: releasedBytes stays 0 while these
    // two fields hold the 2 files and their size.
    moved.movedCount = 2;
    moved.movedBytes = 355.0 * 1024 * 1024;
    {
        zelvo::testing::ScopedLanguage en(AppLanguage::en);
        const LogCard card = logCard(moved);
        // The expected size comes from the same formatter the rest of the program uses, so this
        // test pins the wording and not the rounding.
        const std::string size = zelvo::Format::bytes(355.0 * 1024 * 1024, 2);
        EXPECT_EQ(card.summary, "Moved 2 files to the Trash, including holiday.mov (" + size + ")");
        EXPECT_EQ(card.tag, "Move to Trash");
        EXPECT_EQ(card.released, size);
        EXPECT_EQ(card.releasedTemplate, "Moved to the Trash: {0}");
        EXPECT_EQ(card.summary.find("freed"), std::string::npos);
    }
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    // With a single file the summary drops the count and the "including" part and gives the file
    // name alone. The failure is appended after the size.
    moved.movedCount = 1;
    moved.details = {"/home/ada/Movies/holiday.mov"};
    moved.failedCount = 1;
    EXPECT_EQ(logCard(moved).summary, "移到废纸篓：holiday.mov（" + zelvo::Format::bytes(355.0 * 1024 * 1024, 2) + "） · 失败 1 项");
    // Kept as such in the log file.
    const nlohmann::json json = moved;
    EXPECT_EQ(json.get<CleanLogEntry>(), moved);
    EXPECT_EQ(json.at("kind"), "trash");
}

TEST(LogRules, SingularVariantsWhereTheLanguageHasThem)
{
    zelvo::testing::ScopedLanguage en(AppLanguage::en);
    // The templates still hold their {0}, so a difference between one and two failures lies in the
    // wording, not in the number filled in.
    EXPECT_NE(logCard(entry(LogKind::clean, 0, 1)).failedTemplate, logCard(entry(LogKind::clean, 0, 2)).failedTemplate);
    // The Chinese sentence is itself the lookup key, so it must match the text in the tables
    // character for character.
    const std::string countKey = "共 {0} 条记录 · 数据保存在本机应用数据目录中，无云端同步。";
    EXPECT_NE(I18n::templateOf(countKey, 1), I18n::templateOf(countKey, 2));
    EXPECT_EQ(logCountLine(1).find('1'), 0u);
}

TEST(LogRules, HandEditedFiguresAreClamped)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares false with every number, so a plain range check lets it through, and converting
    // it or an oversized double to an integer is undefined. The clamp has to deal with both before
    // it converts.
    EXPECT_EQ(shownBytes(nan), 0);
    EXPECT_EQ(shownBytes(-5), 0);
    EXPECT_EQ(shownBytes(-inf), 0);
    EXPECT_EQ(shownBytes(inf), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(shownBytes(1e300), std::numeric_limits<int64_t>::max());
    // The fraction is cut off, not rounded: 1234.9 gives 1234.
    EXPECT_EQ(shownBytes(1234.9), 1234);
    EXPECT_EQ(shownTimeMs(nan), 0);
    EXPECT_EQ(shownTimeMs(-1), 0);
    // 9.2e12 ms is about 291 years after 1970, so the upper limit for times lies beyond mid-2261.
    // Infinity ends at that same limit, and an ordinary time passes unchanged.
    EXPECT_GT(shownTimeMs(1e300), 9.2e12);
    EXPECT_EQ(shownTimeMs(inf), shownTimeMs(1e300));
    EXPECT_EQ(shownTimeMs(1.7e12), 1.7e12);

    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    const LogCard huge = logCard(entry(LogKind::clean, 1e300, 0));
    EXPECT_FALSE(huge.released.empty());
    // The amount is first capped at the largest 64-bit integer, about 9.22e18 bytes, which is
    // still in the thousands of petabytes.
    EXPECT_NE(huge.released.find("PB"), std::string::npos);
    const LogCard broken = logCard(entry(LogKind::clean, nan, 0));
    EXPECT_EQ(broken.released, "0 B");
    CleanLogEntry future = entry(LogKind::clean, 1, 0);
    // Years of four digits sort as text in the same order as their numbers, so the string
    // comparison below is enough.
    future.time = 1e300;
    // Never wraps round into the past.
    EXPECT_GE(logCard(future).time.substr(0, 4), "2262");
}

TEST(LogRules, AHandEditedFileReadsAndShows)
{
    zelvo::test::TempDir dir;
    const auto path = dir.path() / "cleanup-logs.json";
    {
        // The stream lives in its own block so that it is closed, and its text on disk, before the
        // store reads the file.
        std::ofstream out(path);
        // 1e400 and 1e999 are valid JSON numbers but exceed the largest double, about 1.8e308.
        // They stand for figures that cannot be held as written.
        out << R"({"entries":[{"id":"x","time":1e400,"kind":"clean","releasedBytes":1e999,)"
            << R"("summary":"","details":["a"],"failedCount":3},)"
            << R"({"id":"y","time":-1e400,"kind":"uninstall","releasedBytes":-1e999,)"
            << R"("summary":"","details":[],"failedCount":0}]})";
    }
    LogStore store(path);
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    for (const CleanLogEntry& e : store.list()) {
        const LogCard card = logCard(e);
        EXPECT_FALSE(card.time.empty());
        EXPECT_FALSE(card.released.empty());
        EXPECT_FALSE(card.summary.empty());
    }
}

// A run killed before its end leaves its entry marked unfinished; its card says so beside the
// kind, whatever the kind, while an entry stored before the mark was kept reads as finished.
TEST(LogRules, AnUnfinishedRunSaysSoOnItsCard)
{
    struct Case {
        const char* what;
        const char* stored; // the entry's keys after "id"
        // The expected state is given the other way round from the stored "finished" key, which is
        // why the checks below negate it.
        bool unfinished;
        const char* tag;
    };
    const Case cases[] = {
        {"finished clean", R"("kind":"clean","finished":true,"failedCount":0)", false, "系统清理"},
        {"unfinished clean", R"("kind":"clean","finished":false,"failedCount":0)", true, "系统清理"},
        {"unfinished clean with failures", R"("kind":"clean","finished":false,"failedCount":2)", true, "系统清理"},
        {"unfinished uninstall", R"("kind":"uninstall","finished":false,"failedCount":0)", true, "应用卸载"},
        {"finished uninstall", R"("kind":"uninstall","finished":true,"failedCount":1)", false, "应用卸载"},
        {"stored before the mark was kept", R"("kind":"clean","failedCount":0)", false, "系统清理"},
    };
    zelvo::test::TempDir dir;
    const auto path = dir.path() / "cleanup-logs.json";
    {
        std::ofstream out(path);
        out << R"({"entries":[)";
        // The index serves as the entry's id, and a comma goes before each entry except the first,
        // so the pieces join into one valid array.
        for (size_t i = 0; i < std::size(cases); ++i)
            out << (i ? "," : "") << R"({"id":")" << i << R"(","time":1.7e12,"releasedBytes":2048,)"
                << R"("summary":"","details":[],)" << cases[i].stored << "}";
        out << "]}";
    }
    LogStore store(path);
    const auto entries = store.list();
    // The checks below pair entries[i] with cases[i], so the count has to match before anything is
    // indexed, and the store has to return the entries in file order.
    ASSERT_EQ(entries.size(), std::size(cases)) << "every entry, old or new, reads";
    ASSERT_FALSE(store.problem());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // In the last case the key is absent, and the entry has to read as finished.
        EXPECT_EQ(entries[i].finished, !c.unfinished) << c.what;
        zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
        const LogCard card = logCard(entries[i]);
        EXPECT_EQ(card.tag, c.tag) << c.what;
        EXPECT_EQ(card.stateTag, c.unfinished ? "未完成" : "") << c.what;
        EXPECT_EQ(card.stateNote.empty(), !c.unfinished) << c.what;
        EXPECT_EQ(card.hasFailures, entries[i].failedCount > 0) << c.what;
        // This lies over the Chinese scope of the same turn. The card above was built before the
        // switch, so just the call below sees English, and both scopes end in reverse order.
        zelvo::testing::ScopedLanguage en(AppLanguage::en);
        EXPECT_EQ(logCard(entries[i]).stateTag, c.unfinished ? "Not finished" : "") << c.what;
    }
    // Rewriting the log keeps each mark, and the old entry now carries its own.
    ASSERT_TRUE(store.put(entries[0]));
    // Entry 0 was put back under its own id, so it must replace its old self and stay first. A
    // second copy in front would shift the others and break the pairing by index. The lookup of
    // "finished" throws when the key is missing, so the last entry must have gained it.
    const auto stored = nlohmann::json::parse(zelvo::test::readText(path)).at("entries");
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(stored.at(i).at("finished"), !cases[i].unfinished) << cases[i].what;
}
