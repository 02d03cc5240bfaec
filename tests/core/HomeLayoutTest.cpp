/*
 * Checks how HomeLayout derives per-user and system folders from a home path and the XDG
 * variables. Most tests call resolve() with a lookup made by fixed(), so the real environment
 * plays no part. Two tests call current() instead and set process variables, one for a demo home
 * that must contain every system place and one for the ordinary layout. The rest covers trash
 * folders on other volumes and the key that tells two layouts apart.
 */
#include "FakeFolders.h"
#include "TestEnv.h"
#include "platform/HomeLayout.h"
#include "store/AppPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace zelvo;

namespace {

// Builds a lookup over a fixed table. A name missing from the table reads as unset, while a name
// mapped to an empty text is returned as such, so tests can tell the two cases apart.
HomeLayout::Environment fixed(std::map<std::string, std::string> values)
{
    // The map is moved into the lambda, since the returned lookup outlives this function's
    // parameter.
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        if (auto it = values.find(std::string(name)); it != values.end())
            return it->second;
        return std::nullopt;
    };
}

using Folders = std::vector<std::string>;

} // namespace

TEST(HomeLayout, DefaultsFollowTheBaseDirectoryRules)
{
    // The trailing slash is dropped first; otherwise the derived paths would contain a double
    // slash.
    const HomeLayout layout = HomeLayout::resolve("/home/ada/", fixed({}));
    EXPECT_EQ(layout.home, "/home/ada");
    EXPECT_EQ(layout.cacheHome, "/home/ada/.cache");
    EXPECT_EQ(layout.configHome, "/home/ada/.config");
    EXPECT_EQ(layout.dataHome, "/home/ada/.local/share");
    EXPECT_EQ(layout.stateHome, "/home/ada/.local/state");
    EXPECT_EQ(layout.binHome, "/home/ada/.local/bin");
    // The runtime folder has no default, so an empty string means that none was given.
    EXPECT_EQ(layout.runtimeDir, "");
    EXPECT_EQ(layout.dataDirs, (Folders{"/usr/local/share", "/usr/share"}));
    EXPECT_EQ(layout.configDirs, (Folders{"/etc/xdg"}));
    EXPECT_EQ(layout.trash(), "/home/ada/.local/share/Trash");
    EXPECT_EQ(layout.flatpakAppData(), "/home/ada/.var/app");
    EXPECT_EQ(layout.systemLogs(), "/var/log");
    EXPECT_EQ(layout.autostartFolders(), (Folders{"/home/ada/.config/autostart", "/etc/xdg/autostart"}));
    // The order matters: the user's own folder, then the data dirs in sequence, then the user's
    // and the system's Flatpak exports, then Snap.
    EXPECT_EQ(layout.applicationFolders(),
        (Folders{"/home/ada/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications",
            "/home/ada/.local/share/flatpak/exports/share/applications", "/var/lib/flatpak/exports/share/applications",
            "/var/lib/snapd/desktop/applications"}));
}

TEST(HomeLayout, EnvironmentOverridesOnlyWithAbsoluteFolders)
{
    struct Case {
        std::map<std::string, std::string> env;
        std::string cache, data;
        Folders dataDirs;
    };
    // Entries are normalised before duplicates are dropped. In the third case "rel" is relative,
    // "/usr/share/" becomes "/usr/share", and the last entry then repeats it, which leaves two
    // folders.
    const Case cases[] = {
        {{{"XDG_CACHE_HOME", "/fast/cache/"}, {"XDG_DATA_HOME", "/data"}}, "/fast/cache", "/data",
            {"/usr/local/share", "/usr/share"}},
        // Relative values are ignored, as the rules say.
        {{{"XDG_CACHE_HOME", "cache"}, {"XDG_DATA_HOME", ""}}, "/h/.cache", "/h/.local/share",
            {"/usr/local/share", "/usr/share"}},
        // A list keeps its order, drops relative and repeated entries.
        {{{"XDG_DATA_DIRS", "/var/lib/flatpak/exports/share:rel:/usr/share/:/usr/share"}}, "/h/.cache",
            "/h/.local/share", {"/var/lib/flatpak/exports/share", "/usr/share"}},
        // A list of nothing usable falls back to the default.
        {{{"XDG_DATA_DIRS", "a:b"}}, "/h/.cache", "/h/.local/share", {"/usr/local/share", "/usr/share"}},
    };
    for (const Case& c : cases) {
        const HomeLayout layout = HomeLayout::resolve("/h", fixed(c.env));
        EXPECT_EQ(layout.cacheHome, c.cache);
        EXPECT_EQ(layout.dataHome, c.data);
        EXPECT_EQ(layout.dataDirs, c.dataDirs);
    }
    // The Flatpak exports named by the data dirs are not listed twice.
    const HomeLayout layout = HomeLayout::resolve("/h", fixed({{"XDG_DATA_DIRS", "/var/lib/flatpak/exports/share:/usr/share"}}));
    const Folders apps = layout.applicationFolders();
    // The data dir plus "/applications" equals the system Flatpak folder that is added anyway, so
    // the list must merge them into one.
    EXPECT_EQ(std::count(apps.begin(), apps.end(), "/var/lib/flatpak/exports/share/applications"), 1);
}

TEST(HomeLayout, ADemoHomeKeepsEverySystemPlaceInside)
{
    test::ScopedEnv env;
    // Set to an outside folder on purpose: the demo home must win over the XDG variables, as the
    // cacheHome check below shows.
    env.set("XDG_CACHE_HOME", "/elsewhere/cache");
    env.set("ZELVO_CAPTURE", "1");
    env.set("ZELVO_DEMO_HOME", "/tmp/demo");
    const HomeLayout layout = HomeLayout::current();
    EXPECT_EQ(layout.cacheHome, "/tmp/demo/.cache");
    // These lists normally hold absolute system folders such as /usr/share/applications, and one
    // entry outside the demo home would expose the real machine.
    for (const std::string& folder : layout.applicationFolders())
        EXPECT_TRUE(folder.starts_with("/tmp/demo/")) << folder;
    for (const std::string& folder : layout.autostartFolders())
        EXPECT_TRUE(folder.starts_with("/tmp/demo/")) << folder;
    for (const std::string& folder : layout.systemUserUnitFolders())
        EXPECT_TRUE(folder.starts_with("/tmp/demo/")) << folder;
    // System places go under .system within the demo home, which keeps them apart from the user's
    // own folders there.
    for (const std::string& folder : {layout.systemLogs(), layout.systemCrashReports(), layout.flatpakSystem(),
             layout.snapInstallations(), layout.mountTable()})
        EXPECT_TRUE(folder.starts_with("/tmp/demo/.system/")) << folder;
}

TEST(HomeLayout, TheRealLayoutReadsTheProcessEnvironment)
{
    test::ScopedEnv env;
    // Cleared so that a value inherited from the calling shell cannot affect which layout
    // current() returns.
    env.unset("ZELVO_CAPTURE");
    env.set("XDG_CONFIG_HOME", "/cfg");
    auto fake = std::make_shared<test::FakeFolders>();
    fake->homePath = "/home/bo";
    // The fake supplies the home path and must be installed before current() is called.
    platform::Folders::Scoped folders(fake);
    const HomeLayout layout = HomeLayout::current();
    EXPECT_EQ(layout.home, "/home/bo");
    EXPECT_EQ(layout.configHome, "/cfg");
    // An empty root means that system paths are used unprefixed.
    EXPECT_EQ(layout.systemRoot, "");
}

TEST(HomeLayout, JunkPlacesAndTrashFoldersOfEveryVolume)
{
    const HomeLayout layout = HomeLayout::resolve("/home/ada", fixed({{"XDG_DATA_HOME", "/data/ada"}}));
    // The trash follows the moved data home, while the places below stay under the home folder
    // itself.
    EXPECT_EQ(layout.trash(), "/data/ada/Trash");
    EXPECT_EQ(layout.sessionErrors(), "/home/ada/.xsession-errors");
    EXPECT_EQ(layout.mozillaHome(), "/home/ada/.mozilla");
    EXPECT_EQ(layout.flatpakCache("org.mozilla.firefox"), "/home/ada/.var/app/org.mozilla.firefox/cache");
    EXPECT_EQ(layout.flatpakConfig("com.slack.Slack"), "/home/ada/.var/app/com.slack.Slack/config");
    // The Trash specification's two folders at a file system's top, in the order it tries them.
    EXPECT_EQ(HomeLayout::volumeTrashFolders("/media/ada/USB", 1000),
        (Folders{"/media/ada/USB/.Trash/1000", "/media/ada/USB/.Trash-1000"}));
    EXPECT_EQ(HomeLayout::volumeTrashFolders("/media/ada/USB/", 1000), HomeLayout::volumeTrashFolders("/media/ada/USB", 1000));
    // For the root volume the slash must be kept but not doubled: "/.Trash/0", not "//.Trash/0".
    EXPECT_EQ(HomeLayout::volumeTrashFolders("/", 0), (Folders{"/.Trash/0", "/.Trash-0"}));
}

TEST(HomeLayout, TheKeyTellsLayoutsApart)
{
    // Each step changes a single field of a copy, so an unequal key proves that the field takes
    // part in it. List contents count as well as single paths.
    const HomeLayout a = HomeLayout::resolve("/home/ada", fixed({}));
    HomeLayout b = a;
    EXPECT_EQ(a.key(), b.key());
    b.systemRoot = "/tmp/demo/.system";
    EXPECT_NE(a.key(), b.key());
    b = a;
    b.dataDirs.push_back("/opt/share");
    EXPECT_NE(a.key(), b.key());
    EXPECT_NE(a.key(), HomeLayout::resolve("/home/ada", fixed({{"XDG_CACHE_HOME", "/c"}})).key());
}
