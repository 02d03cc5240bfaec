/*
 * Pins down the value behaviour of the plain record types: the exact string of each enum value,
 * which fields count in a comparison, what identity means next to equality, and which defaults a
 * short constructor leaves. The enum checks share one helper that runs a table of value and text
 * pairs in both directions and then a list of near misses. The record checks mostly copy a base
 * value, change one field and compare. The last test puts its own translation tables in place and
 * asks for each display text under three languages, so the tables must stay in scope while the
 * texts are read.
 */
#include "records/CleanRecords.h"
#include "records/LaunchItemRecords.h"
#include "records/UninstallRecords.h"

#include "I18nTesting.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unordered_set>

using namespace zelvo;
using zelvo::testing::ScopedLanguage;
using zelvo::testing::ScopedTables;

namespace {

// Every case maps to its exact string value and back; case names, other letter case and empty
// text map to nothing.
template <typename E, typename ToString, typename FromString>
void expectStringValues(const std::vector<std::pair<E, std::string>>& cases, ToString toStr, FromString fromStr,
                        const std::vector<std::string>& rejected)
{
    // Both directions are checked from one table, so a value whose text is written correctly but
    // read back as another value fails here. The text is printed on the second check because the
    // enum value alone would say little in a failure.
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(toStr(value), text);
        EXPECT_EQ(fromStr(text), value) << text;
    }
    // Near misses must give nullopt instead of a default value; otherwise a damaged or foreign
    // string would pass for a real value.
    for (const auto& text : rejected)
        EXPECT_EQ(fromStr(text), std::nullopt) << text;
}

// toString is overloaded per enum, so its bare name cannot be passed where the function's type has
// to be deduced. str<E> names exactly one function. It returns a view, so the text that toString
// hands out must outlive the call.
template <typename E>
std::string_view str(E value)
{
    // The argument's type picks the overload here, at the point where E is known.
    return toString(value);
}

TEST(RecordEnums, StringValuesRoundTripExactly)
{
    // The text does not follow from the case name: protectedData is written as "protected", and
    // inUse as "in-use". The rejected list therefore tries the case name, two other letter cases,
    // the empty string and an underscore in place of the hyphen.
    expectStringValues<PathRejectionReason>(
        {{PathRejectionReason::unsafe, "unsafe"},
         {PathRejectionReason::permission, "permission"},
         {PathRejectionReason::inUse, "in-use"},
         {PathRejectionReason::signedAppResource, "signed-app-resource"},
         {PathRejectionReason::unknown, "unknown"},
         {PathRejectionReason::protectedData, "protected"}},
        str<PathRejectionReason>, pathRejectionReasonFromString, {"inUse", "IN-USE", "In-use", "", "in_use"});
    // "built-in" is refused although it reads like a variant of "builtin": matching is exact, with
    // no tolerance for hyphens.
    expectStringValues<CleanScanSource>({{CleanScanSource::deep, "deep"}, {CleanScanSource::builtin, "builtin"}},
                                        str<CleanScanSource>, cleanScanSourceFromString, {"Deep", "built-in", ""});
    expectStringValues<CategoryStatus>(
        {{CategoryStatus::pending, "pending"}, {CategoryStatus::scanning, "scanning"}, {CategoryStatus::done, "done"}},
        str<CategoryStatus>, categoryStatusFromString, {"Done", ""});
    // Ten kinds, several of them two words long. The rejected entries are the camel-case names and
    // a capitalised form, which a lookup that ignored case or hyphens would let through.
    expectStringValues<LeftoverKind>({{LeftoverKind::cache, "cache"},
                                      {LeftoverKind::preferences, "preferences"},
                                      {LeftoverKind::applicationSupport, "application-support"},
                                      {LeftoverKind::containers, "containers"},
                                      {LeftoverKind::logs, "logs"},
                                      {LeftoverKind::launchAgent, "launch-agent"},
                                      {LeftoverKind::savedState, "saved-state"},
                                      {LeftoverKind::other, "other"},
                                      {LeftoverKind::desktopEntry, "desktop-entry"},
                                      {LeftoverKind::icon, "icon"}},
                                     str<LeftoverKind>, leftoverKindFromString,
                                     {"applicationSupport", "Application-Support", "launchAgent", ""});
    expectStringValues<AppQuitStatus>({{AppQuitStatus::notRunning, "not-running"},
                                       {AppQuitStatus::graceful, "graceful"},
                                       {AppQuitStatus::forced, "forced"},
                                       {AppQuitStatus::failed, "failed"}},
                                      str<AppQuitStatus>, appQuitStatusFromString, {"notRunning", "Forced", ""});
    expectStringValues<AppUninstallStatus>({{AppUninstallStatus::complete, "complete"},
                                            {AppUninstallStatus::partial, "partial"},
                                            {AppUninstallStatus::failed, "failed"}},
                                           str<AppUninstallStatus>, appUninstallStatusFromString, {"Complete", ""});
    // "user" is the start of "user-service" and is refused, so a prefix is not enough to match.
    // The two pairs that differ only by "system-" must also stay apart.
    expectStringValues<LaunchItemScope>({{LaunchItemScope::autostart, "autostart"},
                                         {LaunchItemScope::systemAutostart, "system-autostart"},
                                         {LaunchItemScope::userService, "user-service"},
                                         {LaunchItemScope::systemUserService, "system-user-service"},
                                         {LaunchItemScope::systemService, "system-service"}},
                                        str<LaunchItemScope>, launchItemScopeFromString,
                                        {"systemService", "System-Service", "user", ""});
    expectStringValues<LaunchItemLock>({{LaunchItemLock::none, "none"},
                                        {LaunchItemLock::adminRights, "admin-rights"},
                                        {LaunchItemLock::otherDesktop, "other-desktop"},
                                        {LaunchItemLock::missingProgram, "missing-program"}},
                                       str<LaunchItemLock>, launchItemLockFromString, {"adminRights", ""});
    // Flatpak has one value for the user and one for the system, each with its own text, so
    // reading the string back keeps that difference.
    expectStringValues<AppKind>({{AppKind::appImage, "app-image"},
                                 {AppKind::appFolder, "app-folder"},
                                 {AppKind::userProgram, "user-program"},
                                 {AppKind::userManaged, "user-managed"},
                                 {AppKind::flatpakUser, "flatpak-user"},
                                 {AppKind::flatpakSystem, "flatpak-system"},
                                 {AppKind::snap, "snap"},
                                 {AppKind::systemPackage, "system-package"},
                                 {AppKind::systemOther, "system-other"}},
                                str<AppKind>, appKindFromString, {"appImage", "Snap", ""});

    // Vector equality depends on order, so this fixes the sequence of the list as well as its
    // contents. A new reason has to be added here and in the table above.
    EXPECT_EQ(allPathRejectionReasons(),
              (std::vector<PathRejectionReason>{PathRejectionReason::unsafe, PathRejectionReason::permission,
                                                PathRejectionReason::inUse, PathRejectionReason::signedAppResource,
                                                PathRejectionReason::unknown, PathRejectionReason::protectedData}));
}

// Only the items vary between calls. The texts and the two numbers stay the same whatever is
// passed in, so two categories built here differ only through their items.
CleanCategory category(std::vector<CleanItem> items)
{
    return CleanCategory{"app-cache", "应用缓存", "描述", std::move(items), 2048, 1};
}

TEST(CleanRecords, ScanResultsCompareByTimeCategoriesAndTotal)
{
    // The 123 milliseconds give the time a part below one second, so the comparison does not work
    // on a round value only.
    const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123));
    CleanScanResult base;
    base.scannedAt = when;
    base.categories = {category({CleanItem{"/a", 2048, true, 1, true, false}})};
    base.totalBytes = 2048;

    // Every field set from here to the comparison is left out of equality: duration, locked
    // figures, warnings, cancellation, source and owners. Two scans that found the same things at
    // the same time are equal even if one was cancelled.
    CleanScanResult other = base;
    other.durationMs = 999;
    other.lockedCount = 3;
    other.lockedBytes = 4096;
    other.lockedReasons = {{PathRejectionReason::inUse, 3, 4096}};
    other.warnings = {"w"};
    other.cancelled = true;
    other.source = CleanScanSource::deep;
    other.inUseOwners = {{"com.example.app", 4096}};
    EXPECT_EQ(base, other);

    // The copy owns its categories, so the change leaves base as it was. The difference lies two
    // levels down, which shows that equality goes through the categories into each item.
    CleanScanResult changedItem = base;
    changedItem.categories[0].items[0].needsConfirm = true;
    EXPECT_NE(base, changedItem);
    CleanScanResult changedTime = base;
    // One microsecond is enough to make the results differ, so the time is compared at a finer
    // step than milliseconds.
    changedTime.scannedAt += std::chrono::microseconds(1);
    EXPECT_NE(base, changedTime);
    CleanScanResult changedTotal = base;
    // The categories still add up to 2048 here. The total is compared as a stored number and is
    // not worked out from them.
    changedTotal.totalBytes = 1024;
    EXPECT_NE(base, changedTotal);
}

TEST(CleanRecords, ItemsShareIdentityButDifferAsValues)
{
    const CleanItem a{"/tmp/cache", 1024, true, 1, true, false};
    CleanItem b = a;
    // The size changes and the id does not, so id() answers "the same item" while == answers "the
    // same item in the same state".
    b.sizeBytes = 4096;
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);

    // Three insertions leave two elements: the second a is a duplicate, while b stays although it
    // shares a's id. The set goes by the whole value, so code that wants one entry per id cannot
    // rely on it.
    std::unordered_set<CleanItem> items{a, b, a};
    EXPECT_EQ(items.size(), 2u);
    // The same path with another reason is a failure of its own; only the exact repeat is dropped.
    std::unordered_set<CleanFailure> failures{{"/x", "无权限"}, {"/x", "无权限"}, {"/x", "占用中"}};
    EXPECT_EQ(failures.size(), 2u);
    std::unordered_set<RecentPath> recent{{"/x", true}, {"/x", false}, {"/x", true}};
    EXPECT_EQ(recent.size(), 2u);
}

TEST(CleanRecords, ConstructorsLeaveDocumentedDefaults)
{
    const CategoryProgress row{"trash", "废纸篓"};
    EXPECT_EQ(row.id, "trash");
    EXPECT_EQ(row.name, "废纸篓");
    // One check covers the five counters, each of which starts at zero when only id and name are
    // given.
    EXPECT_EQ(row.bytes + row.items + row.removedBytes + row.removedItems + row.failedItems, 0);
    EXPECT_EQ(row.status, CategoryStatus::pending);
    CategoryProgress scanning = row;
    scanning.status = CategoryStatus::scanning;
    EXPECT_NE(row, scanning);

    const CleanProgress progress{"清理中", 40, "/a", true, "trash", "废纸篓", 1, 2, 3, 4, 5, 6, {row}};
    EXPECT_EQ(progress.detailOk, true);
    EXPECT_EQ(progress.categories.size(), 1u);
    const ScanProgress scan{"扫描中", 10, std::nullopt, 100, 2, {row}};
    EXPECT_FALSE(scan.detail.has_value());

    // A const object without an initialiser compiles only if the type gives its members their
    // starting values, so this line also guards those defaults.
    const CleanScanResult result;
    EXPECT_TRUE(result.inUseOwners.empty());
}

TEST(UninstallRecords, ProgressFromThreeFieldsLeavesTheRestAbsent)
{
    const UninstallProgress p{"正在卸载", 30, "/Applications/Foo.app"};
    // Each optional is tested for presence and not for its value: one that held 0 would count as
    // present and fail. Absent and zero must stay different things.
    EXPECT_FALSE(p.doneItems || p.totalItems || p.recentPaths || p.removedBytes || p.failedItems);
    EXPECT_EQ(p, (UninstallProgress{"正在卸载", 30, "/Applications/Foo.app"}));
    UninstallProgress q = p;
    q.recentPaths = std::vector<RecentPath>{{"/x", true}};
    EXPECT_NE(p, q);

    InstalledApp app;
    app.name = "Foo";
    app.path = "/Applications/Foo.app";
    EXPECT_EQ(app.id(), "/Applications/Foo.app");
    EXPECT_FALSE(app.bundleId || app.version || app.lastUsedDays || app.installedDays);
    // The size of zero is deliberate input: the identity comes from the path alone, so an item
    // without any bytes still has one.
    const OrphanItem orphan{"foo", "com.example.foo", "/Users/me/Library/Caches/com.example.foo", 0,
                            LeftoverKind::cache};
    EXPECT_EQ(orphan.id(), orphan.path);
}

TEST(LaunchItemRecords, ItemsDifferingOnlyInLoadedShareIdentity)
{
    const LaunchItem a{"autostart:agent.desktop", "Agent", "/etc/xdg/autostart/agent.desktop",
                       LaunchItemScope::systemAutostart, "/usr/bin/agent", true, true, false, false, LaunchItemLock::none};
    // Here id is a stored field and not a method, so the copy takes it over unchanged when loaded
    // is switched.
    LaunchItem b = a;
    b.loaded = false;
    EXPECT_EQ(a.id, b.id);
    EXPECT_NE(a, b);
}

TEST(RecordTexts, DisplayTextsAreTranslatedWithSourceFallback)
{
    // The text is kept as a function and not as a string, because each call must look it up under
    // the language in force at that moment. A lambda without captures converts to this plain
    // pointer.
    struct Case { std::string source; std::string (*text)(); };
    const std::vector<Case> cases{
        {"缓存", [] { return text(LeftoverKind::cache); }},
        {"偏好设置", [] { return text(LeftoverKind::preferences); }},
        {"应用数据", [] { return text(LeftoverKind::applicationSupport); }},
        {"沙盒容器", [] { return text(LeftoverKind::containers); }},
        {"日志", [] { return text(LeftoverKind::logs); }},
        {"自启动项", [] { return text(LeftoverKind::launchAgent); }},
        {"窗口状态", [] { return text(LeftoverKind::savedState); }},
        {"其他", [] { return text(LeftoverKind::other); }},
        {"菜单项", [] { return text(LeftoverKind::desktopEntry); }},
        {"图标", [] { return text(LeftoverKind::icon); }},
        {"原本未运行", [] { return text(AppQuitStatus::notRunning); }},
        {"正常退出", [] { return text(AppQuitStatus::graceful); }},
        {"强制退出", [] { return text(AppQuitStatus::forced); }},
        {"未能退出", [] { return text(AppQuitStatus::failed); }},
        {"(未声明可执行文件)", [] { return undeclaredProgramText(); }},
    };

    // English knows every text (as "en:" + source); French knows none.
    nlohmann::json en = nlohmann::json::object();
    for (const auto& c : cases)
        en[c.source] = "en:" + c.source;
    // Put in place before the first lookup and kept until the test ends, since the loop below
    // reads through these tables.
    ScopedTables tables{std::map<std::string, std::string>{{"en", en.dump()}, {"fr", "{}"}}};

    for (const auto& c : cases) {
        {
            // The source strings are already in this language, so they come back unchanged. Each
            // language has its own block so that one setting ends before the next begins.
            ScopedLanguage language{AppLanguage::zhHans};
            EXPECT_EQ(c.text(), c.source);
        }
        {
            ScopedLanguage language{AppLanguage::en};
            EXPECT_EQ(c.text(), "en:" + c.source);
        }
        {
            // The French table exists but is empty, so each lookup misses and falls back to the
            // source text, not to the English entry.
            ScopedLanguage language{AppLanguage::fr};
            EXPECT_EQ(c.text(), c.source);
        }
    }
}

} // namespace
