/*
 * Checks which paths the junk enumerators list for a home and which they leave out, using real
 * files, folders and links on disk. A test usually fills a Tree, turns it into a HomeLayout with
 * layoutOf and compares the absolute paths that come back, so the fixtures must be in place before
 * the enumerator is called. The layout's system folders lie under ".system" in the same tree,
 * which lets a test make up its own mount table, logs and crash reports. Where a whole vector is
 * compared, order and duplicates count too; where std::count is used, other entries may be
 * present. The cases on file ownership expect different results for root and for an ordinary user,
 * because only root can give a file away.
 */
#include "junk/JunkEnumerators.h"

#include "platform/HomeLayout.h"

#include "FakePreferredLanguages.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

// A temporary folder that stands for a home, with helpers that take paths relative to it. The
// member order matters: root is initialised from dir, so dir has to be declared before it.
struct Tree {
    test::TempDir dir;
    std::string root = dir.path().string();

    // Makes the missing parents as well, and does not mind a folder that is already there, so
    // fixtures may overlap freely.
    std::string folder(const std::string& relative)
    {
        fs::create_directories(dir / relative);
        return root + "/" + relative;
    }
    std::string file(const std::string& relative, const std::string& text = "x")
    {
        fs::create_directories((dir / relative).parent_path());
        test::writeText(dir / relative, text);
        return root + "/" + relative;
    }
    std::string at(const std::string& relative) const { return root + "/" + relative; }
    // Keeps the order of the names given, so an expected list built with it also states the order
    // in which the enumerator must return its paths.
    std::vector<std::string> under(const std::vector<std::string>& names) const
    {
        std::vector<std::string> out;
        for (const auto& name : names)
            out.push_back(root + "/" + name);
        return out;
    }
};

// The result has to be kept in a variable for as long as the made-up languages are needed; a
// discarded temporary would be destroyed at the end of the statement.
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
    // A hex escape takes in as many hex digits as follow it. Here "t" is not one, so \x81 ends
    // where it should; a letter from a to f in that place would need the literal split in two.
    t.file("e\xcc\x81t\xc3\xa9"); // "e" + combining acute, then "té": sorts as "été"
    t.file("f");
    // The order is by bytes of the composed name: "Z" (0x5A), "a" (0x61), "f" (0x66), then "é"
    // (0xC3 0xA9). Sorted as stored, the last name would begin with a plain "e" (0x65) and come
    // before "f". The path returned still has the stored, decomposed bytes, as it must to name the
    // file on disk.
    EXPECT_EQ(JunkEnumerators::listDirectory(t.root), t.under({"Zebra", "apple", "f", "e\xcc\x81t\xc3\xa9"}));
    // With hidden entries asked for, the dot (0x2E) sorts ahead of the letters, so the hidden file
    // comes first.
    EXPECT_EQ(JunkEnumerators::listDirectory(t.root, true).front(), t.root + "/.DS_Store");
    // A folder that cannot be listed gives an empty result, not an exception, whether it is
    // missing or, as in the next check, no folder at all.
    EXPECT_TRUE(JunkEnumerators::listDirectory(t.root + "/missing").empty());
    EXPECT_TRUE(JunkEnumerators::listDirectory(t.root + "/apple").empty()); // a file
}

TEST(JunkEnumerators, UserLanguageCodes)
{
    auto guard = userLanguages({"zh-Hans-CN", "en-GB", "pt_BR"});
    // Codes are lowercased and each prefix that ends at a hyphen is added: "zh-Hans-CN" gives
    // "zh-hans-cn", "zh-hans" and "zh". An underscore does not split, so "pt_BR" gives "pt_br" and
    // no "pt". "base" is in the set although no preferred language yields it.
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
    // The star does not match a name that begins with a dot, as in a shell, so .hidden.log stays
    // out.
    EXPECT_EQ(JunkEnumerators::expandGlob(t.root + "/a/*"), t.under({"a/x.log", "a/y.log"}));
    EXPECT_TRUE(JunkEnumerators::expandGlob(t.root + "/b/*").empty());
    // A pattern without wildcards is a plain path: it comes back if something is there and is
    // dropped if not, as z.log below.
    EXPECT_EQ(JunkEnumerators::expandGlob(t.root + "/a/x.log"), t.under({"a/x.log"}));
    // The link itself counts as present although its target is missing. A check that followed
    // links would lose it.
    EXPECT_EQ(JunkEnumerators::expandGlob(t.root + "/dangling"), t.under({"dangling"}));
    EXPECT_TRUE(JunkEnumerators::expandGlob(t.root + "/a/z.log").empty());
}

namespace {

// A home made in the tree, its system folders inside it too.
HomeLayout layoutOf(const Tree& t) { return HomeLayout::forDemoHome(t.root); }

// Writes the mount table where the demo layout of this tree has its system folders, one line per
// mount in the format of /proc/self/mountinfo. It must run before the trash functions are called,
// since they learn of the volumes from it.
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
    // Hidden entries at the top of the cache folder are not offered, unlike those in the Trash or
    // in the system's log folder, which are.
    t.file(".cache/.hidden-temp");
    t.file(".cache/zelvo/ZelvoRirEdarede/qmlcache/x.qmlc"); // this program's own cache
    t.file(".cache/zelvo-notes/index"); // another application's, whose name begins like it
    t.file(".var/app/com.example.Chat/cache/fontconfig/x");
    t.file(".var/app/com.example.Chat/config/settings.ini");
    // An app without a cache folder adds nothing to the list, and the missing folder is no error.
    t.folder(".var/app/org.example.NoCache/data");
    t.file("snap/example/42/.cache/gstreamer/x");
    t.file("snap/example/common/.cache/mesa_shader_cache/y");
    // Snap's usual link to the revision in use. Following it would list the cache of revision 42 a
    // second time under another path.
    fs::create_symlink("42", t.dir / "snap/example/current");
    // A link among a Snap's revisions is no revision: where it leads is not looked into.
    t.file("elsewhere/.cache/keep/z");
    fs::create_directory_symlink(t.dir / "elsewhere", t.dir / "snap/example/43");
    // Each cache is listed as the entry directly below the cache folder, such as
    // ".cache/thumbnails", and not by the files deeper inside. The home's own come first, then
    // Flatpak's, then Snap's.
    EXPECT_EQ(JunkEnumerators::enumerateAppCaches(layoutOf(t)),
        t.under({".cache/thumbnails", ".cache/zelvo-notes", ".var/app/com.example.Chat/cache/fontconfig",
            "snap/example/42/.cache/gstreamer", "snap/example/common/.cache/mesa_shader_cache"}));
}

TEST(JunkEnumerators, TrashOfTheHomeAndOfEveryVolume)
{
    Tree t;
    const auto uid = std::to_string(::getuid());
    // Everything in the Trash was put there to be deleted, so a hidden name is listed like any
    // other.
    t.file(".local/share/Trash/files/.hidden");
    t.file(".local/share/Trash/files/doc.pdf");
    t.file(".local/share/Trash/info/doc.pdf.trashinfo");
    t.file(".local/share/Trash/info/gone.txt.trashinfo"); // its item is no longer there
    // A link in the Trash that leads nowhere is still there: its description is not junk.
    fs::create_symlink(t.at("nowhere"), t.dir / ".local/share/Trash/files/shortcut");
    t.file(".local/share/Trash/info/shortcut.trashinfo");
    t.file(".local/share/Trash/directorysizes");
    // A volume with this user's own trash folder, one with the shared sticky folder, one whose
    // shared folder is not sticky, and a read-only one.
    t.file("vol one/.Trash-" + uid + "/files/a.iso");
    t.file("vol2/.Trash/" + uid + "/files/b.mkv");
    // The sticky bit is what makes the shared folder acceptable: with it, users cannot rename or
    // remove each other's entries in a folder open to all. vol3 has the same structure without the
    // bit and must be ignored.
    fs::permissions(t.dir / "vol2/.Trash", fs::perms::sticky_bit | fs::perms::all);
    t.file("vol3/.Trash/" + uid + "/files/c.bin");
    t.file("vol4/.Trash-" + uid + "/files/d.bin");
    // One whose trash folder of this user's name is another user's, one where it is a link, and
    // one whose info folder is a link: nothing is read there, or through them.
    t.file("vol5/.Trash-" + uid + "/files/e.bin");
    const bool root = ::getuid() == 0;
    // Only root may give a folder to another user, so chown has to succeed exactly when the test
    // runs as root. For an ordinary user it fails, the folder stays their own, and the checks on
    // vol5 below expect it to be listed.
    ASSERT_EQ(::chown((t.dir / ("vol5/.Trash-" + uid)).c_str(), ::getuid() + 4321, ::getgid()) == 0, root);
    t.file("elsewhere/files/f.bin");
    // A description without its item, which would count as junk in a real Trash. It shows up in
    // the results if the links of vol6 or vol7 are followed.
    t.file("elsewhere/info/g.txt.trashinfo");
    t.folder("vol6");
    fs::create_directory_symlink(t.dir / "elsewhere", t.dir / ("vol6/.Trash-" + uid));
    t.file("vol7/.Trash-" + uid + "/files/h.bin");
    // Only the info folder is a link here, so the volume's Trash is still used and h.bin is still
    // listed; just the descriptions are passed over.
    fs::create_directory_symlink(t.dir / "elsewhere/info", t.dir / ("vol7/.Trash-" + uid + "/info"));
    // The kernel writes a space in a mount point as the octal escape \040, so "vol one" is found
    // only if the parser decodes it. The sixth field holds the mount options: "ro" there is what
    // rules out vol4. The /proc line is a mount that is no disk.
    writeMountTable(t, {
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw",
        "40 28 0:41 / " + t.root + "/vol\\040one rw,relatime - ext4 /dev/sdb1 rw",
        "41 28 0:42 / " + t.root + "/vol2 rw,nosuid - vfat /dev/sdc1 rw",
        "42 28 0:43 / " + t.root + "/vol3 rw - exfat /dev/sdd1 rw",
        "43 28 0:44 / " + t.root + "/vol4 ro,relatime - ext4 /dev/sde1 ro",
        "45 28 0:46 / " + t.root + "/vol5 rw,relatime - ext4 /dev/sdf1 rw",
        "46 28 0:47 / " + t.root + "/vol6 rw,relatime - ext4 /dev/sdg1 rw",
        "47 28 0:48 / " + t.root + "/vol7 rw,relatime - ext4 /dev/sdh1 rw",
        "44 28 0:45 / /proc rw - proc proc rw",
    });
    const HomeLayout layout = layoutOf(t);
    const auto folders = JunkEnumerators::trashFolders(layout);
    // Stops the test before folders[0] is read from a list that is too short. Three are sure for
    // every user: the home's Trash and those of the first two volumes.
    ASSERT_GE(folders.size(), 3u);
    EXPECT_EQ(folders[0], t.root + "/.local/share/Trash");
    // Counting, not comparing the whole list, leaves the order of the volumes open while still
    // catching a folder listed twice.
    EXPECT_EQ(std::count(folders.begin(), folders.end(), t.root + "/vol one/.Trash-" + uid), 1);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), t.root + "/vol2/.Trash/" + uid), 1);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), t.root + "/vol3/.Trash/" + uid), 0);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), t.root + "/vol4/.Trash-" + uid), 0);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), t.root + "/vol5/.Trash-" + uid), root ? 0 : 1);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), t.root + "/vol6/.Trash-" + uid), 0);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), t.root + "/vol7/.Trash-" + uid), 1);

    const auto entries = JunkEnumerators::enumerateTrash(layout);
    for (const std::string& expected : t.under({".local/share/Trash/files/.hidden", ".local/share/Trash/files/doc.pdf",
             ".local/share/Trash/files/shortcut",
             ".local/share/Trash/info/gone.txt.trashinfo", "vol one/.Trash-" + uid + "/files/a.iso",
             "vol2/.Trash/" + uid + "/files/b.mkv", "vol7/.Trash-" + uid + "/files/h.bin"}))
        EXPECT_EQ(std::count(entries.begin(), entries.end(), expected), 1) << expected;
    // These must be absent for different reasons: a description whose item still exists goes with
    // that item, directorysizes is the Trash's own record, and the others lie in folders that were
    // refused or behind links.
    for (const std::string& never : t.under({".local/share/Trash/info/doc.pdf.trashinfo", ".local/share/Trash/directorysizes",
             ".local/share/Trash/info/shortcut.trashinfo",
             "vol3/.Trash/" + uid + "/files/c.bin", "vol4/.Trash-" + uid + "/files/d.bin",
             "vol6/.Trash-" + uid + "/files/f.bin", "vol6/.Trash-" + uid + "/info/g.txt.trashinfo",
             "vol7/.Trash-" + uid + "/info/g.txt.trashinfo"}))
        EXPECT_EQ(std::count(entries.begin(), entries.end(), never), 0) << never;
    EXPECT_EQ(std::count(entries.begin(), entries.end(), t.at("vol5/.Trash-" + uid + "/files/e.bin")), root ? 0 : 1);

    // The description is found by name: files/NAME belongs to info/NAME.trashinfo in the same
    // Trash folder, with the whole name kept, its extension included.
    EXPECT_EQ(JunkEnumerators::trashInfoOf(t.root + "/.local/share/Trash/files/doc.pdf", layout),
        t.root + "/.local/share/Trash/info/doc.pdf.trashinfo");
    EXPECT_EQ(JunkEnumerators::trashInfoOf(t.root + "/vol2/.Trash/" + uid + "/files/b.mkv", layout),
        t.root + "/vol2/.Trash/" + uid + "/info/b.mkv.trashinfo");
    // Only a direct child of "files" has a description. Something inside a trashed folder was not
    // trashed by itself, so it has none.
    EXPECT_EQ(JunkEnumerators::trashInfoOf(t.root + "/.local/share/Trash/files/doc.pdf/inner", layout), std::nullopt);
    // A folder called "files" is not enough: the path has to lie in one of the layout's Trash
    // folders.
    EXPECT_EQ(JunkEnumerators::trashInfoOf(t.root + "/Documents/files/doc.pdf", layout), std::nullopt);
}

TEST(JunkEnumerators, LogsAndCrashReportsStayInTheLayout)
{
    Tree t;
    t.file(".xsession-errors");
    t.file(".xsession-errors.old");
    // Begins like the session's error log but is a startup script of the user's, so the match must
    // not be by prefix alone.
    t.file(".xsessionrc");
    t.file(".local/share/xorg/Xorg.0.log");
    t.file(".local/state/nvim/log");
    t.file(".local/state/lazygit/app.log");
    // State, not a log: a program's folder in .local/state is searched for logs and not offered as
    // a whole.
    t.file(".local/state/less/history");
    t.file(".local/state/zelvo-mac-manager/deletions.log"); // this program's audit log
    t.file(".system/var/log/syslog");
    t.file(".system/var/log/.hidden");
    fs::create_symlink(t.root + "/nowhere", t.dir / ".system/var/log/dangling");
    t.file(".system/var/crash/_usr_bin_mine.crash");
    t.file(".system/var/crash/_usr_bin_theirs.crash");
    // As with vol5 in the Trash test, the change of owner works only for root. An ordinary user
    // keeps both crash reports, and both are then expected.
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
    // Index 8 is the place right after _usr_bin_mine.crash, which is at index 7, so the second
    // report lands where name order puts it. A new entry earlier in the list above means that this
    // number has to change too.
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
    t.folder(".gradle/wrapper/dists/gradle-8.7-bin");
    t.folder(".cargo/git/db/tokio-1a2b");
    t.folder(".cargo/git/checkouts/tokio-1a2b");
    t.folder("go/pkg/mod/cache/download/github.com");
    t.folder("go/pkg/mod/github.com/x/y@v1.0.0"); // read-only by Go's design: its own command removes it
    t.folder(".config/Claude/Cache");
    t.folder(".config/Claude/GPUCache");
    t.folder("Projects/web/build");
    t.folder("Projects/web/dist");
    // Near misses for the build folders: a name that only begins with "build", then a plain file
    // of that name, then a folder one level too deep.
    t.folder("Projects/web/builder");
    t.file("Projects/lib/build");
    t.folder("Projects/web/nested/build");
    t.folder("src/tool/target");
    const HomeLayout layout = layoutOf(t);
    // The result is not free of duplicates: go-build and pip appear both among the tools' caches
    // and at the end. Code that adds up sizes or counts from this list must allow for that. The
    // plain file in .cache is left out.
    EXPECT_EQ(JunkEnumerators::enumerateXdgCache(layout),
        t.under({".npm/_cacache", ".local/share/pnpm/store", ".cache/go-build", ".cache/pip", ".gradle/wrapper/dists",
            ".cargo/git/db", ".cargo/git/checkouts", "go/pkg/mod/cache/download", ".cache/go-build", ".cache/pip"}));
    EXPECT_EQ(JunkEnumerators::enumerateAICaches(layout), t.under({".config/Claude/Cache", ".config/Claude/GPUCache"}));
    EXPECT_EQ(JunkEnumerators::enumerateBuildOutputs(layout), t.under({"Projects/web/build", "Projects/web/dist", "src/tool/target"}));

    // Starting at 100 gives every name three digits, p100 to p180, so name order is number order;
    // with p2 and p10 it would not be. With the three folders from above there are 84 candidates,
    // more than the limit allows.
    for (int i = 0; i < 81; ++i)
        t.folder("Code/p" + std::to_string(100 + i) + "/target");
    const auto outputs = JunkEnumerators::enumerateBuildOutputs(layout);
    EXPECT_EQ(outputs.size(), JunkEnumerators::kBuildOutputLimit);
    // The cut is made at the end of the sorted names: p178 to p180 are dropped, while the 78
    // folders from p100 to p177 stay.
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
    t.folder(".config/SomeBrowser/Crash Reports/completed");
    t.folder(".config/SomeBrowser/Crash Reports/pending");
    t.file(".config/SomeBrowser/Crash Reports/settings.dat");
    t.folder(".config/SomeBrowser/Default/Code Cache");
    t.folder(".config/SomeBrowser/Default/Service Worker/CacheStorage");
    // Sits beside CacheStorage but is not expected in the result: only the cache part of a service
    // worker's data may be offered, not the whole folder.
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
    // This Snap keeps its browser data directly in "common", without a .config folder in between,
    // so that place has to be searched as well.
    t.folder("snap/browser/common/browser/ShaderCache");

    // Comparing the whole list also proves what is absent: Bookmarks, settings.dat, plaintool's
    // Cache and this program's own folder. An app's "logs" folder is listed once the app has been
    // recognised by its other folders.
    EXPECT_EQ(JunkEnumerators::enumerateAppSupportCaches(layoutOf(t)),
        t.under({".config/NewChat/Cache", ".config/NewChat/Code Cache", ".config/NewChat/logs",
            ".config/NewChat/Partitions/work/Cache", ".config/SomeBrowser/GrShaderCache",
            ".config/SomeBrowser/Crashpad/completed", ".config/SomeBrowser/Crash Reports/completed",
            ".config/SomeBrowser/Crash Reports/pending", ".config/SomeBrowser/Default/Code Cache",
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
    // Neither kind of language folder is reported: not the .lproj of an application bundle, nor
    // the shared locale folder of the system.
    EXPECT_TRUE(JunkEnumerators::enumerateLanguageResources(layoutOf(t)).empty());
}

// Steam is found by its library beside its caches wherever its package keeps it, once however
// many links name it; its games, their saves and its settings are never listed.
TEST(JunkEnumerators, SteamCachesByItsInstallation)
{
    Tree t;
    // The same installation is made twice, once as an ordinary package keeps it and once inside
    // the Flatpak app's home, so both places must give the same four caches.
    for (const char* root : {".local/share/Steam", ".var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
        const std::string r = root;
        t.file(r + "/steamapps/appmanifest_570.acf");
        t.file(r + "/steamapps/common/Game/game.bin");
        t.file(r + "/steamapps/shadercache/570/fozpipelinesv6/steam_pipeline_cache.foz");
        t.file(r + "/appcache/httpcache/3a/blob");
        t.file(r + "/config/htmlcache/Cache/Cache_Data/f_000001");
        t.file(r + "/config/config.vdf");
        t.file(r + "/logs/content_log.txt");
        t.file(r + "/userdata/1/570/remote/cfg");
    }
    fs::create_directories(t.dir / ".steam");
    // A relative target is resolved from the folder that holds the link, here .steam, so it leads
    // to the first installation. Its caches are then reachable by two paths.
    fs::create_symlink("../.local/share/Steam", t.dir / ".steam/steam");
    // No library: no Steam.
    t.file(".steam/debian-installation/appcache/x");
    const auto caches = JunkEnumerators::enumerateAppCaches(layoutOf(t));
    // A count of exactly one covers both sides: zero means that an installation was missed, two
    // that the link led to it again.
    for (const char* root : {".local/share/Steam", ".var/app/com.valvesoftware.Steam/.local/share/Steam"})
        for (const char* sub : {"/appcache", "/config/htmlcache", "/logs", "/steamapps/shadercache"})
            EXPECT_EQ(std::count(caches.begin(), caches.end(), t.at(std::string(root) + sub)), 1) << root << sub;
    for (const std::string& path : caches) {
        // Catches caches named through the link as well as the debian-installation folder, which
        // has no steamapps. The real paths do not match, since they hold "Steam" with a capital
        // and no dot.
        EXPECT_EQ(path.find("/.steam/"), std::string::npos) << path;
        EXPECT_EQ(path.find("steamapps/common"), std::string::npos) << path;
        EXPECT_EQ(path.find("userdata"), std::string::npos) << path;
    }
}

// A Wine prefix is a folder with its registry beside its C: drive, wherever Wine, Proton or a
// launcher put it; in it only what Windows treats as temporary or cached is listed, and never
// through a link (a user's folders often lead to the user's own).
TEST(JunkEnumerators, WindowsTemporaryFoldersOfEveryWinePrefix)
{
    Tree t;
    // Makes the least that counts as a prefix, the registry file and the C: drive. The temporary
    // folders are added separately, so each prefix can show a different one.
    const auto prefix = [&](const std::string& at) {
        t.file(at + "/system.reg", "WINE REGISTRY Version 2\n");
        t.folder(at + "/drive_c/windows/system32");
    };
    prefix(".wine");
    t.folder(".wine/drive_c/windows/temp");
    t.folder(".wine/drive_c/users/ada/AppData/Local/Temp");
    t.folder(".wine/drive_c/users/ada/AppData/Local/Microsoft/Windows/INetCache");
    t.folder(".wine/drive_c/users/ada/AppData/Roaming/Game/saves");
    prefix(".wine-office");
    t.folder(".wine-office/drive_c/users/ada/Temp");
    prefix("Games/Heroic/Prefixes/default/Hades");
    t.folder("Games/Heroic/Prefixes/default/Hades/drive_c/users/steamuser/AppData/Local/D3DSCache");
    prefix("Games/battlenet");
    t.folder("Games/battlenet/drive_c/users/ada/AppData/Local/Temp");
    // Marks the depth of the search: this prefix lies five levels below Games and is not found,
    // while Hades above, at four levels, is.
    prefix("Games/a/b/c/d/too-deep");
    t.folder("Games/a/b/c/d/too-deep/drive_c/windows/temp");
    prefix(".local/share/Steam/steamapps/compatdata/1091500/pfx");
    t.folder(".local/share/Steam/steamapps/compatdata/1091500/pfx/drive_c/users/steamuser/AppData/Local/Temp");
    // Without its registry a folder is no prefix; a user folder that is a link is not entered.
    t.folder("Games/notaprefix/drive_c/windows/temp");
    t.folder("elsewhere/AppData/Local/Temp");
    fs::create_symlink(t.at("elsewhere"), t.dir / "Games/battlenet/drive_c/users/linked");
    // The user folder itself is real, so its own Temp is still listed; only the way through
    // AppData is closed. The link can be made because the folder for Temp above already created
    // its parent.
    fs::create_symlink(t.at("elsewhere/AppData"), t.dir / ".wine-office/drive_c/users/ada/AppData");

    const auto caches = JunkEnumerators::enumerateAppCaches(layoutOf(t));
    for (const std::string& expected : t.under({".wine/drive_c/windows/temp", ".wine/drive_c/users/ada/AppData/Local/Temp",
             ".wine/drive_c/users/ada/AppData/Local/Microsoft/Windows/INetCache", ".wine-office/drive_c/users/ada/Temp",
             "Games/Heroic/Prefixes/default/Hades/drive_c/users/steamuser/AppData/Local/D3DSCache",
             "Games/battlenet/drive_c/users/ada/AppData/Local/Temp",
             ".local/share/Steam/steamapps/compatdata/1091500/pfx/drive_c/users/steamuser/AppData/Local/Temp"}))
        EXPECT_EQ(std::count(caches.begin(), caches.end(), expected), 1) << expected;
    // The checks above do not notice extra entries, so every path is also searched for parts that
    // must not occur.
    for (const std::string& path : caches) {
        EXPECT_EQ(path.find("too-deep"), std::string::npos) << path;
        EXPECT_EQ(path.find("notaprefix"), std::string::npos) << path;
        EXPECT_EQ(path.find("linked"), std::string::npos) << path;
        EXPECT_EQ(path.find("saves"), std::string::npos) << path;
        EXPECT_FALSE(path.starts_with(t.at(".wine-office/drive_c/users/ada/AppData"))) << path;
    }
}

// A sandboxed app's own data and settings folders: its cache folders by their names, and what its
// temporary folders hold; the graphics driver's caches beside its settings.
TEST(JunkEnumerators, CacheAndTemporaryFoldersOfSandboxedAppsAndTheGraphicsDriver)
{
    Tree t;
    t.file(".var/app/com.usebottles.bottles/data/bottles/temp/dxvk-2.3.tar.gz");
    // What a temporary folder holds is listed entry by entry, hidden names included, while the
    // folder itself stays for the app to use. A cache folder is listed as a whole.
    t.file(".var/app/com.usebottles.bottles/data/bottles/temp/.partial");
    t.file(".var/app/com.usebottles.bottles/data/bottles/bottles/Office/bottle.yml");
    t.file(".var/app/com.example.Music/config/Example Music/images-cache/a.jpg");
    t.file(".var/app/com.example.Music/config/Example Music/config.json");
    t.file(".var/app/com.heroicgameslauncher.hgl/config/heroic/store_cache/gog.json");
    t.file(".var/app/com.example.Deep/data/a/b/c/d/cache/x"); // five levels down: not looked at
    // "cache" must be a word of its own in the name, as in "images-cache" or "store_cache";
    // "cachet" only begins with it. The next line covers a plain file with the right name.
    t.file(".var/app/com.example.Named/data/cachet/x");
    t.file(".var/app/com.example.Named/data/notes/cache", "a file named cache");
    // The cache folder is four levels below .local/share, just within the depth that the
    // five-level case above exceeds.
    t.file("snap/telegram-desktop/6120/.local/share/TelegramDesktop/tdata/user_data/cache/0/x");
    t.file("snap/telegram-desktop/6120/.local/share/TelegramDesktop/tdata/key_datas");
    t.file("snap/qtapp/common/.config/QtApp/tmp/upload.part");
    // A temporary folder that is a link is not looked into: it may lead to the user's own files.
    t.file("Documents/report.odt");
    fs::create_directory_symlink(t.dir / "Documents", t.dir / ".var/app/com.example.Music/config/Example Music/tmp");
    fs::create_symlink("6120", t.dir / "snap/telegram-desktop/current");
    t.file(".nv/ComputeCache/a/1");
    t.file(".nv/GLCache/b/2");
    t.file(".nv/nvidia-application-profiles-rc");
    t.folder(".nv/profiles");

    const auto caches = JunkEnumerators::enumerateAppCaches(layoutOf(t));
    const std::vector<std::string> expected = t.under({".var/app/com.example.Music/config/Example Music/images-cache",
        ".var/app/com.heroicgameslauncher.hgl/config/heroic/store_cache",
        ".var/app/com.usebottles.bottles/data/bottles/temp/.partial",
        ".var/app/com.usebottles.bottles/data/bottles/temp/dxvk-2.3.tar.gz",
        "snap/qtapp/common/.config/QtApp/tmp/upload.part",
        "snap/telegram-desktop/6120/.local/share/TelegramDesktop/tdata/user_data/cache", ".nv/ComputeCache",
        ".nv/GLCache"});
    // Equality of the whole list proves the exclusions too: settings, bottles, the linked tmp
    // folder, a second listing through "current", and what lies in .nv beside its two cache
    // folders.
    EXPECT_EQ(caches, expected);
}

TEST(JunkEnumerators, DisplayManagerAndApplicationDataLogs)
{
    Tree t;
    t.file(".local/share/sddm/wayland-session.log");
    t.file(".local/share/sddm/xorg-session.log.old");
    // The sddm folder is not offered as a whole: its logs are listed file by file, a rotated
    // ".log.old" included, and its state stays.
    t.file(".local/share/sddm/state.conf");
    t.file(".local/share/zed/logs/Zed.log");
    t.file(".local/share/zed/db/0-stable/db.sqlite");
    t.file(".local/share/JetBrains/Toolbox/logs/toolbox.log");
    t.file(".local/share/JetBrains/Toolbox/apps/idea/bin/idea.sh");
    t.file(".local/share/app/log/x"); // only "logs" folders say so in the data folder
    // A name that ends in ".log" is not enough in the data folder, where programs also keep data
    // under such names.
    t.file(".local/share/gvfs-metadata/home-1a2b.log");
    const auto logs = JunkEnumerators::enumerateLogs(layoutOf(t));
    // The logs folders are found one level down (zed) and two levels down (JetBrains/Toolbox), and
    // each is listed as a folder. "JetBrains" precedes "zed" because capitals sort before small
    // letters.
    EXPECT_EQ(logs, t.under({".local/share/sddm/wayland-session.log", ".local/share/sddm/xorg-session.log.old",
                        ".local/share/JetBrains/Toolbox/logs", ".local/share/zed/logs"}));
}
