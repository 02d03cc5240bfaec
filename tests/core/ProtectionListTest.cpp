#include "safety/ProtectionList.h"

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
        {"~/.gnupg/private-keys-v1.d/x.key", Category::credentials},
        {"~/.docker", Category::credentials},
        {"~/.docker/config.json", Category::credentials},
        {"~/.local/share/keyrings/login.keyring", Category::credentials},
        {"~/.local/share/kwalletd/kdewallet.kwl", Category::credentials},
        {"~/.password-store/mail/work.gpg", Category::passwordManager},
        {"~/.thunderbird/abc.default/ImapMail/x", Category::personalData},
        {"~/.local/share/evolution/mail/local/x", Category::personalData},
        {"~/.config/dconf/user", Category::systemUI},
        {"~/.config/fcitx5/profile", Category::systemUI},
        {"~/.bashrc", Category::systemUI},
        // Shared roots protect only themselves, wherever the layout puts them.
        {"~/.config", Category::sharedRoot},
        {"~/.CONFIG", Category::sharedRoot},
        {"~/.local/share", Category::sharedRoot},
        {"~/.local/share/Trash", Category::sharedRoot},
        {"~/.local/share/Trash/files", Category::sharedRoot},
        {"~/.local/share/Trash/info", Category::sharedRoot},
        {"~/.var/app", Category::sharedRoot},
        {"~/snap", Category::sharedRoot},
        {"~/.config/gh", Category::credentials},
        {"~/.config/some-tool/settings.ini", std::nullopt},
        {"~/.local/share/Trash/files/old.pdf", std::nullopt},
        // Rebuildable-inside trees: browser profiles outside their cache folders.
        {"~/.ollama", Category::devAndAI},
        {"~/.ollama/models/blob", Category::devAndAI},
        {"~/.ollama/cache/x", std::nullopt},
        {"~/.config/Claude/claude_desktop_config.json", Category::devAndAI},
        {"~/.config/Claude/Code Cache/js/x", std::nullopt},
        {"~/.config/google-chrome", Category::browserProfile},
        {"~/.config/google-chrome/Default/Bookmarks", Category::browserProfile},
        {"~/.config/google-chrome/Default/Login Data", Category::browserProfile},
        {"~/.config/google-chrome/Default/Service Worker/Database/x", Category::browserProfile},
        {"~/.config/google-chrome/Default/Code Cache/js/x", std::nullopt},
        {"~/.config/google-chrome/Default/Service Worker/CacheStorage/x", std::nullopt},
        {"~/.config/google-chrome-beta/Default/GPUCache/data_0", std::nullopt},
        {"~/.config/BraveSoftware/Brave-Browser/Default/History", Category::browserProfile},
        {"~/.mozilla/firefox/abc.default-release/places.sqlite", Category::browserProfile},
        {"~/.mozilla/firefox/Crash Reports/pending/x.dmp", std::nullopt},
        // Patterns in tree paths, letter case ignored.
        {"~/Dropbox (Acme Corp)", Category::cloudFiles},
        {"~/ONEDRIVE", Category::cloudFiles},
        {"~/.codex/state_5.sqlite-wal", Category::devAndAI},
        // Anywhere patterns.
        {"/media/disk/Pictures/Family.PHOTOSLIBRARY/database", Category::personalData},
        {"/srv/x/login.keychain-db", Category::credentials},
        // Name rule: letter case counts.
        {"/opt/x/TCC", Category::systemUI},
        {"/opt/x/tcc", Category::systemUI},
        {"/opt/x/Tcc", std::nullopt},
        {"/opt/x/network-settings", Category::systemUI},
        // A name says nothing inside a cache folder.
        {"~/.cache/networkmanager", std::nullopt},
        {"~/.cache/systemsettings/icons", std::nullopt},
        {"~/.var/app/org.kde.systemsettings/cache/keyboard-layouts", std::nullopt},
        {"~/snap/app/7/.cache/keyboard", std::nullopt},
        {"~/.var/app/org.kde.systemsettings/config/keyboard", Category::systemUI},
        // ... but only inside it: the cache folder itself, and a folder beside the cache folder.
        {"~/.var/app/org.kde.systemsettings/cache", Category::systemUI},
        {"~/.cache-old/keyboard.conf", Category::systemUI},
        // Known applications by name in the settings and data folders.
        {"~/.config/Code", Category::devAndAI},
        {"~/.config/Code/User/settings.json", Category::devAndAI},
        {"~/.config/Code/CachedData/x", std::nullopt},
        {"~/.config/Code/logs/x", std::nullopt},
        {"~/.local/state/nvim/log", std::nullopt},
        {"~/.config/nvim/init.lua", Category::devAndAI},
        {"~/.config/Slack/Local Storage/x", Category::communication},
        {"~/.config/Slack/Service Worker/CacheStorage/x", std::nullopt},
        {"~/.config/slack/Local Storage/x", Category::communication}, // letter case ignored
        {"~/.local/share/TelegramDesktop/tdata/x", Category::communication},
        {"~/.config/KeePassXC/keepassxc.ini", Category::passwordManager},
        {"~/.config/Bitwarden/Cache/x", Category::passwordManager},
        // A known name in the cache folder locks nothing: these are caches.
        {"~/.cache/spotify", std::nullopt},
        {"~/.cache/spotify/Storage/x", std::nullopt},
        {"~/.cache/JetBrains", std::nullopt},
        {"~/.cache/JetBrains/IntelliJIdea2024.1/index/x", std::nullopt},
        {"~/.cache/zed", std::nullopt},
        {"~/.cache/keepassxc/keepassxc.ini", Category::passwordManager}, // protected in full
        // Flatpak and Snap apps: their whole home, but for their cache (and, for an app whose own
        // data alone is protected, the cache folders of their settings).
        {"~/.var/app/org.mozilla.firefox", Category::browserProfile},
        {"~/.var/app/org.mozilla.firefox/.mozilla/firefox/x.default/cookies.sqlite", Category::browserProfile},
        {"~/.var/app/org.mozilla.firefox/cache/mozilla/x", std::nullopt},
        {"~/.var/app/org.mozilla.firefox/cache", Category::browserProfile},
        {"~/.var/app/com.google.Chrome/config/google-chrome/Default/GPUCache/x", std::nullopt},
        {"~/.var/app/com.google.Chrome/config/google-chrome/Default/Cookies", Category::browserProfile},
        {"~/.var/app/org.keepassxc.KeePassXC/cache/x", std::nullopt},
        {"~/.var/app/org.keepassxc.KeePassXC/data/x.kdbx", Category::passwordManager},
        {"~/.var/app/com.example.Unknown/data/x", std::nullopt},
        {"~/snap/spotify/common/.cache/spotify/x", std::nullopt},
        {"~/snap/spotify/42/.config/spotify/prefs", Category::mediaLibrary},
        {"~/snap/firefox/common/.mozilla/firefox/x/places.sqlite", Category::browserProfile},
        // What a sandboxed app's temporary folders hold passes, whoever the app is; the folders
        // themselves and the rest of its data do not.
        {"~/.var/app/com.usebottles.bottles/data/bottles/temp/dxvk-2.3.tar.gz", std::nullopt},
        {"~/.var/app/com.usebottles.bottles/data/bottles/temp", Category::virtualization},
        {"~/.var/app/com.usebottles.bottles/data/bottles/bottles/Office/bottle.yml", Category::virtualization},
        {"~/.var/app/org.keepassxc.KeePassXC/config/keepassxc/tmp/x", std::nullopt},
        {"~/.var/app/org.keepassxc.KeePassXC/temp/x", Category::passwordManager},
        {"~/snap/telegram-desktop/6120/.local/share/TelegramDesktop/tmp/upload.part", std::nullopt},
        {"~/snap/telegram-desktop/6120/.local/share/TelegramDesktop/tdata/key_datas", Category::communication},
        // An application's own log files in its state folder pass; the rest of its state, and a
        // database's log elsewhere, do not.
        {"~/.local/state/nvim/lsp.log", std::nullopt},
        {"~/.local/state/nvim/mason.log.1", std::nullopt},
        {"~/.local/state/nvim/undo/%home%ada%notes.md", Category::devAndAI},
        {"~/.local/state/nvim/catalog.json", Category::devAndAI},
        {"~/.local/state/nvim/lsp/x.log", Category::devAndAI},
        {"~/.config/Code/Local Storage/leveldb/000003.log", Category::devAndAI},
        // The program's own data and caches, wherever this platform keeps them.
        {"~/.local/state/zelvo-mac-manager/deletions.log", Category::ownData},
        {"~/.config/zelvo-mac-manager/user-defaults.conf", Category::ownData},
        {"~/.cache/zelvo/ZelvoRirEdarede/qmlcache/x.qmlc", Category::ownData},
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

TEST_F(ProtectionListTest, PlacesFollowTheBaseDirectoryVariables)
{
    env.unset("ZELVO_CAPTURE");
    env.set("HOME", "/tmp/zelvo-layout-home");
    env.set("XDG_CONFIG_HOME", "/tmp/zelvo-layout-settings");
    env.set("XDG_CACHE_HOME", "/tmp/zelvo-layout-cache");
    EXPECT_EQ(ProtectionList::hit("/tmp/zelvo-layout-settings/google-chrome/Default/Bookmarks")->category,
        Category::browserProfile);
    EXPECT_FALSE(ProtectionList::hit("/tmp/zelvo-layout-home/.config/google-chrome/Default/Bookmarks"));
    EXPECT_EQ(ProtectionList::hit("/tmp/zelvo-layout-cache")->category, Category::sharedRoot);
    EXPECT_FALSE(ProtectionList::hit("/tmp/zelvo-layout-cache/networkmanager"));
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

// The home folder's own path says nothing: a home kept below folders named like caches or logs
// keeps every tree, and only what lies inside a tree decides what passes.
TEST_F(ProtectionListTest, AHomeBelowFoldersNamedLikeCachesKeepsItsTrees)
{
    const std::string other = "/tmp/cache/logs/home";
    env.set("ZELVO_DEMO_HOME", other);
    for (const char* rest : {"/.config/google-chrome/Default/Bookmarks", "/.mozilla/firefox/x.default/places.sqlite",
             "/.ollama/models/blob"})
        EXPECT_TRUE(ProtectionList::hit(other + rest)) << rest;
    EXPECT_FALSE(ProtectionList::hit(other + "/.config/google-chrome/Default/Code Cache/js/x"));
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
    EXPECT_EQ(ProtectionList::rebuildableNames().size(), 26u);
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
    // This platform's places: the Part's twelve trees in their order (the program's own folders
    // join the own-data tree from the layout), then password stores and desktop settings.
    const Group trees[] = {{C::credentials, 21, false}, {C::personalData, 12, false}, {C::cloudFiles, 14, false},
        {C::systemUI, 9, false}, {C::devAndAI, 19, false}, {C::devAndAI, 2, false}, {C::devAndAI, 8, true},
        {C::proLicense, 12, false}, {C::virtualization, 12, false}, {C::ownData, 0, false},
        {C::systemService, 6, false}, {C::browserProfile, 17, true}, {C::passwordManager, 5, false},
        {C::systemUI, 30, false}};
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
    // The Part's groups with this platform's names of the same applications added.
    const Group apps[] = {{C::systemUI, 22, false}, {C::passwordManager, 30, false}, {C::proxy, 35, false},
        {C::virtualization, 24, false}, {C::security, 27, false}, {C::proLicense, 9, false}, {C::systemUI, 10, true},
        {C::devAndAI, 104, true}, {C::communication, 54, true}, {C::notesAndDocs, 53, true}, {C::creative, 48, true},
        {C::utilities, 47, true}, {C::fileTransfer, 39, true}, {C::mediaLibrary, 24, true}, {C::science, 14, true},
        {C::browserProfile, 24, true}};
    ASSERT_EQ(ProtectionList::apps().size(), std::size(apps));
    for (size_t i = 0; i < std::size(apps); ++i) {
        const auto& app = ProtectionList::apps()[i];
        EXPECT_EQ(app.category, apps[i].category) << "application group " << i;
        EXPECT_EQ(app.ids.size(), apps[i].size) << "application group " << i;
        EXPECT_EQ(app.scope == S::userData, apps[i].flag) << "application group " << i;
    }
    EXPECT_EQ(ProtectionList::sharedRoots().size(), 7u);
    EXPECT_TRUE(ProtectionList::containerExemptions().empty());
}

TEST(ProtectionListMatchApp, SuffixGroupAndTeamPrefixAreStripped)
{
    ASSERT_TRUE(ProtectionList::matchApp("com.spotify.client.plist"));
    EXPECT_EQ(ProtectionList::matchApp("com.spotify.client.plist")->category, Category::mediaLibrary);
    ASSERT_TRUE(ProtectionList::matchApp("ABCDE12345.com.tencent.xinWeChat"));
    // Flatpak ids and Snap names of this platform.
    EXPECT_EQ(ProtectionList::matchApp("com.spotify.Client")->category, Category::mediaLibrary);
    EXPECT_EQ(ProtectionList::matchApp("telegram-desktop")->category, Category::communication);
    EXPECT_EQ(ProtectionList::matchApp("org.chromium.Chromium")->category, Category::browserProfile);
    EXPECT_EQ(ProtectionList::matchApp("group.com.bitwarden.desktop")->category, Category::passwordManager);
    // Nine characters before the dot are no team prefix.
    EXPECT_FALSE(ProtectionList::matchApp("ABCDE1234.com.example"));
    EXPECT_FALSE(ProtectionList::matchApp("com.example.nothing"));
}
