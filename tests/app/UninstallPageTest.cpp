// The uninstall page's decisions: search, protection, header boxes, selection sums, what a removal
// takes, and the texts of the confirmation, the toasts, the result card and the progress overlay.
#include "presenters/PageValues.h"
#include "presenters/UninstallPageState.h"
#include "presenters/UninstallResultPresenter.h"
#include "presenters/UninstallRunTexts.h"

#include "FilesPagesFixture.h"
#include "I18nTesting.h"
#include "apps/UninstallEngine.h"
#include "text/Format.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelvo;
using namespace zelvo::app;
using zelvo::testing::ScopedLanguage;

namespace {

// Builds the scan most of the selection tests share. Four applications can be removed (Slack,
// Visual Studio Code, Nameless and Écran Ü) and three are protected: a system package, a
// system-wide Flatpak and the program itself. Tests address entries by index, such as apps[2] for
// Terminal, so new entries belong at the end.
UninstallScanResult sampleScan()
{
    UninstallScanResult scan;
    scan.apps = {
        test::installedApp("Slack", "/home/me/Applications/Slack.AppImage", "com.slack.Slack", 300'000'000),
        test::installedApp("Visual Studio Code", "/home/me/Applications/VSCode", "code", 500'000'000),
        test::installedApp("Terminal", "/usr/share/applications/org.gnome.Terminal.desktop", "org.gnome.Terminal", 10'000'000, true,
            AppKind::systemPackage, "gnome-terminal"),
        test::installedApp("Firefox", "/var/lib/flatpak/app/org.gnome.Firefox", "org.gnome.Firefox", 20'000'000, true,
            AppKind::flatpakSystem, "org.gnome.Firefox"),
        test::installedApp("钧禾 Zov iz", "/home/me/Applications/Zelvo.AppImage", std::string(UninstallEngine::selfBundleId), 40'000'000),
        test::installedApp("Nameless", "/home/me/Applications/Nameless", std::nullopt, 1'000, false),
        test::installedApp("Écran Ü", "/home/me/Applications/Ecran", "org.example.ecran", 2'000),
    };
    scan.orphans = {
        test::orphanItem("com.old.tool", "/home/me/.cache/com.old.tool", 4096),
        test::orphanItem("com.gone.app", "/home/me/.local/share/com.gone.app", 1'048'576),
    };
    // The totals are set by hand and must follow the entries: 300, 500, 10, 20 and 40 million plus
    // 1,000 and 2,000 make 870,003,000, and the orphans' 4,096 plus 1,048,576 make 1,052,672.
    // Nameless is the one whose size is marked unknown.
    scan.totalAppBytes = 870'003'000;
    scan.orphanBytes = 1'052'672;
    return scan;
}

// The filter returns row indexes into scan.apps, not applications. Turning them into names in the
// same order lets a failed comparison be read, and checks the order too.
std::vector<std::string> namesOf(const UninstallScanResult& scan, const std::vector<size_t>& rows)
{
    std::vector<std::string> names;
    for (size_t i : rows)
        names.push_back(scan.apps[i].name);
    return names;
}

} // namespace

TEST(UninstallSearch, TrimsCaseFoldsAndMatchesNameOrBundleId)
{
    const auto scan = sampleScan();
    struct Case {
        QString keyword;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"", {"Slack", "Visual Studio Code", "Terminal", "Firefox", "钧禾 Zov iz", "Nameless", "Écran Ü"}},
        {"   \t ", {"Slack", "Visual Studio Code", "Terminal", "Firefox", "钧禾 Zov iz", "Nameless", "Écran Ü"}},
        {"SLACK", {"Slack"}},
        {"  code\t", {"Visual Studio Code"}},
        {"com.slack", {"Slack"}},      // only the application id holds it
        {"ORG.GNOME", {"Terminal", "Firefox"}},
        {"\u3000slack\u3000", {"Slack"}}, // ideographic spaces typed with a CJK input method
        {"écran ü", {"Écran Ü"}},       // case folding beyond ASCII
        {"钧禾", {"钧禾 Zov iz"}},
        {"nobody", {}},
        {"\nslack", {}},                // a line break is not trimmed
    };
    // Each case starts from a fresh state, so no keyword or selection carries over.
    for (const auto& c : cases) {
        UninstallPageState state;
        state.keyword = c.keyword;
        EXPECT_EQ(namesOf(scan, state.filteredApps(&scan)), c.shown) << c.keyword.toStdString();
    }
    UninstallPageState none;
    // Before the first scan there is nothing to filter, and a null scan gives an empty list.
    EXPECT_TRUE(none.filteredApps(nullptr).empty());
}

// Protected and system-managed are separate answers. What the system manages is protected, but an
// application another tool manages and the program itself are protected without being
// system-managed.
TEST(UninstallProtection, WhatTheSystemOrAnotherToolInstalledAndTheProgramItselfAreProtected)
{
    struct Case {
        InstalledApp app;
        bool isProtected;
        bool system;
    };
    // Varies the kind alone; name, path and identifier stay the same, so the answer can come from
    // nothing else.
    auto kind = [](AppKind k) { return test::installedApp("A", "/home/me/Applications/A", std::string("org.example.A"), 1, true, k); };
    // The last two rows concern the identifier. The program's own protects the application
    // wherever it lies, here at /x, while a different identifier leaves one in the same kind of
    // folder removable.
    const std::vector<Case> cases = {
        {kind(AppKind::appImage), false, false},
        {kind(AppKind::appFolder), false, false},
        {kind(AppKind::userProgram), false, false},
        {kind(AppKind::flatpakUser), false, false},
        {kind(AppKind::userManaged), true, false},
        {kind(AppKind::flatpakSystem), true, true},
        {kind(AppKind::snap), true, true},
        {kind(AppKind::systemPackage), true, true},
        {kind(AppKind::systemOther), true, true},
        {test::installedApp("Us", "/x", std::string(UninstallEngine::selfBundleId)), true, false},
        {test::installedApp("Us?", "/home/me/Applications/Us", std::string("com.zelvo.riredarede.helper")), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isProtectedApp(c.app), c.isProtected) << toString(c.app.kind) << " " << c.app.name;
        EXPECT_EQ(isSystemManaged(c.app), c.system) << toString(c.app.kind);
    }
}

TEST(UninstallSelection, HeaderBoxSelectsTheSelectableAppsTheSearchShows)
{
    const auto scan = sampleScan();
    UninstallPageState state;
    // Selectable without a search: every unprotected application.
    EXPECT_FALSE(state.appsHeaderOn(&scan));
    state.toggleAllApps(&scan);
    // Four of the seven applications; Terminal, Firefox and the program itself are left out
    // because they are protected.
    EXPECT_EQ(state.selectedApps, (std::set<std::string>{"/home/me/Applications/Slack.AppImage", "/home/me/Applications/VSCode",
                                      "/home/me/Applications/Nameless", "/home/me/Applications/Ecran"}));
    EXPECT_TRUE(state.appsHeaderOn(&scan));
    // With each selectable application already chosen, the same button clears the selection.
    state.toggleAllApps(&scan);
    EXPECT_TRUE(state.selectedApps.empty());

    // With a search, the box takes exactly what the search shows and drops the rest.
    state.selectedApps = {"/home/me/Applications/Nameless"};
    // The letter is found in Slack, Visual Studio Code and Nameless. Only Nameless is selected so
    // far, so the box is not yet on and pressing it adds the other two. Écran Ü could be selected
    // as well, but the search hides it.
    state.keyword = "s";
    state.toggleAllApps(&scan);
    EXPECT_EQ(state.selectedApps, (std::set<std::string>{"/home/me/Applications/Slack.AppImage", "/home/me/Applications/VSCode",
                                      "/home/me/Applications/Nameless"}));

    // Only protected applications shown: the box is off and pressing it empties the selection.
    state.keyword = "org.gnome";
    // Terminal and Firefox match, and both are protected, so no selectable row is left. "All
    // selected" would hold trivially for an empty set, yet the box has to read as off.
    EXPECT_FALSE(state.appsHeaderOn(&scan));
    state.toggleAllApps(&scan);
    EXPECT_TRUE(state.selectedApps.empty());
}

TEST(UninstallSelection, CountsAndBytesFollowTheTab)
{
    const auto scan = sampleScan();
    UninstallPageState state;
    state.keyword = "slack"; // the search hides Code, which still counts
    state.selectedApps = {"/home/me/Applications/Slack.AppImage", "/home/me/Applications/VSCode", "/gone/Old"};
    state.selectedOrphans = {"/home/me/.cache/com.old.tool"};
    EXPECT_EQ(state.selectedCount(), 3); // a path the scan no longer lists still counts
    // Slack's 300 million and Code's 500 million. The path the scan does not list adds to the
    // count above but has no size to add here.
    EXPECT_EQ(state.selectedBytes(&scan), 800'000'000);
    state.tab = UninstallTab::orphans;
    EXPECT_EQ(state.selectedCount(), 1);
    EXPECT_EQ(state.selectedBytes(&scan), 4096);
    // The launch tab has no selection of its own in this state; the count follows the
    // applications' selection again.
    state.tab = UninstallTab::launch;
    EXPECT_EQ(state.selectedCount(), 3);
    // Sizes come from the scan, so without one the sum is 0, while the count needs only the
    // selection.
    EXPECT_EQ(state.selectedBytes(nullptr), 0);
}

TEST(UninstallSelection, OrphanHeaderBoxSelectsAllThenNone)
{
    const auto scan = sampleScan();
    UninstallPageState state;
    EXPECT_FALSE(state.orphansHeaderOn(&scan));
    state.toggleOrphan("/home/me/.cache/com.old.tool");
    // One of two orphans is selected, so the box stays off, and pressing it next completes the
    // selection instead of clearing it.
    EXPECT_FALSE(state.orphansHeaderOn(&scan));
    state.toggleAllOrphans(&scan);
    EXPECT_EQ(state.selectedOrphans.size(), 2u);
    EXPECT_TRUE(state.orphansHeaderOn(&scan));
    state.toggleAllOrphans(&scan);
    EXPECT_TRUE(state.selectedOrphans.empty());
    // With no orphans at all the box is off, and pressing it must leave the selection empty.
    UninstallScanResult empty;
    EXPECT_FALSE(state.orphansHeaderOn(&empty));
    state.toggleAllOrphans(&empty);
    EXPECT_TRUE(state.selectedOrphans.empty());
}

TEST(UninstallSelection, ARowsOwnButtonReplacesTheSelectionUnlessProtected)
{
    const auto scan = sampleScan();
    UninstallPageState state;
    state.selectedApps = {"/home/me/Applications/Slack.AppImage", "/home/me/Applications/Nameless"};
    // The refusal is reported by the return value and leaves the earlier selection of two
    // untouched. For an unprotected application the selection is replaced, not extended.
    EXPECT_FALSE(state.selectOnly(scan.apps[2])); // a system package
    EXPECT_EQ(state.selectedApps.size(), 2u);
    EXPECT_TRUE(state.selectOnly(scan.apps[1]));
    EXPECT_EQ(state.selectedApps, (std::set<std::string>{"/home/me/Applications/VSCode"}));
}

TEST(UninstallRemoval, TakesOnlyListedUnprotectedPathsInScanOrder)
{
    const auto scan = sampleScan();
    UninstallPageState state;
    // An empty optional tells the caller not to open a confirmation at all.
    EXPECT_FALSE(state.removalRequest(&scan)) << "nothing selected, nothing to confirm";

    // The selection mixes two removable applications, one path the scan does not list and two
    // protected ones. The request keeps the first two, and its names and bytes cover just those,
    // so the confirmation names exactly what would be taken.
    state.selectedApps = {"/home/me/Applications/VSCode", "/home/me/Applications/Slack.AppImage", "/gone/Old",
        "/usr/share/applications/org.gnome.Terminal.desktop", "/home/me/Applications/Zelvo.AppImage"};
    auto request = state.removalRequest(&scan);
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->orphans);
    EXPECT_EQ(request->paths, (std::vector<std::string>{"/home/me/Applications/Slack.AppImage", "/home/me/Applications/VSCode"}));
    EXPECT_EQ(request->names, (std::vector<std::string>{"Slack", "Visual Studio Code"}));
    EXPECT_EQ(request->bytes, 800'000'000);

    // Right before the run the request meets the scan of that moment again.
    UninstallScanResult later = scan;
    later.apps.erase(later.apps.begin()); // Slack went away meanwhile
    // After the erase, index 0 is Visual Studio Code. With its path changed too, neither requested
    // path is in the later scan, and nothing may be removed.
    later.apps[0].path = "/System/home/me/Applications/VSCode";
    EXPECT_TRUE(removalTargets(*request, &later).empty());
    // Against the unchanged scan the same request keeps all its paths, so the empty result above
    // comes from the scan and not from the request.
    EXPECT_EQ(removalTargets(*request, &scan), request->paths);
    // Without a scan nothing can be confirmed as listed, so nothing is taken.
    EXPECT_TRUE(removalTargets(*request, nullptr).empty());

    state.tab = UninstallTab::orphans;
    // Orphans go through the same filter: the path that is not listed drops out, and the names
    // shown are the orphans' identifiers.
    state.selectedOrphans = {"/home/me/.local/share/com.gone.app", "/not/listed", "/home/me/.cache/com.old.tool"};
    request = state.removalRequest(&scan);
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->orphans);
    EXPECT_EQ(request->paths, (std::vector<std::string>{"/home/me/.cache/com.old.tool",
                                  "/home/me/.local/share/com.gone.app"}));
    EXPECT_EQ(request->names, (std::vector<std::string>{"com.old.tool", "com.gone.app"}));
    EXPECT_EQ(request->bytes, 4096 + 1'048'576);
}

// The run filters what it takes once more, apart from the confirmation: a request that names
// protected applications directly (a stale view, a page left open while the scan changed) takes
// only the removable ones the scan of that moment lists.
TEST(UninstallRemoval, TheRunDropsProtectedApplicationsARequestNamesDirectly)
{
    const auto scan = sampleScan();
    struct Case {
        const char* what;
        std::vector<std::string> asked;
        std::vector<std::string> taken;
    };
    const std::string slack = "/home/me/Applications/Slack.AppImage";
    const std::string terminal = "/usr/share/applications/org.gnome.Terminal.desktop";
    const std::string firefox = "/var/lib/flatpak/app/org.gnome.Firefox";
    const std::string self = "/home/me/Applications/Zelvo.AppImage";
    // Each row gives the paths asked for and the paths that may be taken. The mixed row shows that
    // protected paths are dropped one by one and do not make the whole request fail.
    const std::vector<Case> cases = {
        {"a system package", {terminal}, {}},
        {"a system-wide Flatpak", {firefox}, {}},
        {"the program itself", {self}, {}},
        {"protected ones beside a removable one", {terminal, self, slack, firefox}, {slack}},
        {"a removable one alone", {slack}, {slack}},
    };
    for (const Case& c : cases) {
        // Names and bytes stay empty, since the filter works from the paths and the orphans flag.
        RemovalRequest request;
        request.orphans = false;
        request.paths = c.asked;
        EXPECT_EQ(removalTargets(request, &scan), c.taken) << c.what;
    }
}

TEST(UninstallTexts, FiguresAndNotesOfAScan)
{
    // The texts depend on the current language, so the language is fixed for as long as this
    // object lives. A second one further down switches it for the lines after it.
    ScopedLanguage zh(AppLanguage::zhHans);
    auto scan = sampleScan();
    scan.apps[0].idle = true;
    scan.apps[3].idle = true;
    EXPECT_EQ(UninstallTexts::appCount(&scan), "7");
    // Units are decimal and applications get one digit: 870,003,000 bytes read 870.0 MB. Orphans
    // get two, so 1,052,672 bytes read 1.05 MB in the footer below.
    EXPECT_EQ(UninstallTexts::appSize(&scan), "870.0 MB");
    EXPECT_EQ(UninstallTexts::unknownSizes(&scan), "（1 项未知）");
    EXPECT_EQ(UninstallTexts::idleCount(&scan), "2");
    EXPECT_EQ(UninstallTexts::orphanCount(&scan), "2");
    // The footer names the apps' total exactly as the header does.
    EXPECT_EQ(UninstallTexts::totals(&scan), "本机应用程序文件合计 870.0 MB · 孤儿残留 1.05 MB");
    // Both notes are empty while their counts are zero, so nothing is said about items that do not
    // exist.
    EXPECT_TRUE(UninstallTexts::permissionNote(&scan).empty());
    EXPECT_EQ(UninstallTexts::lockedNote(&scan), "");

    // Without a scan every figure is zero.
    EXPECT_EQ(UninstallTexts::appCount(nullptr), "0");
    EXPECT_EQ(UninstallTexts::appSize(nullptr), "0 B");
    EXPECT_EQ(UninstallTexts::unknownSizes(nullptr), "");
    EXPECT_EQ(UninstallTexts::totals(nullptr), "本机应用程序文件合计 0 B · 孤儿残留 0 B");

    scan.orphanPermissionCount = 3;
    scan.orphanPermissionBytes = 2000;
    scan.orphanLockedCount = 1;
    scan.orphanLockedBytes = 512;
    // The note comes as styled runs. plainText joins them for comparing the wording, and the bold
    // run is then looked for separately, because the joined text no longer shows what is
    // emphasised.
    const StyledText note = UninstallTexts::permissionNote(&scan);
    EXPECT_EQ(plainText(note),
        "另有 3 项（2.00 KB）位于本应用无权访问的应用数据目录，无法删除。请在桌面环境的隐私设置中允许本应用访问文件后重新扫描。");
    const auto settings = std::find_if(note.begin(), note.end(), [](const StyledRun& r) { return r.bold; });
    // The iterator is dereferenced next, so a note without a bold run has to end the test here.
    ASSERT_NE(settings, note.end());
    EXPECT_EQ(settings->text, "桌面环境的隐私设置");
    EXPECT_EQ(UninstallTexts::lockedNote(&scan), "另有 1 项（512 B）正在被系统或应用占用，已排除在可清理范围外");

    ScopedLanguage en(AppLanguage::en);
    // A count of one takes the singular in English, a difference the Chinese text does not have.
    EXPECT_EQ(UninstallTexts::lockedNote(&scan), "1 more item (512 B) is in use by the system or an app and was excluded from cleaning");
    EXPECT_EQ(UninstallTexts::unknownSizes(&scan), "(1 unknown)");
}

TEST(UninstallTexts, RowTextsWithAndWithoutIdentifierVersionAndSize)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    auto a = test::installedApp("Nameless", "/home/me/Applications/Nameless", std::nullopt, 0, true);
    EXPECT_EQ(UninstallTexts::bundleText(a), "未知标识");
    EXPECT_EQ(UninstallTexts::versionText(a), "");
    // A known size of zero is formatted like any other; the word for unknown below depends on
    // sizeKnown, not on the figure.
    EXPECT_EQ(UninstallTexts::sizeText(a), Format::diskBytes(int64_t{0}, 1));
    a.version = "2.1";
    a.bundleId = "org.x";
    a.sizeKnown = false;
    EXPECT_EQ(UninstallTexts::bundleText(a), "org.x");
    EXPECT_EQ(UninstallTexts::versionText(a), "· v2.1");
    EXPECT_EQ(UninstallTexts::sizeText(a), "未知");
    // Whether the application is protected is passed in by the caller: the same application gets
    // the refusal with true and the ordinary help with false.
    EXPECT_EQ(UninstallTexts::uninstallHelp(a, true), "系统应用受保护，不允许卸载");
    EXPECT_EQ(UninstallTexts::uninstallHelp(a, false), "卸载 Nameless");
    EXPECT_EQ(UninstallTexts::actionLabel(UninstallTab::apps, 3), "卸载选中（3）");
    EXPECT_EQ(UninstallTexts::actionLabel(UninstallTab::orphans, 0), "清理残留（0）");
}

TEST(UninstallTexts, ConfirmationUsesItsUnitsAndNamesWhatGoes)
{
    // The fields are given in order: whether these are orphans, the paths, the names and the
    // bytes.
    RemovalRequest one{false, {"/home/me/Applications/Slack.AppImage"}, {"Slack"}, 1'500'000};
    RemovalRequest apps{false, {"/a", "/b", "/c", "/d", "/e"}, {"A", "B", "C", "D", "E"}, 2'000'000'000};
    RemovalRequest leftovers{true, {"/x", "/y"}, {"com.a", "com.b"}, 1'500'000};
    // The bold runs of a message, in order.
    auto boldRuns = [](const StyledText& text) {
        std::vector<StyledRun> runs;
        for (const auto& r : text)
            if (r.bold)
                runs.push_back(r);
        return runs;
    };
    {
        ScopedLanguage zh(AppLanguage::zhHans);
        EXPECT_EQ(UninstallTexts::confirmTitle(false), "确认卸载");
        EXPECT_EQ(UninstallTexts::confirmTitle(true), "确认清理残留");
        EXPECT_EQ(UninstallTexts::confirmButton(), "永久删除");
        const StyledText m = UninstallTexts::confirmMessage(leftovers);
        EXPECT_EQ(plainText(m), "即将清理 2 项孤儿残留，合计 1.50 MB（实际释放以删除结果为准）。这些是已卸载应用留下的缓存与支持文件，删除后不可恢复。"
                                "\n\n将删除：com.a，com.b");
        const auto bold = boldRuns(m);
        // The runs are read by index below, so their number must be certain first.
        ASSERT_EQ(bold.size(), 3u);
        // Orphan sizes have two digits after the point, so 1,500,000 bytes read 1.50 MB; the
        // applications' message further down uses one.
        EXPECT_EQ(bold[0].text, "2");
        EXPECT_EQ(bold[1].text, "1.50 MB");
        EXPECT_EQ(bold[1].color, "mint");
        EXPECT_EQ(bold[2].text, "com.a，com.b");
        // Applications: one digit; at most four names.
        const auto a = boldRuns(UninstallTexts::confirmMessage(apps));
        EXPECT_EQ(a[1].text, Format::diskBytes(int64_t{2'000'000'000}, 1));
        // Five names are cut to four with a closing word that says there are more.
        EXPECT_EQ(a[2].text, "A，B，C，D 等");
    }
    {
        ScopedLanguage en(AppLanguage::en);
        const std::string m = plainText(UninstallTexts::confirmMessage(one));
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means that the message begins with this text.
        EXPECT_EQ(m.rfind("About to uninstall 1 app and delete its related files. The app's files take ", 0), 0u) << m;
        EXPECT_NE(m.find(Format::diskBytes(int64_t{1'500'000}, 1)), std::string::npos);
        EXPECT_TRUE(m.ends_with("To be removed: Slack"));
        EXPECT_EQ(plainText(UninstallTexts::confirmMessage(apps)).rfind("About to uninstall 5 apps", 0), 0u);
        // Only the names change; the paths remain five. The ending therefore follows the list of
        // names.
        RemovalRequest six = apps;
        six.names = {"A", "B", "C", "D", "E", "F"};
        EXPECT_TRUE(plainText(UninstallTexts::confirmMessage(six)).ends_with("To be removed: A, B, C, D, and more"));
        // The limit itself: exactly four names are listed in full, without "and more".
        RemovalRequest four = apps;
        four.names = {"A", "B", "C", "D"};
        EXPECT_TRUE(plainText(UninstallTexts::confirmMessage(four)).ends_with("To be removed: A, B, C, D"));
    }
}

// The toast's kind follows from what was removed and what failed. No failure is a success,
// failures beside removed paths are an information, and failures with nothing removed are an
// error. The second argument chooses between the wording for applications and for leftovers.
TEST(UninstallTexts, OneToastPerRunByOutcome)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    UninstallResult ok;
    ok.removed = {"/a", "/b"};
    ok.releasedBytes = 2000;
    EXPECT_EQ(UninstallTexts::outcome(ok, false), (UninstallTexts::Toast{"卸载完成，释放 2.00 KB", ToastKind::success}));
    EXPECT_EQ(UninstallTexts::outcome(ok, true), (UninstallTexts::Toast{"残留清理完成，释放 2.00 KB", ToastKind::success}));

    // Starts from the successful result, so the two removed paths remain and the failures make it
    // a partial one.
    UninstallResult partial = ok;
    partial.failedCount = 3;
    EXPECT_EQ(UninstallTexts::outcome(partial, false),
        (UninstallTexts::Toast{"部分完成，释放 2.00 KB，3 项未能删除（见下方失败列表）", ToastKind::info}));

    UninstallResult none;
    none.failedCount = 4;
    EXPECT_EQ(UninstallTexts::outcome(none, true), (UninstallTexts::Toast{"残留清理未完成：4 项均未能删除（原因见下方列表）", ToastKind::error}));

    ScopedLanguage en(AppLanguage::en);
    none.failedCount = 1;
    EXPECT_EQ(UninstallTexts::outcome(none, false).text,
        "Uninstall not finished: 1 item could not be deleted (see the list below for the reason)");
    // French writes the same 2,000 bytes with a decimal comma and its own unit, so the size has to
    // be formatted in the current language too.
    ScopedLanguage fr(AppLanguage::fr);
    EXPECT_EQ(UninstallTexts::outcome(ok, false).text, "Désinstallation : terminé, 2,00 Ko libérés");
}

TEST(UninstallResultCard, SummaryStatusAndFailureCaps)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    // The number of failures and the number of recorded reasons are separate inputs, since a
    // result can count more failures than it keeps details for.
    struct Case {
        int removed;
        int64_t failedCount;
        int recorded;
        std::string status;
        bool allDone;
        std::string tail;
        size_t rows;
        std::string note;
    };
    // At most ten recorded failures become rows, and the note appears when fewer rows than
    // failures are shown. With 100 failures and 60 recorded there are 10 rows and a note; with 2
    // failures and 1 recorded there is 1 row and a note; 8 of 8 need none.
    const std::vector<Case> cases = {
        {4, 0, 0, "完成", true, "", 0, ""},
        {5, 2, 2, "部分完成", false, "，失败 2 个", 2, ""},
        {0, 3, 3, "未完成", false, "，失败 3 个", 3, ""},
        {0, 25, 25, "未完成", false, "，失败 25 个", 10, "（下方仅列出前 10 条）"},
        {1, 8, 8, "部分完成", false, "，失败 8 个", 8, ""},
        {1, 100, 60, "部分完成", false, "，失败 100 个", 10, "（下方仅列出前 10 条）"},
        {0, 2, 1, "未完成", false, "，失败 2 个", 1, "（下方仅列出前 1 条）"},
    };
    for (const auto& c : cases) {
        UninstallResult r;
        for (int i = 0; i < c.removed; ++i)
            r.removed.push_back("/removed/" + std::to_string(i));
        for (int i = 0; i < c.recorded; ++i)
            r.failed.push_back({"/failed/" + std::to_string(i), "原因 " + std::to_string(i)});
        r.failedCount = c.failedCount;
        r.releasedBytes = 1000;
        const auto card = resultCardTexts(r);
        // Paths processed are those removed plus all that failed, whether recorded or not: 1
        // removed and 100 failed make 101, although only 60 reasons exist.
        const int64_t processed = c.removed + c.failedCount;
        EXPECT_EQ(card.summary, c.status + "：释放 1.00 KB，处理 " + std::to_string(processed) + " 个路径");
        EXPECT_EQ(card.allDone, c.allDone);
        EXPECT_EQ(card.failedTail, c.tail);
        // Stops before the first row is read if the number of rows is wrong.
        ASSERT_EQ(card.failures.size(), c.rows);
        EXPECT_EQ(card.failureNote, c.note);
        EXPECT_EQ(card.failureHeading, c.failedCount ? std::to_string(c.failedCount) + " 个路径未能删除" : "");
        if (c.rows) {
            EXPECT_EQ(card.failures[0].path, "/failed/0");
            EXPECT_EQ(card.failures[0].reason, "原因 0");
        }
    }
    ScopedLanguage en(AppLanguage::en);
    // A result without a byte count still names its size, as 0 B, and a single path takes the
    // singular.
    UninstallResult single;
    single.removed = {"/a"};
    EXPECT_EQ(resultCardTexts(single).summary, "Done: freed 0 B, processed 1 path");
}

TEST(UninstallResultCard, ApplicationLinesExplainEachOutcome)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    AppUninstallOutcome complete;
    complete.appName = "Slack";
    complete.status = AppUninstallStatus::complete;
    complete.quitStatus = AppQuitStatus::graceful;
    EXPECT_EQ(quitOutcomeText(complete), "已退出（正常退出）· 程序文件与残留均已删除");

    // The same failed status has two explanations, chosen by how quitting went: an application
    // that could not be stopped was not touched, while one that was not running means its files
    // could not be deleted.
    AppUninstallOutcome stuck;
    stuck.status = AppUninstallStatus::failed;
    stuck.quitStatus = AppQuitStatus::failed;
    EXPECT_EQ(quitOutcomeText(stuck), "无法结束应用，未执行卸载");
    stuck.quitStatus = AppQuitStatus::notRunning;
    EXPECT_EQ(quitOutcomeText(stuck), "程序文件仍存在");

    AppUninstallOutcome partial;
    partial.status = AppUninstallStatus::partial;
    partial.stillRunning = true;
    // The line gives the number of leftovers but quotes only the first path, here one of three.
    partial.remainingPaths = {{"/Users/me/Library/Caches/com.x", "忙"}, {"/b", "忙"}, {"/c", "忙"}};
    EXPECT_EQ(quitOutcomeText(partial), "程序文件已删除，但进程仍在运行、3 项残留未删除（/Users/me/Library/Caches/com.x）");
    partial.stillRunning = false;
    // With the process gone and one leftover remaining, the part about running processes drops out
    // and the count follows the list.
    partial.remainingPaths.resize(1);
    EXPECT_EQ(partialOutcomeText(partial), "程序文件已删除，但1 项残留未删除（/Users/me/Library/Caches/com.x）");

    UninstallResult r;
    // The outcomes are copied into the result here, so the change to partial further down does not
    // reach the card.
    r.apps = {complete, stuck, partial};
    const auto card = resultCardTexts(r);
    ASSERT_EQ(card.apps.size(), 3u);
    EXPECT_EQ(card.apps[0].badge, "完成");
    EXPECT_EQ(card.apps[1].badge, "未执行");
    EXPECT_EQ(card.apps[2].badge, "部分完成");
    EXPECT_EQ(card.apps[0].name, "Slack");

    ScopedLanguage en(AppLanguage::en);
    partial.stillRunning = true;
    EXPECT_EQ(partialOutcomeText(partial), "App files deleted, but processes are still running, 1 leftover not deleted (/Users/me/Library/Caches/com.x)");
}

// The card's presenter hands the same lines to its view as rows, and empties them without a result.
TEST(UninstallResultCard, PresenterListsTheLinesAsRows)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    UninstallResultPresenter presenter;
    // The testers check the models' consistency on every signal and abort at the first error. They
    // are attached before the first result so that they also see the rows being inserted.
    QAbstractItemModelTester apps(presenter.appList(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester failures(presenter.failureList(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    AppUninstallOutcome done;
    done.appName = "Slack";
    done.appPath = "/opt/Slack";
    done.status = AppUninstallStatus::complete;
    AppUninstallOutcome stuck;
    stuck.appName = "Code";
    stuck.status = AppUninstallStatus::failed;
    UninstallResult r;
    r.apps = {done, stuck};
    r.failed = {{"/home/me/.cache/com.x/a", "忙"}};
    r.failedCount = 1;
    presenter.setResult(r);
    // Computed from the same result directly, as the measure for the rows: the presenter must pass
    // on the same badge and explanation, not word its own.
    const auto card = resultCardTexts(r);
    ASSERT_EQ(presenter.apps().rowCount(), 2);
    EXPECT_EQ(presenter.apps().at(0).name, "Slack");
    EXPECT_EQ(presenter.apps().at(0).appPath, "/opt/Slack");
    EXPECT_EQ(presenter.apps().at(1).status, static_cast<int>(Pages::AppOutcome::failed));
    EXPECT_EQ(presenter.apps().at(1).badge.toStdString(), card.apps[1].badge);
    auto* list = presenter.appList();
    // Reads the value through the model's role, looked up by name, which is the way a view gets
    // it, and not through the typed rows used above.
    EXPECT_EQ(list->index(1).data(list->role("explanation")).toString().toStdString(), card.apps[1].explanation);
    ASSERT_EQ(presenter.failures().rowCount(), 1);
    EXPECT_EQ(presenter.failures().at(0).path, "/home/me/.cache/com.x/a");
    EXPECT_EQ(presenter.failures().at(0).reason, "忙");

    // Without a result both lists must be empty, or the rows of the previous run would remain.
    presenter.setResult(std::nullopt);
    EXPECT_EQ(presenter.apps().rowCount(), 0);
    EXPECT_EQ(presenter.failures().rowCount(), 0);
}

// Each progress report updates the overlay's latest paths in place: a path that moved changes its
// row, the others stay, and the list is never reset while the run reports.
TEST(UninstallOverlay, LatestPathsChangeInPlace)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    UninstallOverlayPresenter overlay;
    auto* recent = overlay.recentList();
    QAbstractItemModelTester tester(recent, QAbstractItemModelTester::FailureReportingMode::Fatal);
    UninstallProgress p("执行卸载", 10, std::string("3 个路径"));
    p.recentPaths = std::vector<RecentPath>{{"/a/one", true}, {"/a/two", true}};
    overlay.setProgress(p);
    ASSERT_EQ(recent->rowCount(), 2);
    // The row holds the shortened path that overlayTexts produces, not necessarily the full one
    // from the report.
    EXPECT_EQ(recent->index(1).data(recent->role("path")).toString().toStdString(), overlayTexts(p).recent[1].shortPath);
    EXPECT_TRUE(recent->index(1).data(recent->role("ok")).toBool());

    // The spies start after the first report, so the two rows it inserted are not counted.
    QSignalSpy reset(recent, &QAbstractItemModel::modelReset);
    QSignalSpy changed(recent, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(recent, &QAbstractItemModel::rowsInserted);
    // Compared with the report before, row 0 is the same, row 1 has another path and a failure,
    // and row 2 is new. That allows exactly one change and one insertion.
    p.recentPaths = std::vector<RecentPath>{{"/a/one", true}, {"/a/three", false}, {"/a/four", true}};
    overlay.setProgress(p);
    ASSERT_EQ(changed.count(), 1);
    // The signal's first two arguments are the first and last index changed. Both being row 1
    // shows that row 0 was not announced along with it.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_FALSE(overlay.recent().at(1).ok);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(recent->rowCount(), 3);

    overlay.setProgress(std::nullopt);
    EXPECT_EQ(recent->rowCount(), 0);
    // Holds for the end of the run as well: the list was emptied by removing rows, not by a reset.
    EXPECT_EQ(reset.count(), 0);
}

// A new result signals only the parts of the card it changed; the same result again signals nothing.
TEST(UninstallResultCard, EachResultSignalsOnlyThePartsItChanged)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    UninstallResultPresenter presenter;
    QSignalSpy summary(&presenter, &UninstallResultPresenter::summaryChanged);
    QSignalSpy failures(&presenter, &UninstallResultPresenter::failuresChanged);
    AppUninstallOutcome done;
    done.appName = "Slack";
    done.appPath = "/opt/Slack";
    done.status = AppUninstallStatus::complete;
    UninstallResult clean;
    clean.apps = {done};
    // Differs from the clean result in an application's name alone, which neither the summary nor
    // the failures contain.
    UninstallResult renamed = clean;
    renamed.apps[0].appName = "Slack Beta";
    UninstallResult failing = clean;
    failing.failed = {{"/home/me/.cache/com.x/a", "忙"}};
    failing.failedCount = 1;
    struct Step {
        const char* result;
        std::optional<UninstallResult> value;
        int summary, failures;
    };
    // Each step is measured against the state the one before it left, so the order cannot be
    // changed freely. The failing result changes the summary's totals and the list; taking the
    // result away changes both back.
    const Step steps[] = {
        {"every app done", clean, 1, 0},
        {"the same result again", clean, 0, 0},
        {"another app name, same totals", renamed, 0, 0},
        {"one path failed", failing, 1, 1},
        {"no result", std::nullopt, 1, 1},
        {"still none", std::nullopt, 0, 0},
    };
    for (const Step& step : steps) {
        // The spies count from the start, so they are emptied before each step to hold just that
        // step's signals.
        summary.clear();
        failures.clear();
        presenter.setResult(step.value);
        EXPECT_EQ(summary.count(), step.summary) << step.result;
        EXPECT_EQ(failures.count(), step.failures) << step.result;
    }
    EXPECT_FALSE(presenter.present());
}

// A progress report signals only the overlay's parts it changed: the bar moving alone leaves the
// tally, a path done moves both, the same report again moves nothing.
TEST(UninstallOverlay, EachReportSignalsOnlyThePartsItChanged)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    UninstallOverlayPresenter overlay;
    // Puts the overlay into its inactive state before the spies exist, so the first counted change
    // is the start of the run.
    overlay.setProgress(std::nullopt);
    QSignalSpy active(&overlay, &UninstallOverlayPresenter::activeChanged);
    QSignalSpy step(&overlay, &UninstallOverlayPresenter::stepChanged);
    QSignalSpy tally(&overlay, &UninstallOverlayPresenter::tallyChanged);
    // Builds reports that differ only in percentage, paths done and paths failed; phase, detail
    // and total stay fixed, so a signal can be traced to one of the three.
    const auto report = [](int64_t percent, int64_t done, int64_t failed) {
        UninstallProgress p("执行卸载", percent, std::string("12 个路径"));
        p.doneItems = done;
        p.totalItems = 12;
        p.failedItems = failed;
        return std::optional(p);
    };
    struct Step {
        const char* report;
        std::optional<UninstallProgress> value;
        std::vector<int> fired; // active, step, tally
    };
    // The steps build on each other. Going from 10 to 20 percent with one path done moves the bar
    // and the tally, while a failure at an unchanged 20 percent touches the tally alone.
    const Step steps[] = {
        {"the run starts", report(0, 0, 0), {1, 1, 1}},
        {"the same report again", report(0, 0, 0), {0, 0, 0}},
        {"the bar moves", report(10, 0, 0), {0, 1, 0}},
        {"a path done", report(20, 1, 0), {0, 1, 1}},
        {"a path failed, the bar stays", report(20, 1, 1), {0, 0, 1}},
        {"the run ends", std::nullopt, {1, 1, 1}},
    };
    for (const Step& s : steps) {
        for (QSignalSpy* spy : {&active, &step, &tally})
            spy->clear();
        overlay.setProgress(s.value);
        // All three counts are compared at once, so a signal too many shows up just like a missing
        // one.
        EXPECT_EQ((std::vector<int>{static_cast<int>(active.count()), static_cast<int>(step.count()), static_cast<int>(tally.count())}),
            s.fired) << s.report << " (active, step, tally)";
    }
    EXPECT_FALSE(overlay.active());
    EXPECT_TRUE(overlay.processed().isEmpty());
}

TEST(UninstallOverlay, ShowsWhatTheProgressCarries)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    // The preparing report stands for a run without figures yet: the counts read 0 / 0, while the
    // freed size and the failures stay empty.
    const auto bare = overlayTexts(preparingProgress());
    EXPECT_EQ(bare.phase, "准备中");
    EXPECT_EQ(bare.detail, "准备中…");
    EXPECT_EQ(bare.fraction, 0.0);
    EXPECT_EQ(plainText(bare.processed), "已处理 0 / 0 个路径");
    // Makes sure that the run read by index next exists.
    ASSERT_EQ(bare.processed.size(), 5u);
    EXPECT_TRUE(bare.processed[1].bold);
    EXPECT_EQ(bare.freed, "");
    EXPECT_EQ(bare.failed, "");
    EXPECT_TRUE(bare.recent.empty());

    struct Case {
        int64_t percent;
        double fraction;
    };
    // The fraction is the percentage divided by 100 and held between 0 and 1: 42 gives 0.42, -5
    // gives 0 and 140 gives 1.
    for (const auto& c : std::vector<Case>{{-5, 0.0}, {0, 0.0}, {42, 0.42}, {100, 1.0}, {140, 1.0}}) {
        UninstallProgress p("执行卸载", c.percent, std::string("Slack.app"));
        EXPECT_DOUBLE_EQ(overlayTexts(p).fraction, c.fraction) << c.percent;
    }

    UninstallProgress p("执行卸载", 60, std::string("12 个路径"));
    p.doneItems = 3;
    p.totalItems = 12;
    // Zero is set explicitly here, as opposed to no figure at all, and must be left out of the
    // overlay in the same way.
    p.removedBytes = 0;
    p.failedItems = 0;
    p.recentPaths = std::vector<RecentPath>{{"/a/ok", true}, {"/a/bad", false}};
    auto t = overlayTexts(p);
    EXPECT_EQ(plainText(t.processed), "已处理 3 / 12 个路径");
    EXPECT_EQ(t.freed, "") << "zero bytes are not shown";
    EXPECT_EQ(t.failed, "");
    ASSERT_EQ(t.recent.size(), 2u);
    EXPECT_TRUE(t.recent[0].ok);
    EXPECT_FALSE(t.recent[1].ok);
    // One byte and one failure are the smallest figures that make the two texts appear.
    p.removedBytes = 1;
    p.failedItems = 1;
    t = overlayTexts(p);
    EXPECT_EQ(t.freed, "已释放 1 B");
    EXPECT_EQ(t.failed, "失败 1 项");

    ScopedLanguage en(AppLanguage::en);
    p.totalItems = 1;
    p.doneItems = 1;
    EXPECT_EQ(plainText(overlayTexts(p).processed), "Processed 1 / 1 path");
    EXPECT_EQ(overlayTexts(p).failed, "1 item failed");
}

// What a scan held back is said as it is: protected (whose), in use (by what), no permission
// (whose it is), or not the application's; one sentence each, with count and size.
TEST(UninstallTexts, HeldBackLeftoversSayWhatIsTrueOfThem)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    UninstallScanResult scan;
    EXPECT_TRUE(UninstallTexts::heldBackNotes(&scan).empty());
    EXPECT_TRUE(UninstallTexts::heldBackNotes(nullptr).empty());
    // A scan may carry only a count and a size, without a list of what was held back. The general
    // sentence about items in use then stands in for the detailed ones.
    scan.orphanLockedCount = 1;
    scan.orphanLockedBytes = 512;
    EXPECT_EQ(UninstallTexts::heldBackNotes(&scan),
        (std::vector<std::string>{"另有 1 项（512 B）正在被系统或应用占用，已排除在可清理范围外"}))
        << "a scan that says no more than a count";
    using R = HeldBackReason;
    // Entries are grouped by reason, with counts and sizes added up. The three protected ones make
    // 8,000 + 1,000 + 1,000 = 10,000 bytes, and Zed is named once although it owns two. The locked
    // count set earlier is still there, but with this list present its 512 B sentence no longer
    // appears.
    scan.heldBack = {{"/h/.config/obsidian", 8000, R::protectedData, "Obsidian", "受保护的系统或应用数据"},
        {"/h/.config/zed", 1000, R::protectedData, "Zed", ""}, {"/h/.config/zed2", 1000, R::protectedData, "Zed", ""},
        {"/h/.cache/x", 2000, R::inUse, "", ""}, {"/h/.local/share/y", 4000, R::noPermission, "root", ""},
        {"/h/Documents", 0, R::usersOwn, "", "位于用户自己的文件夹（~/Documents）中"}};
    EXPECT_EQ(UninstallTexts::heldBackNotes(&scan),
        (std::vector<std::string>{"另有 3 项（10.00 KB）是受保护的应用数据（Obsidian、Zed），已排除在可清理范围外",
            "另有 1 项（2.00 KB）正在被系统或应用占用，已排除在可清理范围外",
            "另有 1 项（4.00 KB）属于 root，你没有删除权限，已排除在可清理范围外",
            "另有 1 项（0 B）是你自己的文件、共用文件夹或其他应用的文件，已排除在可清理范围外"}));
    // Entry 3 is the one in use. With an owner set, its sentence names the program instead of
    // speaking of the system or an application.
    scan.heldBack[3].owner = "syncthing";
    // Adds three protected entries of zero bytes with new owners. That makes 6 items of still
    // 10.00 KB and 5 owners, of whom the first three are named and the rest covered by the total.
    for (const char* owner : {"A", "B", "C"})
        scan.heldBack.push_back({std::string("/h/.config/") + owner, 0, R::protectedData, owner, ""});
    ScopedLanguage en(AppLanguage::en);
    const auto notes = UninstallTexts::heldBackNotes(&scan);
    // Still one sentence for each of the four reasons, however many entries a reason has.
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0], "6 more items (10.00 KB) are protected app data (Obsidian, Zed, A and others (5 in all)) and were excluded from cleaning");
    EXPECT_EQ(notes[1], "1 more item (2.00 KB) is in use by a running program (syncthing) and was excluded from cleaning");
}

// A tool of the user's that installed an application is named on its row.
TEST(UninstallTexts, ApplicationsAToolInstalledNameTheTool)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    auto app = test::installedApp("IDEA", "/home/me/.local/share/JetBrains/Toolbox/apps/idea", "jetbrains-idea", 1000, true);
    app.kind = AppKind::userManaged;
    // No package name is set yet, so the row can only say that another tool installed the
    // application.
    EXPECT_EQ(UninstallTexts::kindText(app), "其他工具安装");
    app.package = "JetBrains Toolbox";
    EXPECT_EQ(UninstallTexts::kindText(app), "由 JetBrains Toolbox 安装");
    // The protection is taken from the real rule, which covers this kind. The help then sends the
    // user to the tool itself, not to the sentence about system applications.
    EXPECT_EQ(UninstallTexts::uninstallHelp(app, isProtectedApp(app)), "由 JetBrains Toolbox 安装，请在 JetBrains Toolbox 中卸载");
}

// The card names what the rules found that is not the application's, and says where what stayed
// will be found again.
TEST(UninstallResultCard, WhatStayedAndWhatIsNotTheApplicationsAreNamed)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    AppUninstallOutcome partial;
    partial.appName = "Obsidian";
    partial.status = AppUninstallStatus::partial;
    partial.bundleRemoved = true;
    // What remains is the application's own and counts as failed; what was kept is not the
    // application's and does not. The two lists therefore end up in different parts of the card.
    partial.remainingPaths = {{"/h/.config/obsidian", "路径校验未通过：受保护的系统或应用数据"}};
    partial.keptPaths = {{"/h/Pictures/vault.png", "位于用户自己的文件夹（~/Pictures）中"}};
    UninstallResult r;
    r.apps = {partial};
    r.removed = {"/h/Applications/Obsidian.AppImage"};
    r.failed = partial.remainingPaths;
    // One failure, although two paths are still on the disk: the kept picture is not counted.
    r.failedCount = 1;
    const auto card = resultCardTexts(r);
    EXPECT_EQ(card.keptHeading, "1 项不是该应用的文件，原样保留");
    ASSERT_EQ(card.kept.size(), 1u);
    EXPECT_EQ(card.kept[0].path, "/h/Pictures/vault.png");
    EXPECT_EQ(card.kept[0].reason, "位于用户自己的文件夹（~/Pictures）中");
    // The hint tells the user where a leftover turns up after the next scan, also when it cannot
    // be deleted.
    EXPECT_EQ(card.rescanHint, "重新扫描后，留下的项目中仍可删除的会出现在「软件孤儿残留」中，不能删除的也会在那里注明原因");
    ASSERT_EQ(card.failures.size(), 1u);
    EXPECT_EQ(card.failures[0].reason, "路径校验未通过：受保护的系统或应用数据");

    UninstallResult clean;
    // The copy keeps its partial status and loses only its two lists. The heading and the hint
    // must disappear with them, so neither may depend on the status alone.
    clean.apps = {partial};
    clean.apps[0].remainingPaths.clear();
    clean.apps[0].keptPaths.clear();
    EXPECT_TRUE(resultCardTexts(clean).keptHeading.empty());
    EXPECT_TRUE(resultCardTexts(clean).rescanHint.empty());
}
