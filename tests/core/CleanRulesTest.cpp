#include "CleanRules.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <unordered_set>

using namespace zelvo;
using K = CleanRule::Kind;

namespace {
const std::string kHome = "/Users/tester";

std::string covering(const std::string& path)
{
    auto rule = CleanRules::ruleCovering(path, kHome);
    return rule ? rule->id : "";
}
} // namespace

TEST(CleanRules, TableTotals)
{
    const auto& all = CleanRules::all();
    ASSERT_EQ(all.size(), 502u);

    std::map<K, int> byKind;
    int confirm = 0;
    std::set<std::string> ids, paths;
    for (const auto& r : all) {
        ++byKind[r.kind];
        confirm += r.confirm ? 1 : 0;
        ids.insert(r.id);
        paths.insert(r.path);
        EXPECT_TRUE(r.path.starts_with("~")) << r.id;
        EXPECT_FALSE(r.basis.empty()) << r.id;
    }
    EXPECT_EQ(byKind[K::appCache], 140);
    EXPECT_EQ(byKind[K::devTools], 117);
    EXPECT_EQ(byKind[K::aiTools], 138);
    EXPECT_EQ(byKind[K::browser], 103);
    EXPECT_EQ(byKind[K::systemLog], 4);
    EXPECT_EQ(confirm, 58);
    EXPECT_EQ(CleanRules::confirmBases().size(), 58u);
    EXPECT_EQ(ids.size(), 502u) << "rule ids must be distinct";
    EXPECT_EQ(std::unordered_set<CleanRule>(all.begin(), all.end()).size(), 502u);
    EXPECT_EQ(paths.size(), 502u) << "rule paths must be distinct";
    EXPECT_EQ(all.front().id, "devtools.xcode.derived-data");
    EXPECT_EQ(all.back().id, "logs.zoom");

    int patterned = 0;
    for (const auto& r : all)
        patterned += r.path.ends_with("/*") ? 0 : 1;
    EXPECT_EQ(patterned, 2);
}

TEST(CleanRules, GeneratedRules)
{
    std::vector<const CleanRule*> vscode, partition, arc;
    for (const auto& r : CleanRules::all()) {
        if (r.id.starts_with("devtools.vscode.")) vscode.push_back(&r);
        if (r.id.starts_with("ai.codex.default-partition.")) partition.push_back(&r);
        if (r.id.starts_with("browser.arc.")) arc.push_back(&r);
    }
    ASSERT_EQ(vscode.size(), 10u);
    EXPECT_EQ(vscode.front()->id, "devtools.vscode.cache");
    EXPECT_EQ(vscode.back()->id, "devtools.vscode.logs");
    EXPECT_EQ(vscode.front()->kind, K::devTools);

    ASSERT_EQ(partition.size(), 5u);
    for (auto* r : partition)
        EXPECT_TRUE(r->path.starts_with("~/Library/Application Support/Codex/Default/")) << r->path;

    ASSERT_EQ(arc.size(), 13u); // 12 generated plus the written-out HTTP cache rule
    for (auto* r : arc) {
        if (r->id.starts_with("browser.arc.default.")) {
            EXPECT_TRUE(r->path.starts_with("~/Library/Application Support/Arc/User Data/Default/")) << r->path;
        }
    }

    // Slugs: lower case, spaces to "-", "/" to ".", "_" to "-".
    std::set<std::string> ids;
    for (const auto& r : CleanRules::all())
        ids.insert(r.id);
    for (const char* id : {"browser.chrome.default.gpucache", "browser.chrome.grshadercache",
                           "apps.slack.service-worker.cachestorage", "ai.codex.crashpad.completed",
                           "ai.codex.component-crx-cache", "ai.claude.code-cache", "devtools.cursor.cachedextensionvsixs"})
        EXPECT_TRUE(ids.count(id)) << id;

    // The AI editors keep their devtools ids but count as AI tools.
    for (const auto& r : CleanRules::all()) {
        if (r.id.starts_with("devtools.cursor.")) {
            EXPECT_EQ(r.kind, K::aiTools);
        }
    }
}

TEST(CleanRules, BaseDirectory)
{
    const auto& all = CleanRules::all();
    const auto find = [&](std::string_view id) {
        for (const auto& r : all)
            if (r.id == id) return r;
        return CleanRule{};
    };
    EXPECT_EQ(find("devtools.yarn.cache").baseDirectory(kHome), "/Users/tester/Library/Caches/Yarn");
    EXPECT_EQ(find("browser.chrome.default.gpucache").baseDirectory(kHome),
              "/Users/tester/Library/Application Support/Google/Chrome/Default/GPUCache");
    EXPECT_EQ(find("apps.zsh.completion-dump").baseDirectory(kHome), "/Users/tester/.zcompdump*");
    EXPECT_EQ(find("apps.teams-classic.cache").displayName(), "Microsoft Teams（经典版）");
    EXPECT_EQ(find("ai.doubao.cache").displayName(), "豆包");
}

TEST(CleanRules, RuleCovering)
{
    struct Case { std::string path; std::string id; };
    const Case cases[] = {
        {kHome + "/Library/Caches/Yarn", "devtools.yarn.cache"},
        {kHome + "/Library/Caches/Yarn/sub/file", "devtools.yarn.cache"},
        {kHome + "/Library/Caches/Yarn2", ""},
        {kHome + "/Library/Logs/DiagnosticReports/Retired/a.ips", "logs.diagnostic-reports-retired"},
        {kHome + "/Library/Logs/DiagnosticReports/a.ips", "logs.diagnostic-reports"},
        {"~/Library/Caches/Yarn", ""},
        {"Library/Caches/Yarn", ""},
        {"/Users/other/Library/Caches/Yarn", ""},
        {kHome + "/.zcompdump-host", ""}, // name-pattern rules are not matched by folder
        {kHome + "/Library/Caches", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(covering(c.path), c.id) << c.path;
}

TEST(CleanRules, RuleCoveringComparesCanonicalForms)
{
    // A decomposed "é" in the home folder still matches the composed spelling.
    const std::string composed = "/Users/ren\xC3\xA9";
    const std::string decomposed = "/Users/rene\xCC\x81";
    auto rule = CleanRules::ruleCovering(decomposed + "/Library/Caches/pip/x", composed);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->id, "devtools.pip.cache");
}

TEST(CleanRuleKind, StringValues)
{
    EXPECT_EQ(cleanRuleKindFromString("dev-tools"), K::devTools);
    EXPECT_EQ(cleanRuleKindFromString("trash"), std::nullopt);
    EXPECT_EQ(cleanRuleKindFromString("devTools"), std::nullopt);
    EXPECT_EQ(cleanRuleKindFromString(""), std::nullopt);
    for (K kind : allCleanRuleKinds())
        EXPECT_EQ(cleanRuleKindFromString(toString(kind)), kind);
}

TEST(CleanRules, RuleCoveringAgreesWithTheLongestBaseRule)
{
    // The plain definition: the matching rule with the longest base, the earlier one on a tie.
    const auto reference = [](const std::string& path) -> std::string {
        const CleanRule* best = nullptr;
        for (const auto& rule : CleanRules::all()) {
            const std::string base = rule.baseDirectory(kHome);
            const bool covers = path == base || (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/');
            if (covers && (!best || base.size() > best->baseDirectory(kHome).size()))
                best = &rule;
        }
        return best ? best->id : "";
    };
    std::vector<std::string> paths{"relative/path", "/", "", kHome, kHome + "/Library//Caches/Yarn/x/"};
    for (const auto& rule : CleanRules::all()) {
        const std::string base = rule.baseDirectory(kHome);
        for (const std::string& path : {base, base + "/x", base + "x", base + "/x/y/", base.substr(0, base.rfind('/'))})
            paths.push_back(path);
    }
    for (const auto& path : paths)
        EXPECT_EQ(covering(path), reference(path)) << path;
}
