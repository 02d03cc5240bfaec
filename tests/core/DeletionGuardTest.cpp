// The one check every rule's proposal passes: never the home or its top, never a user folder or
// anything in it, never a shared folder as a whole, never another application's file, never a
// place reached through a link that is not a place of the same kind.

#include "I18nTesting.h"
#include "LinuxHome.h"
#include "TestEnv.h"
#include "platform/HeldPath.h"
#include "platform/HomeLayout.h"
#include "safety/DeletionGuard.h"
#include "safety/SafeDelete.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvo;
namespace fs = std::filesystem;
using Refusal = DeletionGuard::Refusal;

namespace {

void file(const fs::path& path, const std::string& text = "x")
{
    fs::create_directories(path.parent_path());
    test::writeText(path, text);
}

HomeLayout::Environment fixed(std::map<std::string, std::string> values)
{
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        if (auto it = values.find(std::string(name)); it != values.end())
            return it->second;
        return std::nullopt;
    };
}

// A home whose user-dirs.dirs renames the music folder, switches the desktop off (set to the home)
// and keeps the pictures on another disk; beside it the other disk and a fast disk for caches.
struct GuardHome : ::testing::Test {
    test::TempDir root;
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    fs::path home;

    void SetUp() override
    {
        home = root / "home";
        file(home / ".config/user-dirs.dirs",
            "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n"
            "XDG_PICTURES_DIR=\"" + (root / "disk/photos").string() + "\"\n");
        for (const char* f : {"Documents/report.odt", "Musik/song.flac", "Downloads/Tool.AppImage",
                 "Downloads/unpacked/tool", ".cache/app/blob", ".config/app/settings.ini", ".local/share/app/db",
                 ".atom/packages/x", ".xsession-errors", ".ssh/id_ed25519", ".bashrc", "notes.txt",
                 "Tool.AppImage", "Projects/app/build/app", "Applications/Tool/tool",
                 ".local/share/applications/tool.desktop", ".var/app/org.example.App/cache/x", "snap/app/1/x"})
            file(home / f);
        file(root / "disk/photos/holiday.jpg");
        file(root / "fast/cache/moved/blob");
        file(root / "elsewhere/x");
        file(home / ".local/share/Trash/files/old.txt");
        file(root / "apps/Other/other");
        // The user's links: a cache folder moved to a fast disk, and links no cache may follow.
        fs::create_directory_symlink(root / "fast/cache/moved", home / ".cache/moved");
        fs::create_directory_symlink(home / "Documents", home / ".cache/linked");
        fs::create_directory_symlink(home / ".config", home / ".cache/intoconfig");
        fs::create_directory_symlink(home, home / ".cache/tohome");
        fs::create_directory_symlink(home / ".local/share/Trash/files", home / ".local/share/app/intotrash");
        // A link that leads to itself: where a path through it is cannot be told.
        fs::create_symlink("loop", home / ".cache/loop");
        // Another application reached through a link of the system's (/opt/apps leading elsewhere).
        fs::create_directory_symlink(root / "apps", root / "applink");
    }

    HomeLayout layout() const { return HomeLayout::resolve(home.string(), fixed({})); }
    std::string at(const std::string& relative) const { return relative.empty() ? home.string() : (home / relative).string(); }
};

} // namespace

TEST_F(GuardHome, UserFoldersComeFromUserDirsWithTheEnglishNamesBeside)
{
    const HomeLayout l = layout();
    const std::string h = home.string();
    EXPECT_EQ(l.userFolders, (std::vector<std::string>{h + "/Musik", (root / "disk/photos").string(), h + "/Desktop",
        h + "/Documents", h + "/Downloads", h + "/Music", h + "/Pictures", h + "/Public", h + "/Templates",
        h + "/Videos"})) << "a folder set to the home itself is switched off, not the whole home";
    EXPECT_EQ(l.userFolderOf(h + "/Musik/song.flac"), h + "/Musik");
    EXPECT_EQ(l.userFolderOf(h + "/.cache/x"), std::nullopt);
    // No file: the English names alone.
    test::TempDir other;
    EXPECT_EQ(HomeLayout::resolve((other / "h").string(), fixed({})).userFolders.size(), 8u);
}

// A variable that names the home, a folder above it, a user folder, "/" or another user's folder
// is not used: the default is, and the variable is named for the log and the page.
TEST_F(GuardHome, MisplacedVariablesAreIgnoredAndNamed)
{
    using M = HomeLayout::Misplaced;
    const std::string h = home.string();
    fs::create_directories(root / "theirs");
    const bool root_ = ::geteuid() == 0 && ::chown((root / "theirs").c_str(), 65534, 65534) == 0;
    struct Case {
        std::string name, value;
        std::optional<M> why; // none: used
    };
    const std::vector<Case> cases = {
        {"XDG_CACHE_HOME", h, M::home},
        {"XDG_CACHE_HOME", h + "/./", M::home},
        {"XDG_CACHE_HOME", h + "/x/..", M::home},
        {"XDG_CACHE_HOME", root.path().string(), M::home},
        {"XDG_CACHE_HOME", "/", M::root},
        {"XDG_CACHE_HOME", h + "/Documents", M::userFolder},
        {"XDG_STATE_HOME", h + "/Documents/state", M::userFolder},
        {"XDG_DATA_HOME", h + "/Musik", M::userFolder},
        {"XDG_DATA_HOME", (root / "disk/photos").string(), M::userFolder},
        {"XDG_CONFIG_HOME", h + "/Pictures", M::userFolder},
        {"XDG_CONFIG_HOME", h + "/Musik", M::userFolder},
        {"XDG_CONFIG_HOME", h + "/.cache/tohome", M::home},
        {"XDG_CACHE_HOME", h + "/.cache/linked", M::userFolder},
        {"XDG_CACHE_HOME", "cache", M::relative},
        {"XDG_CACHE_HOME", (root / "theirs").string(), root_ ? std::optional(M::notOwned) : std::nullopt},
        {"XDG_CACHE_HOME", (root / "fast/cache").string(), std::nullopt},
        {"XDG_CACHE_HOME", h + "/.cache/", std::nullopt},
    };
    for (const Case& c : cases) {
        const HomeLayout l = HomeLayout::resolve(h, fixed({{c.name, c.value}}));
        const std::string used = c.name == "XDG_CACHE_HOME" ? l.cacheHome
            : c.name == "XDG_CONFIG_HOME"                   ? l.configHome
            : c.name == "XDG_DATA_HOME"                     ? l.dataHome
                                                            : l.stateHome;
        if (c.why) {
            ASSERT_EQ(l.ignoredVariables.size(), 1u) << c.name << "=" << c.value;
            EXPECT_EQ(l.ignoredVariables[0], (HomeLayout::IgnoredVariable{c.name, c.value, *c.why})) << c.value;
            EXPECT_TRUE(used.starts_with(h + "/.")) << "the default: " << used;
            EXPECT_NE(l.ignoredText(l.ignoredVariables[0]).find(c.name), std::string::npos);
        } else {
            EXPECT_TRUE(l.ignoredVariables.empty()) << c.name << "=" << c.value;
        }
    }
    // The user folders are read where the used configuration folder is.
    file(root / "cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Akten\"\n");
    const HomeLayout moved = HomeLayout::resolve(h, fixed({{"XDG_CONFIG_HOME", (root / "cfg").string()}}));
    EXPECT_EQ(moved.userFolders.front(), h + "/Akten");
    EXPECT_NE(std::find(moved.userFolders.begin(), moved.userFolders.end(), h + "/Musik"), moved.userFolders.end())
        << "and where the default one is";
    file(home / "Documents/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Other\"\n");
    EXPECT_EQ(HomeLayout::resolve(h, fixed({{"XDG_CONFIG_HOME", h + "/Documents"}})).userFolders.front(), h + "/Musik")
        << "a misplaced configuration folder's file is not read";
}

TEST_F(GuardHome, EveryProposalIsJudgedAsWrittenAndWhereItReallyIs)
{
    DeletionGuard guard(layout());
    // The third application is known by the paths its entry writes, through the link; its helper
    // folder's name begins with the name of the second's data folder.
    guard.setApplications({{at("Applications/Tool"), 0}, {at("Applications/Tool/tool"), 0},
                              {at(".local/share/applications/tool.desktop"), 0}, {at("Projects/app/build/app"), 1},
                              {(root / "applink/Other").string(), 2}, {(root / "applink/Other/other").string(), 2},
                              {at(".local/share/app-helper/run"), 2}},
        {"Tool", "App", "Other"});
    using C = DeletionGuard::Claim;
    const C program{true, -1};
    const C tool{false, 0};
    struct Case {
        std::string path;
        C claim;
        std::optional<Refusal> why; // none: allowed
    };
    const std::string disk = (root / "disk").string();
    const std::vector<Case> cases = {
        // An application's data, where applications keep it, and at the top of the home.
        {at(".cache/app"), {}, std::nullopt},
        {at(".config/app/settings.ini"), {}, std::nullopt},
        {at(".local/share/app"), {}, std::nullopt},
        {at(".atom"), {}, std::nullopt},
        {at(".xsession-errors"), {}, std::nullopt},
        {at(".var/app/org.example.App/cache"), {}, std::nullopt},
        {at("snap/app"), {}, std::nullopt},
        {(root / "elsewhere/x").string(), {}, std::nullopt},
        // The home, what is above it and its top.
        {at(""), {}, Refusal::home},
        {root.path().string(), {}, Refusal::home},
        {"/", {}, Refusal::home},
        {at("notes.txt"), {}, Refusal::homeTopLevel},
        {at("Projects"), {}, Refusal::homeTopLevel},
        {at(".ssh"), {}, Refusal::homeTopLevel},
        {at(".bashrc"), {}, Refusal::homeTopLevel},
        // The folders everyone's data lives in, as a whole.
        {at(".cache"), {}, Refusal::sharedFolder},
        {at(".config"), {}, Refusal::sharedFolder},
        {at(".local"), {}, Refusal::sharedFolder},
        {at(".local/share"), {}, Refusal::sharedFolder},
        {at(".local/share/applications"), {}, Refusal::sharedFolder},
        {at(".var"), {}, Refusal::sharedFolder},
        {at(".var/app"), {}, Refusal::sharedFolder},
        {at("snap"), {}, Refusal::sharedFolder},
        {at("Applications"), {}, Refusal::sharedFolder},
        // The user folders and what they hold, wherever they are.
        {at("Documents"), {}, Refusal::userFolder},
        {at("Documents/report.odt"), {}, Refusal::userFolder},
        {at("Musik/song.flac"), {}, Refusal::userFolder},
        {at("Music"), {}, Refusal::userFolder},
        {disk + "/photos/holiday.jpg", {}, Refusal::userFolder},
        {disk, {}, Refusal::userFolder},
        // A program the user's own entry names directly, and only such a file.
        {at("Downloads/Tool.AppImage"), {}, Refusal::userFolder},
        {at("Downloads/Tool.AppImage"), program, std::nullopt},
        {at("Tool.AppImage"), program, std::nullopt},
        {at("Downloads/unpacked"), program, Refusal::userFolder},
        {at("Downloads"), program, Refusal::userFolder},
        {at("notes.txt"), {true, -1}, std::nullopt},
        // Another application's files, and folders holding them.
        {at("Applications/Tool"), tool, std::nullopt},
        {at("Applications/Tool"), {}, Refusal::otherApplication},
        {at("Applications/Tool/tool"), {false, 1}, Refusal::otherApplication},
        {at("Projects/app"), tool, Refusal::otherApplication},
        {at(".local/share/applications/tool.desktop"), {false, 1}, Refusal::otherApplication},
        // Another application's folder by the path it really has, and a folder holding it; a
        // folder whose name only begins like another's folder holds nothing of it.
        {(root / "apps/Other").string(), {}, Refusal::otherApplication},
        {(root / "apps/Other/other").string(), tool, Refusal::otherApplication},
        {(root / "apps").string(), {}, Refusal::otherApplication},
        {(root / "applink/Other").string(), {false, 2}, std::nullopt},
        // Links: a cache moved to another disk stays a cache; nothing else does.
        {at(".cache/moved/blob"), {}, std::nullopt},
        {at(".cache/linked/report.odt"), {}, Refusal::throughLink},
        {at(".cache/intoconfig/app"), {}, Refusal::throughLink},
        {at(".cache/tohome/.bashrc"), {}, Refusal::throughLink},
        {at(".cache/tohome/.atom"), {}, Refusal::throughLink},
        {at(".cache/tohome/Documents"), {}, Refusal::throughLink},
        // The Trash lies inside the data folder but is a place of its own.
        {at(".local/share/app/intotrash/old.txt"), {}, Refusal::throughLink},
        // The link itself goes, never what it leads to.
        {at(".cache/linked"), {}, std::nullopt},
        // Text that climbs out is no proposal, and "." names the folder it is in.
        {at(".cache/../Documents"), {}, Refusal::unreachable},
        {"relative/path", {}, Refusal::unreachable},
        {at(".cache/."), {}, Refusal::sharedFolder},
        {at("Documents/./."), {}, Refusal::userFolder},
        {at("./notes.txt"), {}, Refusal::homeTopLevel},
        // Where a path through a link that leads nowhere really is cannot be told.
        {at(".cache/loop/blob"), {}, Refusal::unreachable},
        {at(".cache/loop/deeper/blob"), {}, Refusal::unreachable},
    };
    for (const Case& c : cases) {
        const auto verdict = guard.check(c.path, c.claim);
        EXPECT_EQ(verdict ? std::optional(verdict->why) : std::nullopt, c.why) << c.path;
        if (verdict) {
            EXPECT_FALSE(DeletionGuard::text(*verdict).empty());
        }
    }
    EXPECT_EQ(DeletionGuard::text(*guard.check(at("Applications/Tool"))), "含有另一个已安装应用（Tool）的文件");
    EXPECT_EQ(guard.placeKind(at(".cache/moved/blob")), DeletionGuard::PlaceKind::cache);
    EXPECT_EQ(guard.placeKind((root / "fast/cache/moved/blob").string()), DeletionGuard::PlaceKind::none);
    EXPECT_EQ(guard.placeKind(at(".local/share/Trash/files/old.txt")), DeletionGuard::PlaceKind::trash);
    EXPECT_EQ(guard.placeKind(at("Applications/Tool/tool")), DeletionGuard::PlaceKind::apps);
    EXPECT_EQ(guard.placeKind(at(".local/share/app")), DeletionGuard::PlaceKind::data);
}

// A place of the layout kept outside the home (the cache folder on a fast disk) is a shared folder
// there too: neither it nor a folder holding it is proposed whole.
TEST_F(GuardHome, APlaceOfTheLayoutOutsideTheHomeAndTheFoldersHoldingItAreRefused)
{
    const std::string fast = (root / "fast").string();
    const DeletionGuard guard(HomeLayout::resolve(home.string(), fixed({{"XDG_CACHE_HOME", fast + "/cache"}})));
    for (const std::string& refused : {fast + "/cache", fast, root.path().string()}) {
        const auto verdict = guard.check(refused);
        ASSERT_TRUE(verdict) << refused;
        EXPECT_EQ(verdict->why, refused == root.path().string() ? Refusal::home : Refusal::sharedFolder) << refused;
    }
    EXPECT_EQ(guard.check(fast + "/cache/moved"), std::nullopt);
}

// A home reached through a link (/home/u leading to another disk) keeps every rule in both forms.
TEST_F(GuardHome, AHomeReachedThroughALinkIsJudgedInBothForms)
{
    fs::create_directory_symlink(home, root / "linkhome");
    const std::string linked = (root / "linkhome").string();
    DeletionGuard guard(HomeLayout::resolve(linked, fixed({})));
    EXPECT_EQ(guard.check(linked + "/.cache/app"), std::nullopt);
    EXPECT_EQ(guard.check(at(".cache/app")), std::nullopt);
    EXPECT_EQ(guard.check(linked + "/.atom"), std::nullopt);
    for (const std::string& refused : {linked + "/Documents/report.odt", at("Documents/report.odt"), at(""),
             linked + "/notes.txt", at("notes.txt"), at(".cache")})
        EXPECT_TRUE(guard.check(refused)) << refused;
}

// However a later rule came to it, the user's folder is refused where the rules' results are
// removed: the removal itself asks the guard about the place its held folder really is.
TEST_F(GuardHome, APlantedProposalOfTheDocumentsIsRefusedAtTheRemoval)
{
    const DeletionGuard guard(layout());
    const auto before = test::treeOf(root.path());
    std::vector<SafeDelete::Target> targets;
    for (const std::string& planted : {at("Documents"), at(".cache/linked/report.odt"), at(".cache/tohome/Musik"),
             at("Downloads/unpacked"), at("")})
        targets.push_back(SafeDelete::Target{planted, HeldPath::measure(planted), &guard, {true, -1}});
    targets.push_back(SafeDelete::Target{at(".cache/app"), HeldPath::measure(at(".cache/app")), &guard, {}});
    const auto outcome = SafeDelete::deleteTargets(targets);
    EXPECT_EQ(outcome.removed, (std::vector<std::string>{at(".cache/app")}));
    ASSERT_EQ(outcome.failed.size(), 5u);
    for (const auto& failure : outcome.failed)
        EXPECT_TRUE(failure.reason.starts_with("路径校验未通过：")) << failure.path << ": " << failure.reason;
    auto after = test::treeOf(root.path());
    after.insert({"home/.cache/app", "home/.cache/app/blob"});
    EXPECT_EQ(after, before) << "only the cache went";
}

// "Changed since the scan" includes the type: a link that took the inode of a removed folder, or a
// file in a folder's place, is not the folder that was measured.
TEST(ItemIdentityType, TheTypeIsPartOfWhatWasMeasured)
{
    test::TempDir root;
    fs::create_directories(root / "folder");
    const auto measured = HeldPath::measure((root / "folder").string());
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured->type, static_cast<uint32_t>(S_IFDIR));
    fs::remove(root / "folder");
    fs::create_directory_symlink(root.path(), root / "folder");
    const auto opened = HeldPath::openParent((root / "folder").string());
    ASSERT_TRUE(opened.parent);
    struct stat link {};
    ASSERT_EQ(::fstatat(opened.parent->fd.get(), "folder", &link, AT_SYMLINK_NOFOLLOW), 0);
    // The same object number the folder had, as a recycled inode would give it.
    ItemIdentity same = *measured;
    same.object = ObjectId{static_cast<uint64_t>(link.st_dev), static_cast<uint64_t>(link.st_ino)};
    same.parent.reset();
    EXPECT_FALSE(HeldPath::matches(same, *opened.parent, link));
    same.type = static_cast<uint32_t>(S_IFLNK);
    EXPECT_TRUE(HeldPath::matches(same, *opened.parent, link)) << "only the type told them apart";
}
