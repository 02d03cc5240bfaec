#include "ProtectionList.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>

using namespace zelvo;
using ProtectionList::Category;

namespace {

// A demo home so "~" in the tables never means the real home folder.
class ProtectionListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.set("ZELVO_CAPTURE", "1");
        env.set("ZELVO_DEMO_HOME", "/tmp/zelvo-demo-home");
        env.set("ZELVO_DATA_DIR", "/tmp/zelvo-demo-data");
    }
    static std::string home(const std::string& rest) { return "/tmp/zelvo-demo-home" + rest; }
    test::ScopedEnv env;
};

struct Case {
    std::string path; // "~" at the start stands for the demo home
    std::optional<Category> expected;
};

std::string expand(const std::string& path)
{
    return path.rfind("~", 0) == 0 ? "/tmp/zelvo-demo-home" + path.substr(1) : path;
}

} // namespace

TEST_F(ProtectionListTest, TableOfPaths)
{
    const Case cases[] = {
        // Trees; the first tree wins.
        {"~/.ssh", Category::credentials},
        {"~/.ssh/id_ed25519", Category::credentials},
        {"~/.docker", Category::credentials},
        {"~/.docker/config.json", Category::credentials},
        // Shared roots protect only themselves.
        {"~/.config", Category::sharedRoot},
        {"~/.CONFIG", Category::sharedRoot},
        {"~/.local/share", Category::sharedRoot},
        {"~/.config/gh", Category::credentials},
        {"~/.config/some-tool/settings.ini", std::nullopt},
        // Rebuildable-inside trees.
        {"~/.ollama", Category::devAndAI},
        {"~/.ollama/models/blob", Category::devAndAI},
        {"~/.ollama/cache/x", std::nullopt},
        {"~/Library/Application Support/Google/Chrome", Category::browserProfile},
        {"~/Library/Application Support/Google/Chrome/Default/Bookmarks", Category::browserProfile},
        {"~/Library/Application Support/Google/Chrome/Default/Code Cache/js/x", std::nullopt},
        {"~/Library/Application Support/Google/Chrome/Default/GPUCache/data_0", std::nullopt},
        // Patterns in tree paths, letter case ignored.
        {"~/Dropbox (Acme Corp)", Category::cloudFiles},
        {"~/ONEDRIVE", Category::cloudFiles},
        {"~/Library/Caches/Adobe Photoshop", Category::proLicense},
        {"~/.codex/state_5.sqlite-wal", Category::devAndAI},
        // Anywhere patterns.
        {"/Volumes/Disk/Pictures/Family.PHOTOSLIBRARY/database", Category::personalData},
        {"/srv/x/login.keychain-db", Category::credentials},
        // Name rule: letter case counts.
        {"/opt/x/TCC", Category::systemUI},
        {"/opt/x/tcc", Category::systemUI},
        {"/opt/x/Tcc", std::nullopt},
        {"/opt/x/com.apple.whatever", Category::systemUI},
        // Containers.
        {"~/Library/Containers/com.1password.1password/Data/Library/Caches/file", std::nullopt},
        {"~/Library/Containers/com.1password.1password/DATA/library/CACHES/file", std::nullopt},
        {"~/Library/Containers/com.1password.1password/Data/Library/Caches", Category::passwordManager},
        {"~/Library/Containers/com.1password.1password/Data/Library/Preferences", Category::passwordManager},
        {"~/Library/Containers/com.tencent.xinWeChat/Data/Documents/app_data/log/x.log", std::nullopt},
        {"~/Library/Containers/com.tencent.xinWeChat/Data/Documents/msg.db", Category::communication},
        {"~/Library/Group Containers/UBF8T346G9.com.microsoft.teams2", Category::communication},
        {"~/Library/Group Containers/group.com.microsoft.teams", Category::communication},
        // Location roots.
        {"~/Library/Application Support/Code", Category::devAndAI},
        {"~/Library/Application Support/Code/User/settings.json", Category::devAndAI},
        {"~/Library/Application Support/Code/CachedData/x", std::nullopt},
        {"~/Library/Application Support/Code/cache/x", std::nullopt},
        {"~/Library/Caches/com.jetbrains.IntelliJ", Category::devAndAI},
        {"~/Library/Caches/com.jetbrains.IntelliJ/index/x", std::nullopt},
        {"~/Library/Caches/com.1password.1password", Category::passwordManager},
        {"~/Library/Caches/com.1password.1password/x", Category::passwordManager},
        {"~/Library/Preferences/com.spotify.client.plist", Category::mediaLibrary},
        {"/Library/LaunchDaemons/com.crowdstrike.falcond.plist", Category::security},
        {"~/Library/Application Support/com.openai.codex.helper", Category::devAndAI},
        {"~/Library/Preferences/ByHost/com.spotify.client.ABC.plist", Category::mediaLibrary},
        {"~/Library/Application Support", std::nullopt},
        {"~/Library/Caches", std::nullopt},
        {"~/Library/Caches/com.example.unknown", std::nullopt},
        // The program's own data, including where this platform keeps it.
        {"~/Library/Logs/zelvo-mac-manager/deletions.log", Category::ownData},
        {"/tmp/zelvo-demo-data/settings.json", Category::ownData},
        {"/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = ProtectionList::hit(expand(c.path));
        if (c.expected) {
            ASSERT_TRUE(found.has_value()) << c.path;
            EXPECT_EQ(found->category, *c.expected) << c.path << " -> " << ProtectionList::toString(found->category);
        } else {
            EXPECT_FALSE(found.has_value()) << c.path << " -> " << ProtectionList::toString(found->category);
        }
    }
}

TEST_F(ProtectionListTest, SharedRootHitCarriesItsOwnText)
{
    const auto found = ProtectionList::hit(home("/.cache"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->why, "多个工具共用的主目录状态根");
}

TEST_F(ProtectionListTest, TablesFollowTheEffectiveHome)
{
    EXPECT_TRUE(ProtectionList::hit(home("/.ssh")));
    env.set("ZELVO_DEMO_HOME", "/tmp/zelvo-other-home");
    EXPECT_FALSE(ProtectionList::hit(home("/.ssh")));
    EXPECT_TRUE(ProtectionList::hit("/tmp/zelvo-other-home/.ssh"));
}

TEST_F(ProtectionListTest, AuditLogFolderOutsideCaptureModeIsOwnData)
{
    env.unset("ZELVO_CAPTURE");
    env.set("XDG_STATE_HOME", "/tmp/zelvo-demo-state");
    const auto found = ProtectionList::hit("/tmp/zelvo-demo-state/zelvo-mac-manager/deletions.log");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->category, Category::ownData);
}

TEST(ProtectionListTables, NameSetsAndCategoryStrings)
{
    EXPECT_EQ(ProtectionList::rebuildableNames().size(), 23u);
    EXPECT_EQ(ProtectionList::tamperSensitivePrefixes().size(), 25u);
    EXPECT_EQ(ProtectionList::allCategories().size(), 21u);
    for (auto category : ProtectionList::allCategories())
        EXPECT_EQ(ProtectionList::categoryFromString(ProtectionList::toString(category)), category);
    EXPECT_FALSE(ProtectionList::categoryFromString("nope"));
}

// Group by group: category, size and order of every built-in table.
TEST(ProtectionListTables, GroupsInTheirOrder)
{
    using C = Category;
    using S = ProtectionList::AppScope;
    struct Group {
        C category;
        size_t size;
        bool flag; // rebuildable inside for trees, user data only for applications
    };
    const Group trees[] = {{C::credentials, 16, false}, {C::personalData, 15, false}, {C::cloudFiles, 11, false},
        {C::systemUI, 5, false}, {C::devAndAI, 20, false}, {C::devAndAI, 4, false}, {C::devAndAI, 7, true},
        {C::proLicense, 20, false}, {C::virtualization, 7, false}, {C::ownData, 3, false},
        {C::systemService, 10, false}, {C::browserProfile, 13, true}};
    ASSERT_EQ(ProtectionList::trees().size(), std::size(trees));
    for (size_t i = 0; i < std::size(trees); ++i) {
        const auto& tree = ProtectionList::trees()[i];
        EXPECT_EQ(tree.category, trees[i].category) << "tree " << i;
        EXPECT_EQ(tree.paths.size(), trees[i].size) << "tree " << i;
        EXPECT_EQ(tree.rebuildableInside, trees[i].flag) << "tree " << i;
    }
    const Group anywhere[] = {{C::personalData, 4, false}, {C::credentials, 3, false}, {C::cloudFiles, 2, false},
        {C::systemUI, 12, false}, {C::systemService, 3, false}};
    ASSERT_EQ(ProtectionList::anywhere().size(), std::size(anywhere));
    for (size_t i = 0; i < std::size(anywhere); ++i) {
        EXPECT_EQ(ProtectionList::anywhere()[i].category, anywhere[i].category) << "group " << i;
        EXPECT_EQ(ProtectionList::anywhere()[i].patterns.size(), anywhere[i].size) << "group " << i;
    }
    ASSERT_EQ(ProtectionList::names().size(), 1u);
    EXPECT_EQ(ProtectionList::names()[0].category, C::systemUI);
    EXPECT_EQ(ProtectionList::names()[0].patterns.size(), 27u);
    const Group apps[] = {{C::systemUI, 22, false}, {C::passwordManager, 27, false}, {C::proxy, 35, false},
        {C::virtualization, 18, false}, {C::security, 27, false}, {C::proLicense, 9, false}, {C::systemUI, 10, true},
        {C::devAndAI, 92, true}, {C::communication, 42, true}, {C::notesAndDocs, 47, true}, {C::creative, 32, true},
        {C::utilities, 47, true}, {C::fileTransfer, 34, true}, {C::mediaLibrary, 16, true}, {C::science, 12, true},
        {C::browserProfile, 11, true}};
    ASSERT_EQ(ProtectionList::apps().size(), std::size(apps));
    for (size_t i = 0; i < std::size(apps); ++i) {
        const auto& app = ProtectionList::apps()[i];
        EXPECT_EQ(app.category, apps[i].category) << "application group " << i;
        EXPECT_EQ(app.ids.size(), apps[i].size) << "application group " << i;
        EXPECT_EQ(app.scope == S::userData, apps[i].flag) << "application group " << i;
    }
    EXPECT_EQ(ProtectionList::sharedRoots().size(), 7u);
    EXPECT_EQ(ProtectionList::containerExemptions().size(), 2u);
}

TEST(ProtectionListMatchApp, SuffixGroupAndTeamPrefixAreStripped)
{
    ASSERT_TRUE(ProtectionList::matchApp("com.spotify.client.plist"));
    EXPECT_EQ(ProtectionList::matchApp("com.spotify.client.plist")->category, Category::mediaLibrary);
    ASSERT_TRUE(ProtectionList::matchApp("ABCDE12345.com.tencent.xinWeChat"));
    EXPECT_EQ(ProtectionList::matchApp("group.com.bitwarden.desktop")->category, Category::passwordManager);
    // Nine characters before the dot are no team prefix.
    EXPECT_FALSE(ProtectionList::matchApp("ABCDE1234.com.example"));
    EXPECT_FALSE(ProtectionList::matchApp("com.example.nothing"));
}
