#include "JunkEnumerators.h"

#include "FakePreferredLanguages.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

struct Tree {
    test::TempDir dir;
    std::string root = dir.path().string();

    std::string folder(const std::string& relative)
    {
        fs::create_directories(dir / relative);
        return root + "/" + relative;
    }
    std::string file(const std::string& relative)
    {
        fs::create_directories((dir / relative).parent_path());
        test::writeText(dir / relative, "x");
        return root + "/" + relative;
    }
    std::vector<std::string> under(const std::vector<std::string>& names) const
    {
        std::vector<std::string> out;
        for (const auto& name : names)
            out.push_back(root + "/" + name);
        return out;
    }
};

platform::PreferredLanguages::Scoped userLanguages(std::vector<std::string> codes)
{
    return platform::PreferredLanguages::Scoped(std::make_shared<zelvo::testing::FakePreferredLanguages>(std::move(codes)));
}

} // namespace

TEST(JunkEnumerators, ListDirectorySortsComposedNamesAndDropsHidden)
{
    Tree t;
    t.file("apple");
    t.file("Zebra");
    t.file(".DS_Store");
    t.file("e\xcc\x81t\xc3\xa9"); // "e" + combining acute, then "té": sorts as "été"
    t.file("f");
    EXPECT_EQ(JunkEnumerators::listDirectory(t.root), t.under({"Zebra", "apple", "f", "e\xcc\x81t\xc3\xa9"}));
    EXPECT_EQ(JunkEnumerators::listDirectory(t.root, true).front(), t.root + "/.DS_Store");
    EXPECT_TRUE(JunkEnumerators::listDirectory(t.root + "/missing").empty());
    EXPECT_TRUE(JunkEnumerators::listDirectory(t.root + "/apple").empty()); // a file
}

TEST(JunkEnumerators, UserLanguageCodes)
{
    auto guard = userLanguages({"zh-Hans-CN", "en-GB", "pt_BR"});
    EXPECT_EQ(JunkEnumerators::userLanguageCodes(),
        (std::set<std::string>{"base", "en", "zh-hans-cn", "zh", "zh-hans", "en-gb", "pt_br"}));
}

TEST(JunkEnumerators, ExpandGlob)
{
    Tree t;
    t.file("a/x.log");
    t.file("a/y.log");
    t.file("a/.hidden.log");
    fs::create_symlink(t.root + "/nowhere", t.dir / "dangling");
    EXPECT_EQ(JunkEnumerators::expandGlob(t.root + "/a/*"), t.under({"a/x.log", "a/y.log"}));
    EXPECT_TRUE(JunkEnumerators::expandGlob(t.root + "/b/*").empty());
    EXPECT_EQ(JunkEnumerators::expandGlob(t.root + "/a/x.log"), t.under({"a/x.log"}));
    EXPECT_EQ(JunkEnumerators::expandGlob(t.root + "/dangling"), t.under({"dangling"}));
    EXPECT_TRUE(JunkEnumerators::expandGlob(t.root + "/a/z.log").empty());
}

TEST(JunkEnumerators, CachesContainersAndTrash)
{
    Tree t;
    t.file("Library/Caches/com.a/x");
    t.file("Library/Caches/.DS_Store");
    t.file("Library/Containers/com.b/Data/Library/Caches/c1");
    t.folder("Library/Containers/com.nocache/Data");
    t.file("Library/Group Containers/group.c/Library/Caches/g1");
    t.file("Library/Saved Application State/com.a.savedState/w");
    t.file(".Trash/.hidden");
    t.file(".Trash/doc.pdf");
    EXPECT_EQ(JunkEnumerators::enumerateAppCaches(t.root),
        t.under({"Library/Caches/com.a", "Library/Containers/com.b/Data/Library/Caches/c1",
            "Library/Group Containers/group.c/Library/Caches/g1", "Library/Saved Application State/com.a.savedState"}));
    EXPECT_EQ(JunkEnumerators::enumerateTrash(t.root, true), t.under({".Trash/.hidden", ".Trash/doc.pdf"}));
}

// With a demo home the system-wide log folders are not listed: only the home's own logs.
TEST(JunkEnumerators, LogsOfADemoHomeStayInside)
{
    Tree t;
    t.file("Library/Logs/app.log");
    t.file("Library/Logs/DiagnosticReports/a.ips");
    t.file("Library/Logs/.hidden.log");
    EXPECT_EQ(JunkEnumerators::enumerateLogs(t.root, true),
        t.under({"Library/Logs/DiagnosticReports", "Library/Logs/app.log", "Library/Logs/DiagnosticReports/a.ips"}));
}

TEST(JunkEnumerators, ToolCachesAndBuildOutputs)
{
    Tree t;
    t.folder(".cache/go-build");
    t.folder(".cache/pip");
    t.file(".cache/not-a-folder");
    t.folder(".npm/_cacache");
    t.folder("Library/Application Support/Claude/Cache");
    t.folder("Library/Application Support/Claude/GPUCache");
    t.folder("Library/Application Support/Slack/Service Worker/CacheStorage");
    t.folder("Projects/web/build");
    t.folder("Projects/web/dist");
    t.folder("Projects/web/builder");
    t.file("Projects/lib/build");
    t.folder("Projects/web/nested/build");
    EXPECT_EQ(JunkEnumerators::enumerateXdgCache(t.root), t.under({".npm/_cacache", ".cache/go-build", ".cache/go-build", ".cache/pip"}));
    EXPECT_EQ(JunkEnumerators::enumerateAICaches(t.root),
        t.under({"Library/Application Support/Claude/Cache", "Library/Application Support/Claude/GPUCache"}));
    EXPECT_EQ(JunkEnumerators::enumerateAppSupportCaches(t.root),
        t.under({"Library/Application Support/Claude/Cache", "Library/Application Support/Claude/GPUCache",
            "Library/Application Support/Slack/Service Worker/CacheStorage"}));
    EXPECT_EQ(JunkEnumerators::enumerateBuildOutputs(t.root), t.under({"Projects/web/build", "Projects/web/dist"}));

    for (int i = 0; i < 81; ++i)
        t.folder("Code/p" + std::to_string(100 + i) + "/target");
    const auto outputs = JunkEnumerators::enumerateBuildOutputs(t.root);
    EXPECT_EQ(outputs.size(), JunkEnumerators::kBuildOutputLimit);
    EXPECT_EQ(outputs.back(), t.root + "/Code/p177/target");
}

TEST(JunkEnumerators, LanguageResources)
{
    Tree t;
    for (const char* name : {"fr.lproj", "English.lproj", "zh_CN.lproj", "Base.lproj", "en.lproj", "zh-Hans.lproj",
             "zh-Hant.lproj", "DE.LPROJ", "root.lproj", "notes.txt"})
        t.folder(std::string("Applications/A.app/Contents/Resources/") + name);
    t.folder("Applications/B.app/Contents");      // no Resources
    t.folder("Applications/C.APP/Contents/Resources/fr.lproj"); // not ".app" as written
    auto guard = userLanguages({"zh-Hans-CN", "en-US"});
    auto found = JunkEnumerators::enumerateLanguageResources(t.root, true, nullptr);
    std::sort(found.begin(), found.end());
    const std::string res = "Applications/A.app/Contents/Resources/";
    EXPECT_EQ(found, t.under({res + "DE.LPROJ", res + "English.lproj", res + "fr.lproj", res + "zh_CN.lproj"}));
}
