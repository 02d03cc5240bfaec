#include "JunkEnumerators.h"

#include "HomeLayout.h"

#include "FakePreferredLanguages.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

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

namespace {

// A home made in the tree, its system folders inside it too.
HomeLayout layoutOf(const Tree& t) { return HomeLayout::forDemoHome(t.root); }

void writeMountTable(Tree& t, const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    fs::create_directories(t.dir / ".system/proc/self");
    test::writeText(t.dir / ".system/proc/self/mountinfo", text);
}

} // namespace

TEST(JunkEnumerators, CachesOfTheHomeAndOfFlatpakAndSnapApps)
{
    Tree t;
    t.file(".cache/thumbnails/normal/a.png");
    t.file(".cache/.hidden-temp");
    t.file(".cache/zelvo/ZelvoRirEdarede/qmlcache/x.qmlc"); // this program's own cache
    t.file(".var/app/com.example.Chat/cache/fontconfig/x");
    t.file(".var/app/com.example.Chat/config/settings.ini");
    t.folder(".var/app/org.example.NoCache/data");
    t.file("snap/example/42/.cache/gstreamer/x");
    t.file("snap/example/common/.cache/mesa_shader_cache/y");
    fs::create_symlink("42", t.dir / "snap/example/current");
    EXPECT_EQ(JunkEnumerators::enumerateAppCaches(layoutOf(t)),
        t.under({".cache/thumbnails", ".var/app/com.example.Chat/cache/fontconfig", "snap/example/42/.cache/gstreamer",
            "snap/example/common/.cache/mesa_shader_cache"}));
}

TEST(JunkEnumerators, TrashOfTheHomeAndOfEveryVolume)
{
    Tree t;
    const auto uid = std::to_string(::getuid());
    t.file(".local/share/Trash/files/.hidden");
    t.file(".local/share/Trash/files/doc.pdf");
    t.file(".local/share/Trash/info/doc.pdf.trashinfo");
    t.file(".local/share/Trash/info/gone.txt.trashinfo"); // its item is no longer there
    t.file(".local/share/Trash/directorysizes");
    // A volume with this user's own trash folder, one with the shared sticky folder, one whose
    // shared folder is not sticky, and a read-only one.
    t.file("vol one/.Trash-" + uid + "/files/a.iso");
    t.file("vol2/.Trash/" + uid + "/files/b.mkv");
    fs::permissions(t.dir / "vol2/.Trash", fs::perms::sticky_bit | fs::perms::all);
    t.file("vol3/.Trash/" + uid + "/files/c.bin");
    t.file("vol4/.Trash-" + uid + "/files/d.bin");
    writeMountTable(t, {
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw",
        "40 28 0:41 / " + t.root + "/vol\\040one rw,relatime - ext4 /dev/sdb1 rw",
        "41 28 0:42 / " + t.root + "/vol2 rw,nosuid - vfat /dev/sdc1 rw",
        "42 28 0:43 / " + t.root + "/vol3 rw - exfat /dev/sdd1 rw",
        "43 28 0:44 / " + t.root + "/vol4 ro,relatime - ext4 /dev/sde1 ro",
        "44 28 0:45 / /proc rw - proc proc rw",
    });
    const HomeLayout layout = layoutOf(t);
    const auto folders = JunkEnumerators::trashFolders(layout);
    ASSERT_GE(folders.size(), 3u);
    EXPECT_EQ(folders[0], t.root + "/.local/share/Trash");
    EXPECT_EQ(std::count(folders.begin(), folders.end(), t.root + "/vol one/.Trash-" + uid), 1);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), t.root + "/vol2/.Trash/" + uid), 1);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), t.root + "/vol3/.Trash/" + uid), 0);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), t.root + "/vol4/.Trash-" + uid), 0);

    const auto entries = JunkEnumerators::enumerateTrash(layout);
    for (const std::string& expected : t.under({".local/share/Trash/files/.hidden", ".local/share/Trash/files/doc.pdf",
             ".local/share/Trash/info/gone.txt.trashinfo", "vol one/.Trash-" + uid + "/files/a.iso",
             "vol2/.Trash/" + uid + "/files/b.mkv"}))
        EXPECT_EQ(std::count(entries.begin(), entries.end(), expected), 1) << expected;
    for (const std::string& never : t.under({".local/share/Trash/info/doc.pdf.trashinfo", ".local/share/Trash/directorysizes",
             "vol3/.Trash/" + uid + "/files/c.bin", "vol4/.Trash-" + uid + "/files/d.bin"}))
        EXPECT_EQ(std::count(entries.begin(), entries.end(), never), 0) << never;

    EXPECT_EQ(JunkEnumerators::trashInfoOf(t.root + "/.local/share/Trash/files/doc.pdf", layout),
        t.root + "/.local/share/Trash/info/doc.pdf.trashinfo");
    EXPECT_EQ(JunkEnumerators::trashInfoOf(t.root + "/vol2/.Trash/" + uid + "/files/b.mkv", layout),
        t.root + "/vol2/.Trash/" + uid + "/info/b.mkv.trashinfo");
    EXPECT_EQ(JunkEnumerators::trashInfoOf(t.root + "/.local/share/Trash/files/doc.pdf/inner", layout), std::nullopt);
    EXPECT_EQ(JunkEnumerators::trashInfoOf(t.root + "/Documents/files/doc.pdf", layout), std::nullopt);
}

TEST(JunkEnumerators, LogsAndCrashReportsStayInTheLayout)
{
    Tree t;
    t.file(".xsession-errors");
    t.file(".xsession-errors.old");
    t.file(".xsessionrc");
    t.file(".local/share/xorg/Xorg.0.log");
    t.file(".local/state/nvim/log");
    t.file(".local/state/lazygit/app.log");
    t.file(".local/state/less/history");
    t.file(".local/state/zelvo-mac-manager/deletions.log"); // this program's audit log
    t.file(".system/var/log/syslog");
    t.file(".system/var/log/.hidden");
    fs::create_symlink(t.root + "/nowhere", t.dir / ".system/var/log/dangling");
    t.file(".system/var/crash/_usr_bin_mine.crash");
    t.file(".system/var/crash/_usr_bin_theirs.crash");
    ASSERT_EQ(::chown((t.dir / ".system/var/crash/_usr_bin_theirs.crash").c_str(), ::getuid() + 4321, ::getgid()) == 0,
        ::getuid() == 0);
    t.file(".mozilla/firefox/Crash Reports/pending/a.dmp");
    t.file(".mozilla/firefox/Crash Reports/InstallTime20240101");
    t.file(".mozilla/firefox/abc.default-release/minidumps/b.dmp");
    t.file(".var/app/org.mozilla.firefox/.mozilla/firefox/Crash Reports/submitted/c.txt");

    const auto logs = JunkEnumerators::enumerateLogs(layoutOf(t));
    std::vector<std::string> expected = t.under({".xsession-errors", ".xsession-errors.old", ".local/share/xorg/Xorg.0.log",
        ".local/state/lazygit/app.log", ".local/state/nvim/log", ".system/var/log/.hidden", ".system/var/log/syslog",
        ".system/var/crash/_usr_bin_mine.crash", ".mozilla/firefox/Crash Reports/pending",
        ".mozilla/firefox/abc.default-release/minidumps",
        ".var/app/org.mozilla.firefox/.mozilla/firefox/Crash Reports/submitted"});
    if (::getuid() != 0)
        expected.insert(expected.begin() + 8, t.root + "/.system/var/crash/_usr_bin_theirs.crash");
    EXPECT_EQ(logs, expected);
}

TEST(JunkEnumerators, ToolCachesAndBuildOutputs)
{
    Tree t;
    t.folder(".cache/go-build");
    t.folder(".cache/pip");
    t.file(".cache/not-a-folder");
    t.folder(".npm/_cacache");
    t.folder(".local/share/pnpm/store");
    t.folder(".config/Claude/Cache");
    t.folder(".config/Claude/GPUCache");
    t.folder("Projects/web/build");
    t.folder("Projects/web/dist");
    t.folder("Projects/web/builder");
    t.file("Projects/lib/build");
    t.folder("Projects/web/nested/build");
    t.folder("src/tool/target");
    const HomeLayout layout = layoutOf(t);
    EXPECT_EQ(JunkEnumerators::enumerateXdgCache(layout),
        t.under({".npm/_cacache", ".local/share/pnpm/store", ".cache/go-build", ".cache/pip", ".cache/go-build", ".cache/pip"}));
    EXPECT_EQ(JunkEnumerators::enumerateAICaches(layout), t.under({".config/Claude/Cache", ".config/Claude/GPUCache"}));
    EXPECT_EQ(JunkEnumerators::enumerateBuildOutputs(layout), t.under({"Projects/web/build", "Projects/web/dist", "src/tool/target"}));

    for (int i = 0; i < 81; ++i)
        t.folder("Code/p" + std::to_string(100 + i) + "/target");
    const auto outputs = JunkEnumerators::enumerateBuildOutputs(layout);
    EXPECT_EQ(outputs.size(), JunkEnumerators::kBuildOutputLimit);
    EXPECT_EQ(outputs.back(), t.root + "/Code/p177/target");
}

// Chromium-family browsers and Electron apps are found by the folders they hold, whatever their name.
TEST(JunkEnumerators, ChromiumAndElectronAppsByTheirFolders)
{
    Tree t;
    // A browser: its "Local State", app-level caches and two profiles.
    t.file(".config/SomeBrowser/Local State");
    t.folder(".config/SomeBrowser/GrShaderCache");
    t.folder(".config/SomeBrowser/Crashpad/completed");
    t.folder(".config/SomeBrowser/Default/Code Cache");
    t.folder(".config/SomeBrowser/Default/Service Worker/CacheStorage");
    t.folder(".config/SomeBrowser/Default/Service Worker/Database");
    t.folder(".config/SomeBrowser/Profile 3/GPUCache");
    t.file(".config/SomeBrowser/Default/Bookmarks");
    // An Electron app nobody listed, recognised by its "Code Cache".
    t.folder(".config/NewChat/Cache");
    t.folder(".config/NewChat/Code Cache");
    t.folder(".config/NewChat/logs");
    t.folder(".config/NewChat/Partitions/work/Cache");
    // A vendor folder with the user-data folder one level down.
    t.folder(".config/Vendor/Product/GPUCache");
    // A tool with a folder named Cache is no Chromium app.
    t.folder(".config/plaintool/Cache");
    // This program's own settings are never looked into.
    t.folder(".config/zelvo-mac-manager/GPUCache");
    // The same inside a Flatpak app's and a Snap's home.
    t.folder(".var/app/com.example.Chat/config/ExampleChat/DawnCache");
    t.folder("snap/chatapp/7/.config/ChatApp/Code Cache");
    t.folder("snap/browser/common/browser/ShaderCache");

    EXPECT_EQ(JunkEnumerators::enumerateAppSupportCaches(layoutOf(t)),
        t.under({".config/NewChat/Cache", ".config/NewChat/Code Cache", ".config/NewChat/logs",
            ".config/NewChat/Partitions/work/Cache", ".config/SomeBrowser/GrShaderCache",
            ".config/SomeBrowser/Crashpad/completed", ".config/SomeBrowser/Default/Code Cache",
            ".config/SomeBrowser/Default/Service Worker/CacheStorage", ".config/SomeBrowser/Profile 3/GPUCache",
            ".config/Vendor/Product/GPUCache", ".var/app/com.example.Chat/config/ExampleChat/DawnCache",
            "snap/browser/common/browser/ShaderCache", "snap/chatapp/7/.config/ChatApp/Code Cache"}));
}

// Language files come with each package into shared folders here: nothing to detect per application.
TEST(JunkEnumerators, LanguageResourcesAreNotDetected)
{
    Tree t;
    t.folder("Applications/A.app/Contents/Resources/fr.lproj");
    t.folder(".system/usr/share/locale/fr/LC_MESSAGES");
    EXPECT_TRUE(JunkEnumerators::enumerateLanguageResources(layoutOf(t)).empty());
}
