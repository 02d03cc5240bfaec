/*
 * Checks the clean engine's decisions one at a time, without running a scan or deleting anything.
 * Classification and confirmation are asked about path strings that need not exist, overlap
 * removal works on plain lists, and the second look at refused folders runs on small real folder
 * trees with scripted answers for what may be deleted and how big it is. The last test drives
 * progress reporting with a clock it moves by hand. Tests that depend on the home folder set the
 * environment before they build an engine, and those that compare Chinese text fix the language
 * first.
 */
#include "I18nTesting.h"
#include "TestEnv.h"
#include "junk/CleanEngine.h"
#include "junk/CleanRules.h"
#include "junk/ScanProgressState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

// A home folder no test path lies under, so only the classification's own tests decide.
struct FixedHome {
    // Kept as a member so that the settings last as long as the fixture. Declare the fixture
    // before any CleanEngine in the test, so the engine is built with the fixed home already in
    // place.
    test::ScopedEnv env;
    FixedHome()
    {
        env.set("ZELVO_CAPTURE", "1");
        env.set("ZELVO_DEMO_HOME", "/zelvo-classify-home");
    }
};

} // namespace

TEST(CleanEngineCategories, OrderNamesAndLanguageFollow)
{
    // The names expected below are Chinese literals, so the language must be fixed before the
    // first lookup.
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    // The order is part of the contract as well as the ids: a vector comparison fails if two
    // categories swap places.
    EXPECT_EQ(CleanEngine::categoryOrder(),
        (std::vector<std::string>{"app-cache", "dev-tools", "ai-tools", "browser", "system-log", "trash"}));
    EXPECT_EQ(CleanEngine::name("trash"), "废纸篓残留");
    // An id the engine does not know comes back unchanged instead of as an empty name.
    EXPECT_EQ(CleanEngine::name("downloads"), "downloads");
    // For a known id the name is looked up from the id, so the stale text stored with the category
    // never shows.
    CleanCategory stored{"app-cache", "stale", "stale text", {}, 0, 0};
    EXPECT_EQ(localizedName(stored), "应用缓存");
    // An id outside the known six has nothing to look up, so its stored name and description are
    // used as they stand.
    CleanCategory other{"custom", "Custom", "Custom text", {}, 0, 0};
    EXPECT_EQ(localizedName(other), "Custom");
    EXPECT_EQ(localizedDescription(other), "Custom text");

    // The table is keyed by the Chinese source text. The same stored category now yields the
    // English name, which shows that the name is resolved at the time of the call and not kept
    // from the earlier one.
    zelvo::testing::ScopedTables tables(std::map<std::string, std::string>{{"en", R"j({"应用缓存":"App Caches"})j"}});
    zelvo::testing::ScopedLanguage en(AppLanguage::en);
    EXPECT_EQ(localizedName(stored), "App Caches");
    // The table has no entry for the browser name, so this compares two lookups instead of a
    // literal. It proves that a progress row resolves its name by id too and ignores its stored
    // "x".
    EXPECT_EQ(localizedName(CategoryProgress("browser", "x")), CleanEngine::name("browser"));
}

TEST(CleanEngineCategories, Classify)
{
    FixedHome home;
    // Must be the same text as the demo home set in FixedHome, or the cases under it would count
    // as paths outside the home.
    const std::string h = "/zelvo-classify-home";
    // The cases fix precedence as well as matches. For example, .cache/huggingface/x is an AI
    // tool, but with lib/rustlib below it the developer test wins. Near misses guard the
    // boundaries: google-chromex is not google-chrome, .CACHE is not .cache, and a Trash folder
    // itself is not one of its entries. A path that nothing claims ends in app-cache.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Every Trash of the user: the home one and those at the top of other file systems.
        {h + "/.local/share/Trash/files/report.pdf", "trash"},
        {h + "/.local/share/Trash/info/report.pdf.trashinfo", "trash"},
        {"/media/usb/.Trash-1000/files/x", "trash"},
        {"/media/usb/.Trash/1000/files/x", "trash"},
        {"/media/usb/.Trash-1000", "app-cache"},
        {"/media/usb/.Trash-abc/files/x", "app-cache"},
        {"/media/usb/.Trashcan/x", "app-cache"},
        // Logs and crash reports.
        {h + "/.system/var/log/syslog", "system-log"},
        {h + "/.system/var/log", "app-cache"},
        {"/var/log/syslog", "app-cache"}, // the demo home's system is its own
        {h + "/.system/var/crash/_usr_bin_tool.1000.crash", "system-log"},
        {h + "/.xsession-errors", "system-log"},
        {h + "/.xsession-errors.old", "system-log"},
        {h + "/.local/share/xorg/Xorg.0.log", "system-log"},
        {h + "/.local/state/nvim/log", "system-log"},
        {h + "/.config/ExampleChat/Crashpad/completed/x.dmp", "system-log"},
        {h + "/.config/ExampleChat/logs", "system-log"},
        {h + "/.mozilla/firefox/Crash Reports/pending/x.dmp", "system-log"},
        {h + "/.mozilla/firefox/abc.default/minidumps", "system-log"},
        {h + "/.config/google-chrome/Crash Reports/completed/x.dmp", "system-log"},
        {h + "/.config/google-chrome/Crash Reports/new", "system-log"},
        {h + "/.config/google-chrome/Crash Reports/settings.dat", "browser"},
        {h + "/.local/share/sddm/wayland-session.log", "system-log"},
        {h + "/.local/share/zed/logs/Zed.log", "system-log"},
        {h + "/.local/share/JetBrains/Toolbox/logs", "system-log"},
        // Browsers, wherever they keep their caches.
        {h + "/.cache/google-chrome", "browser"},
        {h + "/.cache/google-chrome-beta/Default", "browser"},
        {h + "/.cache/google-chromex", "app-cache"},
        {h + "/.cache/mozilla/firefox/abc.default/cache2", "browser"},
        {h + "/.config/BraveSoftware/Brave-Browser/Profile 2/GPUCache", "browser"},
        {h + "/.var/app/org.mozilla.firefox/cache/x", "browser"},
        {h + "/snap/chromium/common/.cache/chromium", "browser"},
        {h + "/.var/app/com.example.Chat/cache/x", "app-cache"},
        // Developer and AI tools; developer tools come first when both match.
        {h + "/.cache/go-build/ab", "dev-tools"},
        {h + "/.cache/uv/x", "dev-tools"},
        {h + "/.local/share/pnpm/store/v3", "dev-tools"},
        {h + "/.cargo/git/db/tokio-1a2b", "dev-tools"},
        {h + "/.cargo/git/checkouts/tokio-1a2b/5f2a", "dev-tools"},
        {h + "/.gradle/wrapper/dists/gradle-8.7-bin", "dev-tools"},
        {h + "/go/pkg/mod/cache/download/github.com", "dev-tools"},
        {h + "/Games/battlenet/drive_c/users/ada/AppData/Local/Temp", "app-cache"},
        {h + "/.nv/ComputeCache", "app-cache"},
        {h + "/.cache/huggingface/x", "ai-tools"},
        {h + "/.cache/huggingface/x/lib/rustlib", "dev-tools"},
        {h + "/.config/Cursor/CachedData", "ai-tools"},
        {h + "/.cache/thumbnails/x", "app-cache"},
        {h + "/.CACHE/go-build", "app-cache"},
        // A covering rule beats every test: an application's log under a rule of its own.
        {h + "/.config/Slack/logs/x", "app-cache"},
        {h + "/.npm/_logs/x.log", "dev-tools"},
    };
    // EXPECT with the path in the message lets one run report each case that fails, instead of
    // ending at the first.
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(CleanEngine::classify(path), expected) << path;
}

// The engine's own rule lookup gives the table's covering rule for every base, inside and beside it.
TEST(CleanEngineCategories, EngineLookupAgreesWithTheTable)
{
    FixedHome home;
    CleanEngine engine;
    // Awkward inputs first: relative, root, empty, the home itself, and a path with a doubled and
    // a trailing slash. Both lookups must treat them alike.
    std::vector<std::string> paths{"relative/path", "/", "", engine.home(), engine.home() + "/.cache//yarn/x/"};
    // For a base /h/.cache/yarn this adds the base, /h/.cache/yarn/x inside it, the sibling
    // /h/.cache/yarnx, the deeper /h/.cache/yarn/x/y/ with a trailing slash, and the parent
    // /h/.cache. New rules are covered without touching this test.
    for (const CleanRule& rule : CleanRules::all())
        for (const std::string& base : rule.baseDirectories())
            for (const std::string& path : {base, base + "/x", base + "x", base + "/x/y/", base.substr(0, base.rfind('/'))})
                paths.push_back(path);
    // Agreement is all this proves; whether the shared answer is right is the business of the
    // Classify test.
    for (const std::string& path : paths)
        EXPECT_EQ(engine.classifyHere(path), CleanEngine::classify(path)) << path;
}

TEST(CleanEngineCategories, NeedsConfirm)
{
    FixedHome home;
    CleanEngine engine;
    // Has to be an ASSERT: the last line of the test calls front(), which is undefined on an empty
    // list.
    ASSERT_FALSE(CleanRules::confirmBases().empty());
    const std::string base = engine.home() + "/.cache/yarn";
    // Two grounds for confirmation are mixed here. The /home/a paths lie outside the demo home and
    // are judged by a whole folder name, so build and out count while builder and dist-tools do
    // not. The others are judged by a rule's base, which covers itself and what lies below it, but
    // not a sibling such as yarn-old.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/home/a/Projects/app/build", true},
        {"/home/a/Projects/app/build/index.js", true},
        {"/home/a/Projects/app/builder", false},
        {"/home/a/dist-tools/x", false},
        {"/home/a/tools/out", true},
        {base, true},
        {base + "/v6", true},
        {base + "-old", false},
        {engine.home() + "/.cache/thumbnails/x", false},
        {engine.home() + "/.cargo/git/db/tokio-1a2b", true},
        {engine.home() + "/go/pkg/mod/cache/download", true},
        {engine.home() + "/.gradle/wrapper/dists", true},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(engine.needsConfirmHere(path), expected) << path;
    EXPECT_TRUE(CleanEngine::needsConfirm(CleanRules::confirmBases().front()));
}

TEST(CleanEngineScanParts, RemoveOverlaps)
{
    // The result comes shortest path first, not in input order. /u/C/a swallows its duplicate and
    // its child /u/C/a/b, while /x/abc survives beside /x/ab because a shared prefix counts only
    // when a slash follows it.
    EXPECT_EQ(CleanEngine::removeOverlaps({"/u/C/a/b", "/u/C/a", "/u/C/a", "/x/abc", "/x/ab"}),
        (std::vector<std::string>{"/x/ab", "/u/C/a", "/x/abc"}));
    EXPECT_EQ(CleanEngine::removeOverlaps({"/a", "/b/c"}), (std::vector<std::string>{"/a", "/b/c"}));
    EXPECT_TRUE(CleanEngine::removeOverlaps({}).empty());
}

TEST(CleanEngineScanParts, IssuedTargetsForTest)
{
    FixedHome home;
    CleanEngine engine;
    EXPECT_TRUE(engine.issuedTargets().empty());
    EXPECT_FALSE(engine.enforceIssuedTargets()); // capture mode
    // The targets are held as a set, so naming /a twice issues it once.
    engine.setIssuedTargetsForTest({"/a", "/a", "/b"});
    EXPECT_EQ(engine.issuedTargets(), (std::set<std::string>{"/a", "/b"}));
}

namespace {

// Typed as 64-bit so that the sizes multiplied from it match the int64_t sizes of the items.
constexpr int64_t kMiB = 1024 * 1024;

// A refused-folder tree and scripted check and measure operations.
struct RecheckFixture {
    test::TempDir dir;
    // Takes precedence over reasons. A path in neither is left out of the report altogether, which
    // is how a test scripts a refusal without a reason.
    std::set<std::string> allowed;
    std::map<std::string, PathRejectionReason> reasons;
    std::map<std::string, int64_t> sizes;
    // One element for each call of the check operation, so its size tells how many rounds ran and
    // each element which paths were asked about, in order.
    std::vector<std::vector<std::string>> checked;

    // Makes the folder with the given number of empty subfolders and returns its path. Calling it
    // again for a folder that already exists is fine, which lets a test fill an entry made by an
    // earlier call.
    std::string folder(const std::string& relative, int entries)
    {
        const fs::path path = dir / relative;
        fs::create_directories(path);
        for (int i = 0; i < entries; ++i) {
            char name[16];
            // Zero padding makes alphabetical order equal numerical order, so the first 80 entries
            // are e000 to e079.
            std::snprintf(name, sizeof name, "e%03d", i);
            fs::create_directories(path / name);
        }
        return path.string();
    }
    CleanEngine::CheckOperation check()
    {
        // The lambda captures the fixture by pointer, so the fixture must outlive the operation.
        // Tables filled in after this call still take effect.
        return [this](const std::vector<std::string>& paths) {
            checked.push_back(paths);
            Deletability::Report report;
            for (const auto& path : paths) {
                if (allowed.contains(path))
                    report.allowed.insert(path);
                else if (auto it = reasons.find(path); it != reasons.end())
                    report.rejected.push_back({path, it->second, "x"});
            }
            return report;
        };
    }
    CleanEngine::MeasureOperation measure()
    {
        // A path without a scripted size is missing from the result instead of being zero, so the
        // caller can tell an unknown size from an empty folder.
        return [this](const std::vector<std::string>& paths) {
            std::unordered_map<std::string, int64_t> out;
            for (const auto& path : paths)
                if (auto it = sizes.find(path); it != sizes.end())
                    out[path] = it->second;
            return out;
        };
    }
    static CleanEngine::RejectedEntry entry(const std::string& path, int64_t size, PathRejectionReason reason)
    {
        return {CleanItem{path, size, true, 1, true, false}, reason, "app-cache"};
    }
};

// A set hides order and duplicates, so the tests that care about the number of entries also
// compare size().
std::set<std::string> pathsOf(const std::vector<CleanEngine::RejectedEntry>& entries)
{
    std::set<std::string> out;
    for (const auto& e : entries)
        out.insert(e.item.path);
    return out;
}

} // namespace

TEST(CleanEngineRecheck, OnlyLargeFoldersRefusedInUseOrUnknownAreListed)
{
    RecheckFixture f;
    const std::string small = f.folder("small", 2);
    const std::string perm = f.folder("perm", 2);
    const std::string big = f.folder("big", 100);
    std::vector<CleanEngine::RejectedEntry> refused = {
        RecheckFixture::entry(small, 2 * kMiB - 1, PathRejectionReason::inUse),
        RecheckFixture::entry(perm, 10 * kMiB, PathRejectionReason::permission),
        RecheckFixture::entry(big, 3 * kMiB, PathRejectionReason::unknown),
    };
    // Allows the even entries e000 to e098, 50 in all. The padding here must match the names that
    // folder() makes; two cases are enough because i stays below 100.
    for (int i = 0; i < 100; i += 2)
        f.allowed.insert((fs::path(big) / ("e" + std::string(i < 10 ? "00" : "0") + std::to_string(i))).string());
    auto [admitted, still] = CleanEngine::recheckRejected(refused, nullptr, f.check(), f.measure());
    ASSERT_EQ(f.checked.size(), 1u);
    EXPECT_EQ(f.checked[0].size(), 80u); // first 80 of 100 in sorted order
    EXPECT_EQ(f.checked[0].back(), big + "/e079");
    // Of the 80 entries checked, e000 to e079, the 40 even ones are admitted. The allowed entries
    // from e080 on were never asked about.
    EXPECT_EQ(admitted.size(), 40u);
    for (const auto& e : admitted) {
        EXPECT_EQ(e.category, "app-cache");
        // No sizes were scripted, so an admitted entry must say that its size is unknown and not
        // inherit the 3 MiB of its parent.
        EXPECT_FALSE(e.item.sizeKnown);
    }
    const auto stillPaths = pathsOf(still);
    EXPECT_TRUE(stillPaths.contains(small));
    EXPECT_TRUE(stillPaths.contains(perm));
    EXPECT_FALSE(stillPaths.contains(big)); // its entries took its place
    // The small and the permission folder stay as they were, and the 40 odd entries replace the
    // big folder.
    EXPECT_EQ(still.size(), 2u + 40u);
    for (const auto& e : still) {
        if (e.item.path.starts_with(big)) {
            EXPECT_EQ(e.reason, PathRejectionReason::unknown); // no reason given
        }
    }
}

TEST(CleanEngineRecheck, SecondLevelThenStop)
{
    RecheckFixture f;
    const std::string top = f.folder("top", 1);
    const std::string child = top + "/e000";
    f.folder("top/e000", 1);
    const std::string grandchild = child + "/e000";
    // Gives the grandchild an entry of its own, so a third round would have something to check.
    // Without it the test could not tell a depth limit from an empty folder.
    f.folder("top/e000/e000", 1);
    f.sizes[child] = 4 * kMiB;
    f.sizes[grandchild] = 4 * kMiB;
    f.reasons[child] = PathRejectionReason::inUse;
    f.reasons[grandchild] = PathRejectionReason::inUse;
    auto [admitted, still] = CleanEngine::recheckRejected(
        {RecheckFixture::entry(top, 8 * kMiB, PathRejectionReason::inUse)}, nullptr, f.check(), f.measure());
    EXPECT_TRUE(admitted.empty());
    // One round for the child and one for the grandchild, though the grandchild is still large and
    // in use.
    EXPECT_EQ(f.checked.size(), 2u);
    EXPECT_EQ(pathsOf(still), (std::set<std::string>{grandchild}));
}

// A refused folder whose listing yields nothing, or that the budget leaves unlisted, stays locked.
TEST(CleanEngineRecheck, FoldersWithoutEntriesStayLocked)
{
    RecheckFixture f;
    const std::string hiddenOnly = f.folder("hidden-only", 0);
    // The folder is not empty on disk, but its one entry is hidden and the listing passes over it.
    fs::create_directories(fs::path(hiddenOnly) / ".x");
    std::vector<CleanEngine::RejectedEntry> refused{RecheckFixture::entry(hiddenOnly, 3 * kMiB, PathRejectionReason::inUse)};
    // Eight folders of 80 entries: 500 are gathered, the seventh only in part, the eighth never.
    for (int i = 0; i < 8; ++i)
        refused.push_back(RecheckFixture::entry(f.folder("full" + std::to_string(i), 80), 3 * kMiB, PathRejectionReason::inUse));
    auto [admitted, still] = CleanEngine::recheckRejected(refused, nullptr, f.check(), f.measure());
    ASSERT_EQ(f.checked.size(), 1u);
    // Six folders give 480 entries and the seventh the remaining 20. Since refused[0] is the
    // hidden-only folder, the seventh is refused[7] and the untouched eighth is refused[8].
    EXPECT_EQ(f.checked[0].size(), 500u);
    const auto stillPaths = pathsOf(still);
    EXPECT_TRUE(stillPaths.contains(hiddenOnly));
    EXPECT_TRUE(stillPaths.contains(refused[8].item.path));
    EXPECT_FALSE(stillPaths.contains(refused[7].item.path));
    EXPECT_FALSE(stillPaths.contains(refused[1].item.path));
    // The two folders that were not replaced, plus the 500 entries, none of which the check
    // allowed.
    EXPECT_EQ(still.size(), 2u + 500u);
}

TEST(CleanEngineRecheck, CancelledTokenKeepsEverythingRefused)
{
    RecheckFixture f;
    const std::string big = f.folder("big", 3);
    auto token = makeCancelToken();
    // Cancelled before the call, so the folder must come back as it went in without a single
    // check, although its size and reason would qualify it for listing.
    token->cancel();
    auto [admitted, still] = CleanEngine::recheckRejected(
        {RecheckFixture::entry(big, 3 * kMiB, PathRejectionReason::inUse)}, token, f.check(), f.measure());
    EXPECT_TRUE(admitted.empty());
    EXPECT_TRUE(f.checked.empty());
    EXPECT_EQ(pathsOf(still), (std::set<std::string>{big}));
}

TEST(ScanProgressStateTest, RoundingThrottleAndRows)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    EXPECT_EQ(wholePercent(84.49), 84);
    // Halves round up, and the result is held between 0 and 100.
    EXPECT_EQ(wholePercent(12.5), 13);
    EXPECT_EQ(wholePercent(-3), 0);
    EXPECT_EQ(wholePercent(140), 100);

    // The state reads this variable by reference through its clock function, so moving it forward
    // steers the throttle without any sleeping.
    ScanProgressState::Clock::time_point now{};
    std::vector<ScanProgress> reports;
    ScanProgressState state([&](const ScanProgress& p) { reports.push_back(p); }, [&] { return now; });
    state.publishScanProgress(true);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].phase, "准备扫描");
    EXPECT_EQ(reports[0].percent, 2);
    ASSERT_EQ(reports[0].categories.size(), 6u);
    EXPECT_EQ(reports[0].categories[5].id, "trash");

    now += std::chrono::milliseconds(100);
    state.measured("browser", "/p1", 1000, 1, 4);
    now += std::chrono::milliseconds(30);
    // Comes 30 ms after the last report, too soon to be sent. Its bytes and item must still be
    // counted.
    state.measured("browser", "/p2", 500, 2, 4); // throttled away
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].detail, "/p1");
    EXPECT_EQ(reports[1].percent, 30);
    EXPECT_EQ(reports[1].phase, "正在扫描浏览器数据");
    now += std::chrono::milliseconds(10);
    state.emitScanProgress("x", std::nullopt, 50); // forced reports always go out
    ASSERT_EQ(reports.size(), 3u);
    // 1000 + 500 bytes: the throttled measurement shows up in the next report that goes out.
    EXPECT_EQ(reports[2].foundBytes, 1500);
    EXPECT_EQ(reports[2].foundItems, 2);

    // This report is not forced; 70 ms after the previous one is long enough for it to pass the
    // throttle.
    now += std::chrono::milliseconds(70);
    state.reportRuleProgress(3, 502);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[3].detail, "正在按深度清理规则检查（第 3 / 502 条）");
    EXPECT_EQ(reports[3].percent, 88);
}
