/*
 * Checks the cleaning rule table and the lookups built on it: how the table is made up, which
 * folders a rule's places become under a given layout, which rule covers a path, and which entries
 * an expansion returns. Most tests share one layout with its cache, config and data folders moved,
 * built on first use and then only read. Rules are found by id and their base directories are
 * compared with literal paths, or fed back into the covering lookup to test it against a plain
 * search. The demo, canonical-form and expansion checks build layouts of their own, and the
 * expansion test also creates the files it looks for.
 */
#include "junk/CleanRules.h"

#include "TestEnv.h"
#include "platform/HomeLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <unordered_set>

using namespace zelvo;
using K = CleanRule::Kind;
namespace fs = std::filesystem;

namespace {

// A layout whose places are all moved away from their defaults, so a rule that spells a folder
// of its own instead of naming its place shows up.
HomeLayout movedLayout()
{
    // Environment lookups are answered here with fixed values. The cache lands outside the home
    // folder while config and data stay inside it, so both situations are exercised.
    HomeLayout layout = HomeLayout::resolve("/home/ada", [](std::string_view name) -> std::optional<std::string> {
        if (name == "XDG_CACHE_HOME")
            return "/fast/cache";
        if (name == "XDG_CONFIG_HOME")
            return "/home/ada/settings";
        if (name == "XDG_DATA_HOME")
            return "/home/ada/data";
        return std::nullopt;
    });
    return layout;
}

const HomeLayout& layout()
{
    // Built on the first call and kept for the rest of the run, so the reference handed out stays
    // valid.
    static const HomeLayout l = movedLayout();
    return l;
}

// Flattens the optional rule to its id so that expectations can be plain strings; an empty string
// means that no rule covers the path.
std::string covering(const std::string& path)
{
    auto rule = CleanRules::ruleCovering(path, layout());
    return rule ? rule->id : "";
}

const CleanRule& find(std::string_view id)
{
    for (const auto& r : CleanRules::all())
        if (r.id == id)
            return r;
    // The fallback is static so that the returned reference outlives the call. An unknown id
    // therefore gives a default-constructed rule, not a crash.
    static const CleanRule none;
    return none;
}

} // namespace

TEST(CleanRules, TableKeepsEveryRuleOfTheSharedTable)
{
    const auto& all = CleanRules::all();
    // Must stop the test on failure: the loop and the last-rule check below index up to
    // kSharedRuleCount and would read past the end of a shorter table.
    ASSERT_GE(all.size(), CleanRules::kSharedRuleCount);

    // The shared table: its counts by kind and confirmation, its first and last rule.
    std::map<K, int> byKind;
    int confirm = 0;
    // Only the shared part is tallied. Rules placed after it can come and go without touching the
    // numbers below.
    for (size_t i = 0; i < CleanRules::kSharedRuleCount; ++i) {
        ++byKind[all[i].kind];
        confirm += all[i].confirm ? 1 : 0;
    }
    // A kind that never occurred reads as 0, because operator[] inserts a zero. Moving a shared
    // rule to another of these kinds changes two of the counts, and a new shared rule needs its
    // kind's count raised.
    EXPECT_EQ(byKind[K::appCache], 140);
    EXPECT_EQ(byKind[K::devTools], 117);
    EXPECT_EQ(byKind[K::aiTools], 138);
    EXPECT_EQ(byKind[K::browser], 103);
    EXPECT_EQ(byKind[K::systemLog], 4);
    EXPECT_EQ(confirm, 58);
    EXPECT_EQ(all.front().id, "devtools.xcode.derived-data");
    EXPECT_EQ(all[CleanRules::kSharedRuleCount - 1].id, "logs.zoom");

    // The sets drop duplicates while baseCount counts each base, so a shared folder shows up at
    // the end as a set smaller than its count.
    std::set<std::string> ids, bases;
    size_t baseCount = 0;
    for (const auto& r : all) {
        ids.insert(r.id);
        EXPECT_FALSE(r.basis.empty()) << r.id;
        for (const std::string& path : r.paths) {
            // Every location names a place of the layout (or the system) and never the other system's.
            const bool placed = path.starts_with("~/") || path.starts_with("$CACHE/") || path.starts_with("$CONFIG/")
                || path.starts_with("$DATA/") || path.starts_with("$STATE/") || path.starts_with("$FLATPAK/")
                || path.starts_with("$SNAP/") || path.starts_with("/");
            EXPECT_TRUE(placed) << r.id << ": " << path;
            EXPECT_EQ(path.find("Library/"), std::string::npos) << r.id << ": " << path;
        }
        for (const std::string& base : r.baseDirectories(layout())) {
            bases.insert(base);
            ++baseCount;
        }
    }
    EXPECT_EQ(ids.size(), all.size()) << "rule ids must be distinct";
    // Goes through CleanRule's own hash and equality, so two rules that compare equal would shrink
    // the set.
    EXPECT_EQ(std::unordered_set<CleanRule>(all.begin(), all.end()).size(), all.size());
    EXPECT_EQ(bases.size(), baseCount) << "no two locations share a folder";
}

TEST(CleanRules, ToolsWithoutALinuxFormMatchNothing)
{
    for (const char* id : {"devtools.xcode.derived-data", "devtools.ios.software-updates", "devtools.cocoapods.cache",
             "browser.safari.caches", "browser.arc.default.gpucache", "apps.adobe.media-cache", "ai.chatgpt.caches",
             "apps.notion.cache", "ai.codex.cache"}) {
        const CleanRule& rule = find(id);
        // Proves that the rule is still in the table. find() answers an unknown id with a default
        // rule, and the emptiness checks alone would not tell that apart from a rule kept without
        // paths.
        EXPECT_EQ(rule.id, id);
        EXPECT_TRUE(rule.paths.empty()) << id;
        EXPECT_TRUE(rule.baseDirectories(layout()).empty()) << id;
    }
    // A place that coincides with another rule's keeps the earlier rule only.
    EXPECT_TRUE(find("devtools.go.xdg-build-cache").paths.empty());
    EXPECT_TRUE(find("devtools.node-gyp.xdg-cache").paths.empty());
}

TEST(CleanRules, LinuxLocationsFollowTheLayout)
{
    struct Case {
        std::string id;
        std::vector<std::string> bases;
    };
    // Bases in the cache, config and data places move with the layout, while the copies under
    // .var/app and snap stay in the home folder, as the two extra bases of apps.spotify.caches
    // show.
    const Case cases[] = {
        {"devtools.pip.cache", {"/fast/cache/pip"}},
        {"devtools.yarn.cache", {"/fast/cache/yarn"}},
        {"devtools.pnpm.store", {"/home/ada/data/pnpm/store"}},
        {"devtools.jetbrains.caches", {"/fast/cache/JetBrains"}},
        {"devtools.jetbrains.logs", {"/fast/cache/JetBrains/*/log"}},
        {"devtools.npm.cache", {"/home/ada/.npm/_cacache"}},
        {"apps.spotify.caches",
            {"/fast/cache/spotify", "/home/ada/.var/app/com.spotify.Client/cache/spotify",
                "/home/ada/snap/spotify/common/.cache/spotify"}},
        {"devtools.cargo.git-db", {"/home/ada/.cargo/git/db"}},
        {"devtools.go.module-download-cache", {"/home/ada/go/pkg/mod/cache/download"}},
        {"apps.steam.shadercache",
            {"/home/ada/data/Steam/steamapps/shadercache", "/home/ada/.steam/debian-installation/steamapps/shadercache"}},
        {"browser.chrome.default.gpucache",
            {"/home/ada/settings/google-chrome/Default/GPUCache",
                "/home/ada/.var/app/com.google.Chrome/config/google-chrome/Default/GPUCache"}},
        {"browser.chrome.grshadercache",
            {"/home/ada/settings/google-chrome/GrShaderCache",
                "/home/ada/.var/app/com.google.Chrome/config/google-chrome/GrShaderCache"}},
        {"devtools.vscode.cacheddata", {"/home/ada/settings/Code/CachedData", "/home/ada/.var/app/com.visualstudio.code/config/Code/CachedData"}},
        {"apps.slack.service-worker.cachestorage",
            {"/home/ada/settings/Slack/Service Worker/CacheStorage",
                "/home/ada/.var/app/com.slack.Slack/config/Slack/Service Worker/CacheStorage",
                "/home/ada/snap/slack/*/.config/Slack/Service Worker/CacheStorage"}},
        {"apps.zsh.completion-dump", {"/home/ada/.zcompdump*"}},
        {"logs.diagnostic-reports", {"/var/crash"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find(c.id).baseDirectories(layout()), c.bases) << c.id;

    // System folders follow the layout's system root.
    HomeLayout demo = HomeLayout::forDemoHome("/tmp/demo");
    EXPECT_EQ(find("logs.diagnostic-reports").baseDirectories(demo), std::vector<std::string>{"/tmp/demo/.system/var/crash"});
    EXPECT_EQ(find("apps.teams-classic.cache").displayName(), "Microsoft Teams（经典版）");
    EXPECT_EQ(find("ai.doubao.cache").displayName(), "豆包");
}

TEST(CleanRules, RuleCovering)
{
    struct Case {
        std::string path;
        std::string id;
    };
    // A base matches whole components: /fast/cache/yarn covers itself and what lies below it, but
    // not /fast/cache/yarn2. Relative paths and paths starting with ~ match nothing, and neither
    // does /fast/cache, which is only a parent of bases.
    const Case cases[] = {
        {"/fast/cache/yarn", "devtools.yarn.cache"},
        {"/fast/cache/yarn/sub/file", "devtools.yarn.cache"},
        {"/fast/cache/yarn2", ""},
        {"/home/ada/.cache/yarn/x", ""}, // the layout moved the cache folder
        // The deeper base wins, a wildcard component matching one folder.
        {"/fast/cache/JetBrains/IntelliJIdea2024.1/index/x", "devtools.jetbrains.caches"},
        {"/fast/cache/JetBrains/IntelliJIdea2024.1/log/idea.log", "devtools.jetbrains.logs"},
        {"/fast/cache/JetBrains/a/b/log/x", "devtools.jetbrains.caches"},
        {"/home/ada/snap/slack/42/.config/Slack/Cache/x", "apps.slack.cache"},
        {"/home/ada/.zcompdump-host-5.9", "apps.zsh.completion-dump"},
        {"/home/ada/.zcompdum/x", ""},
        {"~/.cache/yarn", ""},
        {"fast/cache/yarn", ""},
        {"/fast/cache", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(covering(c.path), c.id) << c.path;
}

TEST(CleanRules, RuleCoveringComparesCanonicalForms)
{
    // A decomposed "é" in the home folder still matches the composed spelling.
    const HomeLayout composed = HomeLayout::resolve("/home/ren\xC3\xA9", [](std::string_view) { return std::nullopt; });
    // The path spells the letter as e plus a combining accent, the layout as one code point. Their
    // bytes differ, so a bytewise prefix comparison would find no rule.
    auto rule = CleanRules::ruleCovering("/home/rene\xCC\x81/.cache/pip/x", composed);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->id, "devtools.pip.cache");
}

TEST(CleanRuleKind, StringValues)
{
    EXPECT_EQ(cleanRuleKindFromString("dev-tools"), K::devTools);
    EXPECT_EQ(cleanRuleKindFromString("trash"), std::nullopt);
    EXPECT_EQ(cleanRuleKindFromString("devTools"), std::nullopt);
    EXPECT_EQ(cleanRuleKindFromString(""), std::nullopt);
    // A round trip over each listed kind, so a listed kind whose two conversions disagree fails
    // without a case of its own.
    for (K kind : allCleanRuleKinds())
        EXPECT_EQ(cleanRuleKindFromString(toString(kind)), kind);
}

TEST(CleanRules, RuleCoveringAgreesWithTheLongestBaseRule)
{
    // The plain definition: the matching rule with the longest base, the earlier one on a tie.
    // Literal bases only here; the wildcard bases are covered by the table above.
    const auto reference = [](const std::string& path) -> std::string {
        const CleanRule* best = nullptr;
        size_t bestLength = 0;
        for (const auto& rule : CleanRules::all()) {
            for (const std::string& base : rule.baseDirectories(layout())) {
                // A pattern cannot be compared as a prefix, and its length says nothing about the
                // length of what it matches.
                if (base.find_first_of("*?[") != std::string::npos)
                    continue;
                // The character after the base has to be a slash, otherwise /fast/cache/yarn would
                // also cover /fast/cache/yarn2.
                const bool covers = path == base || (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/');
                // Strictly greater keeps the earlier rule when lengths are equal.
                if (covers && (!best || base.size() > bestLength)) {
                    best = &rule;
                    bestLength = base.size();
                }
            }
        }
        return best ? best->id : "";
    };
    // The reference compares characters as they stand, so settings//Code does not match a base
    // spelled settings/Code, and the lookup has to agree.
    std::vector<std::string> paths{"relative/path", "/", "", "/home/ada", "/home/ada/settings//Code/Cache/x/"};
    for (const auto& rule : CleanRules::all())
        for (const std::string& base : rule.baseDirectories(layout())) {
            if (base.find_first_of("*?[") != std::string::npos)
                continue;
            // For /fast/cache/yarn the probes are the base, yarn/x, the sibling yarnx, yarn/x/y/
            // with its trailing slash, and the parent /fast/cache. No answer is written down for
            // them, because a parent or sibling may itself fall under another rule.
            for (const std::string& path : {base, base + "/x", base + "x", base + "/x/y/", base.substr(0, base.rfind('/'))})
                paths.push_back(path);
        }
    for (const auto& path : paths)
        EXPECT_EQ(covering(path), reference(path)) << path;
}

TEST(CleanRules, ExpansionSkipsTheSnapCurrentLinkAndTakesThePlaceLiterally)
{
    test::TempDir tmp;
    // A home whose name holds glob characters: the expansion must not read it as a pattern.
    const fs::path home = tmp.path() / "home [1]";
    const fs::path revision = home / "snap/slack/42/.config/Slack/Cache";
    fs::create_directories(revision);
    std::ofstream(revision / "data_0") << "x";
    // The link leads to the same revision folder, so a wildcard that followed it would list data_0
    // a second time under current.
    fs::create_symlink("42", home / "snap/slack/current");
    // Read as a pattern, [1] is a character class and "home [1]" matches this folder, "home 1".
    // The entry "other" would then turn up in the result.
    fs::create_directories(tmp.path() / "home 1/snap/slack/42/.config/Slack/Cache/other");

    const HomeLayout layout = HomeLayout::resolve(home.string(), [](std::string_view) { return std::nullopt; });
    // The result holds what lies inside the base folder, not the folder itself. Comparing with a
    // single element catches both a duplicate through the link and a hit in the neighbouring home.
    EXPECT_EQ(CleanRules::expand(find("apps.slack.cache"), layout), std::vector<std::string>{(revision / "data_0").string()});
}
