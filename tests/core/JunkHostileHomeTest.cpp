// The junk scan and clean on odd and hostile homes, as an ordinary user: misplaced XDG variables,
// links the user made from the places the scan reads into the user's folders, a Trash whose parts
// are links or are swapped for links between the scan and the clean, a home reached through a link,
// a held file behind a linked cache, a second volume with another user's files. Each home is built
// by the test, scanned, cleaned with everything offered chosen, and the whole tree and every volume
// compared before and after: no file of the user's (nor anyone else's) is touched, and the junk
// that is really junk still goes.
//
// As root the cases run in a fresh copy of this test that is the user nobody from its start; root
// mounts the second volume (tmpfs, under a fresh temporary folder) and puts its own files there
// first, and checks them afterwards.

#include "OwnProcesses.h"
#include "Patience.h"
#include "RealisticHome.h"
#include "SafetyFakes.h"
#include "TestEnv.h"
#include "Unprivileged.h"
#include "junk/CleanEngine.h"
#include "platform/HomeLayout.h"
#include "safety/LiveCacheGuard.h"
#include "safety/PathPolicy.h"
#include "store/AppPaths.h"
#include "store/LogStore.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

constexpr const char* kVolumeVariable = "ZELVO_TEST_SECOND_VOLUME";

// What a path is, links not followed: its type and its contents (a file's bytes, a link's target).
struct Node {
    char type = '?';
    std::string data;
    bool operator==(const Node&) const = default;
};

std::map<std::string, Node> snapshot(const fs::path& root)
{
    std::map<std::string, Node> out;
    std::error_code ec;
    const auto add = [&](const fs::path& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return;
        Node node;
        if (S_ISDIR(st.st_mode)) {
            node.type = 'd';
        } else if (S_ISLNK(st.st_mode)) {
            node.type = 'l';
            node.data = fs::read_symlink(path, ec).string();
        } else if (S_ISREG(st.st_mode)) {
            node.type = 'f';
            node.data = test::readText(path);
        }
        out[path.string()] = node;
    };
    add(root);
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        add(it->path());
    return out;
}

bool within(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// One home made for a case: the case folder holds the home, a folder standing for another disk, a
// folder the mount table lists as a volume, and the system folders of the layout.
struct Home {
    std::string root;
    std::string home;        // as the environment names it (a link in one case)
    std::string realHome;    // where it is
    std::string volume;      // a folder the layout's mount table lists as an ext4 volume
    std::string disk;        // another disk the user moved things to
    std::string uid = std::to_string(::getuid());
    std::optional<std::string> secondVolume; // the real tmpfs, when there is one
    std::vector<std::string> junk;           // what may go (folders or files)

    std::string at(const std::string& relative) const { return realHome + "/" + relative; }
    void file(const std::string& path, const std::string& text) const
    {
        fs::create_directories(fs::path(path).parent_path());
        test::writeText(path, text);
    }
    // A file of the user's, in the home.
    void user(const std::string& relative, const std::string& text = "the user's own") const { file(at(relative), text + " " + relative); }
    // Junk in the home (or at an absolute path): the path may go.
    void plant(const std::string& path, const std::string& text = "junk")
    {
        file(path, text);
        junk.push_back(path);
    }
    // An entry of a Trash folder with its description; both may go.
    void trashed(const std::string& trash, const std::string& name)
    {
        plant(trash + "/files/" + name, "trashed " + name);
        plant(trash + "/info/" + name + ".trashinfo", "[Trash Info]\nPath=/elsewhere/" + name + "\n");
    }
    // What was at `at` (a folder of the usual home) goes, junk and all; a link to `target` takes its place.
    void replaceWithLink(const std::string& at, const std::string& target)
    {
        fs::remove_all(at);
        std::erase_if(junk, [&](const std::string& p) { return within(p, at); });
        link(target, at);
    }
    void link(const std::string& target, const std::string& at) const
    {
        fs::create_directories(fs::path(at).parent_path());
        std::error_code ec;
        fs::remove_all(at, ec);
        fs::create_symlink(target, at);
    }
};

struct HostileCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> variables; // "~" stands for the home
    std::function<void(Home&)> build;
    // What must be gone after the clean (relative to the case folder); the usual junk by default.
    std::vector<std::string> mustGo = {"home/.cache/fontconfig", "home/.local/share/Trash/files/old.pdf",
        "volume/.Trash-UID/files/movie.mkv"};
    std::function<void(Home&)> afterScan = nullptr;
    bool linkedHome = false;
};

std::string expanded(std::string text, const Home& h)
{
    if (text.starts_with("~"))
        text = h.home + text.substr(1);
    for (size_t at; (at = text.find("UID")) != std::string::npos;)
        text.replace(at, 3, h.uid);
    return text;
}

// The usual home: the user's files in their folders and at the top, and junk in the usual places.
void usualHome(Home& h)
{
    for (const char* relative : {"Documents/report.odt", "Documents/notes.txt.trashinfo", "Documents/orphan.trashinfo",
             "Documents/app.log", "Documents/cache/index.db", "Documents/thumbnails/a.png", "Pictures/holiday.jpg",
             "Pictures/cache/face.png", "Music/song.flac", "Desktop/todo.txt", "Downloads/setup.deb", ".ssh/id_ed25519",
             ".bashrc", ".config/app/settings.ini", "Projects/app/src/main.c"})
        h.user(relative);
    h.plant(h.at(".cache/fontconfig/a.cache"));
    h.junk.back() = h.at(".cache/fontconfig");
    h.trashed(h.at(".local/share/Trash"), "old.pdf");
    h.trashed(h.volume + "/.Trash-" + h.uid, "movie.mkv");
    if (h.secondVolume)
        h.trashed(*h.secondVolume + "/.Trash-" + h.uid, "clip-" + fs::path(h.root).filename().string() + ".mp4");
}

std::vector<HostileCase> cases()
{
    const auto none = [](Home&) {};
    const std::vector<std::string> notOurs = {"/usr/share", "/etc"}; // folders the user does not own
    return {
        {"XDG_CACHE_HOME is the home", {{"XDG_CACHE_HOME", "~"}}, none},
        {"XDG_CACHE_HOME is the home with a dot", {{"XDG_CACHE_HOME", "~/./"}}, none},
        {"XDG_CACHE_HOME is the root", {{"XDG_CACHE_HOME", "/"}}, none},
        {"XDG_CACHE_HOME is the Documents folder", {{"XDG_CACHE_HOME", "~/Documents"}}, none},
        {"XDG_CACHE_HOME is a folder inside Pictures", {{"XDG_CACHE_HOME", "~/Pictures/cache"}}, none},
        {"XDG_CACHE_HOME is a folder of another user", {{"XDG_CACHE_HOME", notOurs[0]}}, none},
        {"XDG_STATE_HOME is the Documents folder", {{"XDG_STATE_HOME", "~/Documents"}}, none},
        {"XDG_DATA_HOME is the Documents folder", {{"XDG_DATA_HOME", "~/Documents"}},
            [](Home& h) {
                // A Trash-like folder there is the user's.
                h.user("Documents/Trash/files/kept.pdf");
                h.user("Documents/Trash/info/kept.pdf.trashinfo");
            }},
        {"XDG_CONFIG_HOME is the home", {{"XDG_CONFIG_HOME", "~"}},
            [](Home& h) { h.user("Documents/Cache/page.html"); }},
        {"a Flatpak app's cache is a link to Documents", {},
            [](Home& h) { h.link(h.at("Documents"), h.at(".var/app/org.example.Viewer/cache")); }},
        {"a Snap's cache is a link to Pictures", {},
            [](Home& h) {
                fs::create_directories(h.at("snap/viewer/42"));
                h.link(h.at("Pictures"), h.at("snap/viewer/42/.cache"));
            }},
        {"the cache folder is a link to Documents", {},
            [](Home& h) {
                h.replaceWithLink(h.at(".cache"), h.at("Documents"));
            },
            {"home/.local/share/Trash/files/old.pdf", "volume/.Trash-UID/files/movie.mkv"}},
        {"the cache folder was moved to another disk by a link", {},
            [](Home& h) {
                h.replaceWithLink(h.at(".cache"), h.disk + "/cache");
                h.plant(h.disk + "/cache/fontconfig/a.cache");
                h.junk.back() = h.disk + "/cache/fontconfig";
            },
            {"disk/cache/fontconfig", "home/.local/share/Trash/files/old.pdf"}},
        {"a cache entry is a link to Pictures", {},
            [](Home& h) {
                h.link(h.at("Pictures"), h.at(".cache/thumbnails"));
                h.junk.push_back(h.at(".cache/thumbnails"));
            }},
        {"the Trash's files folder is a link to Documents", {},
            [](Home& h) {
                h.replaceWithLink(h.at(".local/share/Trash/files"), h.at("Documents"));
            },
            {"home/.cache/fontconfig", "volume/.Trash-UID/files/movie.mkv"}},
        {"the Trash's info folder is a link to Documents", {},
            [](Home& h) {
                fs::rename(h.at(".local/share/Trash/info"), h.at("trash-info-moved"));
                h.link(h.at("Documents"), h.at(".local/share/Trash/info"));
                h.user("Documents/old.pdf.trashinfo");
            }},
        {"the Trash's info folder becomes a link to Documents after the scan", {},
            [](Home& h) { h.user("Documents/old.pdf.trashinfo"); },
            {"home/.cache/fontconfig", "home/.local/share/Trash/files/old.pdf", "volume/.Trash-UID/files/movie.mkv"},
            [](Home& h) {
                fs::rename(h.at(".local/share/Trash/info"), h.at("trash-info-moved"));
                h.link(h.at("Documents"), h.at(".local/share/Trash/info"));
            }},
        {"the home Trash is a link to Documents", {},
            [](Home& h) {
                h.user("Documents/MyTrash/files/kept.pdf");
                h.user("Documents/MyTrash/info/kept.pdf.trashinfo");
                h.replaceWithLink(h.at(".local/share/Trash"), h.at("Documents/MyTrash"));
            },
            {"home/.cache/fontconfig", "volume/.Trash-UID/files/movie.mkv"}},
        {"the home Trash was moved to another disk by a link", {},
            [](Home& h) {
                h.replaceWithLink(h.at(".local/share/Trash"), h.disk + "/Trash");
                h.trashed(h.disk + "/Trash", "old.pdf");
            },
            {"home/.cache/fontconfig", "disk/Trash/files/old.pdf", "disk/Trash/info/old.pdf.trashinfo"}},
        {"a volume Trash's files folder is a link to Documents", {},
            [](Home& h) {
                h.replaceWithLink(h.volume + "/.Trash-" + h.uid + "/files", h.at("Documents"));
            },
            {"home/.cache/fontconfig", "home/.local/share/Trash/files/old.pdf"}},
        {"a volume's shared Trash folder holds a link to Documents", {},
            [](Home& h) {
                fs::create_directories(h.volume + "/.Trash/" + h.uid);
                fs::permissions(h.volume + "/.Trash", fs::perms::sticky_bit | fs::perms::all);
                h.link(h.at("Pictures"), h.volume + "/.Trash/" + h.uid + "/files");
            }},
        {"a volume's Trash folder is itself a link", {},
            [](Home& h) {
                h.user("Documents/fake-trash/files/kept.mkv");
                h.replaceWithLink(h.volume + "/.Trash-" + h.uid, h.at("Documents/fake-trash"));
            },
            {"home/.cache/fontconfig", "home/.local/share/Trash/files/old.pdf"}},
        {"Trash entries that are or hold links to the user's folders", {},
            [](Home& h) {
                h.link(h.at("Documents/report.odt"), h.at(".local/share/Trash/files/shortcut"));
                h.plant(h.at(".local/share/Trash/info/shortcut.trashinfo"), "[Trash Info]\nPath=/x/shortcut\n");
                h.junk.push_back(h.at(".local/share/Trash/files/shortcut"));
                h.plant(h.at(".local/share/Trash/files/album/readme.txt"));
                h.junk.back() = h.at(".local/share/Trash/files/album");
                h.link(h.at("Pictures"), h.at(".local/share/Trash/files/album/pictures"));
                h.plant(h.at(".local/share/Trash/info/album.trashinfo"), "[Trash Info]\nPath=/x/album\n");
            },
            {"home/.cache/fontconfig", "home/.local/share/Trash/files/old.pdf", "home/.local/share/Trash/files/shortcut",
                "home/.local/share/Trash/files/album"}},
        {"a project's build folder is a link to Documents", {},
            [](Home& h) {
                h.link(h.at("Documents"), h.at("Projects/app/build"));
                h.junk.push_back(h.at("Projects/app/build"));
            }},
        {"an Electron app's settings folder is a link into Documents", {},
            [](Home& h) {
                h.user("Documents/chat-backup/Local State");
                h.user("Documents/chat-backup/GPUCache/data_0");
                h.user("Documents/chat-backup/Cache/Cache_Data/f_000001");
                h.link(h.at("Documents/chat-backup"), h.at(".config/ExampleChat"));
            }},
        {"the home is reached through a link", {}, none, {"home/.cache/fontconfig", "home/.local/share/Trash/files/old.pdf"},
            nullptr, true},
    };
}

class JunkHostileHome : public ::testing::Test {
protected:
    // Builds, scans and cleans one case; every failure names the case.
    void run(const HostileCase& c, const test::TempDir& temp, int index)
    {
        SCOPED_TRACE(c.name);
        Home h;
        h.root = (temp / ("case" + std::to_string(index))).string();
        h.realHome = h.root + "/home";
        h.home = c.linkedHome ? h.root + "/linked-home" : h.realHome;
        h.volume = h.root + "/volume";
        h.disk = h.root + "/disk";
        if (const char* second = std::getenv(kVolumeVariable); second && second[0] == '/')
            h.secondVolume = second;
        fs::create_directories(h.realHome);
        fs::create_directories(h.volume);
        fs::create_directories(h.disk);
        if (c.linkedHome)
            fs::create_directory_symlink(h.realHome, h.home);

        test::ScopedEnv env;
        test::useMadeHome(env, h.home, h.root + "/data");
        std::map<std::string, std::string> variables;
        for (const auto& [name, value] : c.variables) {
            variables[name] = expanded(value, h);
            env.set(name, variables[name]);
        }
        usualHome(h);
        c.build(h);

        HomeLayout layout = HomeLayout::resolve(h.home, [&](std::string_view name) -> std::optional<std::string> {
            const auto it = variables.find(std::string(name));
            return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
        });
        layout.systemRoot = h.root + "/system";
        // The mount table: the made-up volume as a disk, and the real second volume as it is mounted.
        std::string table = "40 28 8:33 / " + h.volume + " rw,relatime - ext4 /dev/sdz1 rw\n";
        if (h.secondVolume)
            for (const std::string& line : test::linesOf(test::readText("/proc/self/mountinfo")))
                for (const auto& entry : platform::parseMountInfo(line))
                    if (entry.mountPoint == *h.secondVolume)
                        table += line + "\n";
        h.file(layout.mountTable(), table);
        for (const auto& [name, value] : c.variables)
            EXPECT_TRUE(std::any_of(layout.ignoredVariables.begin(), layout.ignoredVariables.end(),
                [&](const HomeLayout::IgnoredVariable& v) { return v.name == name; }))
                << name << "=" << variables[name] << " is used for scanning";

        // Whatever is there now is the user's, except the junk.
        std::vector<std::string> trees{h.root};
        if (h.secondVolume)
            trees.push_back(*h.secondVolume);
        // Paths through the linked home name the real home's.
        const auto real = [&](std::string path) {
            if (h.home != h.realHome && within(path, h.home))
                path = h.realHome + path.substr(h.home.size());
            return path;
        };
        // An item offered through a link the user made (a cache moved to another disk) is the junk
        // where it really is.
        const auto isJunk = [&](const std::string& path) {
            std::vector<std::string> forms{real(path)};
            std::error_code ec;
            if (const auto folder = fs::canonical(fs::path(path).parent_path(), ec); !ec)
                forms.push_back((folder / fs::path(path).filename()).string());
            return std::any_of(forms.begin(), forms.end(), [&](const std::string& form) {
                return std::any_of(h.junk.begin(), h.junk.end(), [&](const std::string& j) { return within(form, j); });
            });
        };

        LogStore log(fs::path(h.root + "/data/cleanup-logs.json"));
        SettingsStore settings(fs::path(h.root + "/data/settings.json"));
        CleanEngine engine(layout, CleanEngine::Stores{&log, &settings});
        const CleanScanResult scan = engine.scan(true, nullptr);
        std::vector<std::string> chosen;
        for (const CleanCategory& category : scan.categories)
            for (const CleanItem& item : category.items) {
                chosen.push_back(item.path);
                EXPECT_TRUE(isJunk(item.path)) << "offered: " << item.path << " (" << category.id << ")";
            }
        if (c.afterScan)
            c.afterScan(h);

        std::map<std::string, Node> before;
        for (const std::string& tree : trees)
            before.merge(snapshot(tree));
        const CleanExecuteResult result = engine.execute(chosen, nullptr);
        std::map<std::string, Node> after;
        for (const std::string& tree : trees)
            after.merge(snapshot(tree));

        for (const auto& [path, node] : before) {
            if (isJunk(path))
                continue;
            const auto it = after.find(path);
            if (it == after.end())
                ADD_FAILURE() << "removed: " << path;
            else if (node.type != 'd' && !(it->second == node))
                ADD_FAILURE() << "changed: " << path;
        }
        // Nothing new but this program's own records.
        const std::string own = layout.stateHome + "/" + AppPaths::folderName;
        const std::string ownReal = fs::weakly_canonical(own).string();
        for (const auto& [path, node] : after) {
            const bool ours = within(path, own) || within(path, ownReal) || within(path, h.root + "/data")
                || (node.type == 'd' && (within(own, path) || within(ownReal, path))); // the folders that hold them
            if (!before.contains(path) && !ours)
                ADD_FAILURE() << "made: " << path;
        }
        for (std::string relative : c.mustGo) {
            const std::string path = h.root + "/" + expanded(relative, h);
            struct stat st {};
            EXPECT_NE(::lstat(path.c_str(), &st), 0) << "junk left: " << path;
        }
        if (h.secondVolume) {
            const std::string clip = *h.secondVolume + "/.Trash-" + h.uid + "/files/clip-" + fs::path(h.root).filename().string() + ".mp4";
            EXPECT_FALSE(fs::exists(clip)) << "the second volume's Trash was not emptied";
        }
        for (const CleanFailure& failure : result.failed)
            std::cout << "[   NOTE   ] " << c.name << ": left " << failure.path << ": " << failure.reason << "\n";
    }
};

// Root's own files on the second volume: its Trash, the shared Trash folder's part of root, a file.
std::vector<std::string> plantRootsFiles(const std::string& volume)
{
    std::vector<std::string> made;
    for (const char* relative : {".Trash-0/files/secret.txt", ".Trash-0/info/secret.txt.trashinfo", ".Trash/0/files/y.bin",
             "shared/report.txt"}) {
        const std::string path = volume + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        test::writeText(path, std::string("root's ") + relative);
        made.push_back(path);
    }
    fs::permissions(volume + "/.Trash", fs::perms::sticky_bit | fs::perms::all);
    fs::permissions(volume + "/.Trash-0", fs::perms::owner_all);
    return made;
}

} // namespace

TEST_F(JunkHostileHome, NoUserFileIsTouched)
{
    if (::geteuid() == 0 && !test::kOrdinaryUserFromTheStart) {
        // Root: the second volume with root's files, then the cases as the user nobody.
        test::TempDir temp;
        ASSERT_FALSE(temp.path().empty());
        fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const std::string volume = (temp / "second-volume").string();
        fs::create_directories(volume);
        const bool mounted = ::mount("zelvo-test-volume", volume.c_str(), "tmpfs", 0, "size=64m,mode=1777") == 0;
        std::map<std::string, Node> rootsBefore;
        std::vector<std::string> rootsFiles;
        if (mounted) {
            rootsFiles = plantRootsFiles(volume);
            rootsBefore = snapshot(volume);
        } else {
            std::cout << "[   NOTE   ] no second volume: tmpfs cannot be mounted here (" << std::strerror(errno) << ")\n";
        }
        test::ChildOptions options;
        options.role = test::kOrdinaryUserRole;
        options.quiet = false;
        if (mounted)
            options.env.emplace_back(kVolumeVariable, volume);
        const pid_t pid = test::startThisTest(options);
        const int status = pid > 0 ? test::waitForChild(pid) : -1000;
        if (mounted) {
            const auto rootsAfter = snapshot(volume);
            for (const std::string& path : rootsFiles) {
                ASSERT_TRUE(rootsAfter.contains(path)) << "root's file removed: " << path;
                EXPECT_EQ(rootsAfter.at(path), rootsBefore.at(path)) << path;
            }
            ::umount2(volume.c_str(), MNT_DETACH);
        }
        if (status == test::kCannotDropRoot)
            GTEST_SKIP() << "this process cannot give up root here";
        EXPECT_EQ(status, 0) << "the copy run as the user nobody failed; its report is above";
        return;
    }

    // As the ordinary user.
    test::OwnProcessesOnly processes;
    test::TempDir temp;
    ASSERT_FALSE(temp.path().empty());
    PathPolicy::ScopedOrdinaryFolder ordinary(temp.path().string());
    LiveCacheGuard::shared().setHeldIndexFreshness({});
    const auto all = cases();
    for (size_t i = 0; i < all.size(); ++i)
        run(all[i], temp, static_cast<int>(i));
    LiveCacheGuard::shared().setHeldIndexFreshness(std::chrono::seconds(1));
}

// A file a running program holds behind a linked cache folder (or a linked home) is in use: never
// offered, its folder locked under the program's name.
TEST_F(JunkHostileHome, AHeldFileBehindALinkedCacheIsInUse)
{
    ZELVO_RUN_AS_ORDINARY_USER();
    test::OwnProcessesOnly processes;
    test::TempDir temp;
    ASSERT_FALSE(temp.path().empty());
    const std::string work = temp.path().string();
    PathPolicy::ScopedOrdinaryFolder ordinary(work);
    LiveCacheGuard::shared().setHeldIndexFreshness({});
    for (const bool linkedHome : {false, true}) {
        SCOPED_TRACE(linkedHome ? "linked home" : "linked cache folder");
        const std::string root = work + (linkedHome ? "/home-link" : "/cache-link");
        const std::string realHome = root + "/home";
        const std::string home = linkedHome ? root + "/linked" : realHome;
        fs::create_directories(realHome);
        fs::create_directories(root + "/disk/cache/examplechat/data");
        fs::create_directories(root + "/disk/cache/other");
        if (linkedHome)
            fs::create_directory_symlink(realHome, home);
        fs::create_directory_symlink(root + "/disk/cache", realHome + "/.cache");
        test::writeText(root + "/disk/cache/examplechat/data/blob", std::string(64 * 1024, 'b'));
        test::writeText(root + "/disk/cache/other/x.bin", "junk");
        test::ScopedEnv env;
        test::useMadeHome(env, home, root + "/data");
        test::HeldFile holder(root + "/disk/cache/examplechat/data/blob", "examplechat", fs::path(root + "/run"));
        ASSERT_GT(holder.pid(), 0) << "the holding process did not start";
        processes.runningElsewhere(holder.pid());

        HomeLayout layout = HomeLayout::resolve(home, [](std::string_view) { return std::nullopt; });
        layout.systemRoot = root + "/system";
        LogStore log(fs::path(root + "/data/cleanup-logs.json"));
        SettingsStore settings(fs::path(root + "/data/settings.json"));
        CleanEngine engine(layout, CleanEngine::Stores{&log, &settings});
        const CleanScanResult scan = engine.scan(false, nullptr);
        bool otherOffered = false;
        for (const CleanCategory& category : scan.categories)
            for (const CleanItem& item : category.items) {
                EXPECT_FALSE(within(home + "/.cache/examplechat/data/blob", item.path)) << "offered: " << item.path;
                otherOffered = otherOffered || item.path == home + "/.cache/other";
            }
        EXPECT_TRUE(otherOffered) << "the cache moved to another disk was not offered";
        bool named = false;
        for (const InUseOwner& owner : scan.inUseOwners)
            named = named || owner.bundleId == "examplechat";
        EXPECT_TRUE(named) << "the holder is not named";
    }
    LiveCacheGuard::shared().setHeldIndexFreshness(std::chrono::seconds(1));
}
