#include "FreshProcess.h"
#include "FullDisk.h"
#include "TestEnv.h"
#include "platform/HeldPath.h"
#include "platform/Trash.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

using zelvo::platform::FreedesktopTrash;
namespace fs = std::filesystem;

namespace {

class TrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_tmp.path().empty());
        m_root = m_tmp.path();
        m_env.set("XDG_DATA_HOME", (m_root / "data").string());
    }
    fs::path file(const std::string& rel, const std::string& content = "data")
    {
        const fs::path p = m_root / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << content;
        return p;
    }

    zelvo::test::TempDir m_tmp;
    zelvo::test::ScopedEnv m_env;
    fs::path m_root;
};

} // namespace

TEST_F(TrashTest, MovesIntoHomeTrashWithInfo)
{
    const fs::path victim = file("docs/report 100%.txt", "keep me");
    FreedesktopTrash trash;
    ASSERT_EQ(trash.moveToTrash(victim), 0);
    EXPECT_FALSE(fs::exists(victim));

    const fs::path trashDir = m_root / "data/Trash";
    EXPECT_EQ(zelvo::test::readText(trashDir / "files/report 100%.txt"), "keep me");
    const std::string info = zelvo::test::readText(trashDir / "info/report 100%.txt.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=")) << info;
    EXPECT_NE(info.find("Path=" + FreedesktopTrash::encodePath(victim.string()) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("/report%20100%25.txt\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;

    struct stat st {};
    ASSERT_EQ(::stat((trashDir / "files").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TrashTest, CollidingNamesNeverOverwrite)
{
    FreedesktopTrash trash;
    ASSERT_EQ(trash.moveToTrash(file("a/same.bin", "first")), 0);
    ASSERT_EQ(trash.moveToTrash(file("b/same.bin", "second")), 0);
    ASSERT_EQ(trash.moveToTrash(file("c/same.bin", "third")), 0);
    const fs::path files = m_root / "data/Trash/files";
    EXPECT_EQ(zelvo::test::readText(files / "same.bin"), "first");
    EXPECT_EQ(zelvo::test::readText(files / "same.bin.2"), "second");
    EXPECT_EQ(zelvo::test::readText(files / "same.bin.3"), "third");
    EXPECT_TRUE(fs::exists(m_root / "data/Trash/info/same.bin.3.trashinfo"));
}

TEST_F(TrashTest, LinksAreMovedNotFollowed)
{
    const fs::path target = file("real/target.txt", "target");
    const fs::path link = m_root / "link.txt";
    fs::create_symlink(target, link);
    FreedesktopTrash trash;
    ASSERT_EQ(trash.moveToTrash(link), 0);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(m_root / "data/Trash/files/link.txt"));
}

TEST_F(TrashTest, Failures)
{
    FreedesktopTrash trash;
    EXPECT_EQ(trash.moveToTrash((m_root / "missing").string()), ENOENT);
    EXPECT_EQ(trash.moveToTrash("relative/path"), EINVAL);
    EXPECT_FALSE(fs::exists(m_root / "data/Trash/info/missing.trashinfo"));
}

TEST_F(TrashTest, TopdirTrashChoice)
{
    const std::string top = (m_root / "mnt").string();
    fs::create_directories(top);
    const unsigned uid = getuid();

    // No shared .Trash: the user's own .Trash-$uid.
    EXPECT_EQ(FreedesktopTrash::topdirTrash(top, uid), top + "/.Trash-" + std::to_string(uid));

    // A shared .Trash without the sticky bit is not trusted.
    fs::create_directories(top + "/.Trash");
    ::chmod((top + "/.Trash").c_str(), 0777);
    EXPECT_EQ(FreedesktopTrash::topdirTrash(top, uid), top + "/.Trash-" + std::to_string(uid));

    ::chmod((top + "/.Trash").c_str(), 01777);
    EXPECT_EQ(FreedesktopTrash::topdirTrash(top, uid), top + "/.Trash/" + std::to_string(uid));

    // A folder in the shared .Trash that another user made for this uid is not used.
    const unsigned other = uid + 4242;
    fs::create_directories(top + "/.Trash/" + std::to_string(other));
    EXPECT_NE(FreedesktopTrash::topdirTrash(top, other), top + "/.Trash/" + std::to_string(other));

    // A .Trash that is a link is never used.
    const std::string top2 = (m_root / "mnt2").string();
    fs::create_directories(top2);
    fs::create_directory_symlink(top + "/.Trash", top2 + "/.Trash");
    EXPECT_EQ(FreedesktopTrash::topdirTrash(top2, uid), top2 + "/.Trash-" + std::to_string(uid));
}

TEST_F(TrashTest, LongNamesAreShortenedInTheTrashOnly)
{
    // 83 three-byte characters, and 250 one-byte ones: valid names whose info file names would be
    // too long. The second of each name needs a number, which must fit as well.
    std::string cjk;
    for (int i = 0; i < 83; ++i)
        cjk += "文";
    const fs::path trashDir = m_root / "data/Trash";
    for (const std::string& longName : {cjk, std::string(250, 'a')}) {
        FreedesktopTrash trash;
        const fs::path first = file("x/" + longName, "one");
        const fs::path second = file("y/" + longName, "two");
        ASSERT_EQ(trash.moveToTrash(first), 0) << longName.size();
        ASSERT_EQ(trash.moveToTrash(second), 0) << longName.size();
        EXPECT_FALSE(fs::exists(first));
        EXPECT_FALSE(fs::exists(second));

        std::vector<std::string> infos;
        for (const auto& e : fs::directory_iterator(trashDir / "info"))
            infos.push_back(e.path().filename().string());
        ASSERT_EQ(infos.size(), 2u);
        for (const auto& info : infos) {
            EXPECT_LE(info.size(), 255u);
            const std::string stem = info.substr(0, info.size() - std::string(".trashinfo").size());
            EXPECT_TRUE(fs::exists(trashDir / "files" / stem)) << stem;
            const std::string text = zelvo::test::readText(trashDir / "info" / info);
            EXPECT_NE(text.find(FreedesktopTrash::encodePath(longName) + "\n"), std::string::npos) << text;
        }
        fs::remove_all(trashDir);
    }
}

TEST_F(TrashTest, PathsWithoutAName)
{
    FreedesktopTrash trash;
    const fs::path dir = m_root / "folder";
    fs::create_directories(dir);
    const fs::path victim = file("folder/victim");
    const std::string withNul = victim.string() + std::string(1, '\0') + "other";
    for (const std::string& p : {dir.string() + "/", dir.string() + "/.", dir.string() + "/..", std::string("/"), withNul})
        EXPECT_EQ(trash.moveToTrash(p), EINVAL) << p;
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_FALSE(fs::exists(m_root / "data/Trash/files/victim"));
}

// What the Trash already holds stays as it is: an item of files/ without its info (a move another
// program broke off, a dangling link) keeps its name, and every moved item keeps its own info.
TEST_F(TrashTest, NothingTheTrashHoldsIsReplaced)
{
    const fs::path trashDir = m_root / "data/Trash";
    fs::create_directories(trashDir / "files");
    fs::create_directories(trashDir / "info");
    zelvo::test::writeText(trashDir / "files/stray.txt", "stray");
    fs::create_symlink(m_root / "nowhere", trashDir / "files/dangling.txt");

    struct Move {
        std::string from;
        std::string name; // in the Trash
    };
    const Move moves[] = {
        {"a/stray.txt", "stray.txt.2"},
        {"a/dangling.txt", "dangling.txt.2"},
        {"a/same.txt", "same.txt"},
        {"b/same.txt", "same.txt.2"},
        {"c/stray.txt", "stray.txt.3"},
    };
    FreedesktopTrash trash;
    for (const auto& m : moves)
        ASSERT_EQ(trash.moveToTrash(file(m.from, m.from)), 0) << m.from;

    EXPECT_EQ(zelvo::test::readText(trashDir / "files/stray.txt"), "stray");
    EXPECT_TRUE(fs::is_symlink(trashDir / "files/dangling.txt"));
    for (const auto& m : moves) {
        EXPECT_EQ(zelvo::test::readText(trashDir / "files" / m.name), m.from) << m.from;
        const std::string info = zelvo::test::readText(trashDir / "info" / (m.name + ".trashinfo"));
        EXPECT_NE(info.find("\nPath=" + FreedesktopTrash::encodePath((m_root / m.from).string()) + "\n"), std::string::npos)
            << m.from << ": " << info;
    }
    EXPECT_FALSE(fs::exists(trashDir / "info/stray.txt.trashinfo"));
    EXPECT_FALSE(fs::exists(trashDir / "info/dangling.txt.trashinfo"));
}

// An info file that cannot be written whole moves nothing: without it the item could not be
// restored, and a cut-off one names no place.
TEST_F(TrashTest, AFullDiskMovesNothing)
{
    const fs::path victim = file("docs/report.txt", "keep me");
    const fs::path trashDir = m_root / "data/Trash";
    FreedesktopTrash trash;
    {
        zelvo::test::FullDisk full(16);
        ASSERT_TRUE(full.active());
        EXPECT_EQ(trash.moveToTrash(victim), EFBIG);
    }
    EXPECT_EQ(zelvo::test::readText(victim), "keep me");
    EXPECT_TRUE(fs::is_empty(trashDir / "files"));
    EXPECT_TRUE(fs::is_empty(trashDir / "info"));
}

// A move that cannot finish (the item changed since it was examined) leaves no info behind.
TEST_F(TrashTest, AMoveThatCannotFinishLeavesNoInfo)
{
    const fs::path victim = file("docs/report.txt", "keep me");
    const fs::path other = file("docs/other.txt", "other");
    struct stat stale {};
    ASSERT_EQ(::lstat(other.c_str(), &stale), 0);
    auto opened = zelvo::HeldPath::openParent(victim.string());
    ASSERT_TRUE(opened.parent);
    FreedesktopTrash trash;
    EXPECT_EQ(trash.moveEntryToTrash(*opened.parent, stale, victim.string()), EAGAIN);
    EXPECT_EQ(zelvo::test::readText(victim), "keep me");
    const fs::path trashDir = m_root / "data/Trash";
    EXPECT_TRUE(fs::is_empty(trashDir / "info"));
    EXPECT_TRUE(fs::is_empty(trashDir / "files"));
}

namespace {

constexpr const char* kVolumeRole = "trash-volume";

// Runs `body` in a fresh copy of this test with a private mount namespace and a small file system
// of its own mounted at `where` (a process of one thread gets a namespace; a fork of a process
// with threads could hang). The copy answers what `body` found wrong, or "skip" where namespaces
// or mounts are not permitted.
std::string onAVolumeOfItsOwn(const std::string& where, const std::function<std::string()>& body)
{
    if (zelvo::test::childRole() == kVolumeRole) {
        const bool own = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=4m,mode=0755") == 0;
        const std::string found = own ? body() : "skip";
        if (own)
            ::umount2(where.c_str(), MNT_DETACH);
        zelvo::test::answer(found);
        throw zelvo::test::ChildDone{};
    }
    return zelvo::test::answerOfThisTest(zelvo::test::ChildOptions{kVolumeRole});
}

} // namespace

// An item on a volume other than the home Trash's goes to that volume's own Trash folder, which
// records the path from the volume's top; a home Trash that is a link is never followed.
TEST_F(TrashTest, ItemsOfAnotherVolumeGoToItsOwnTrash)
{
    const std::string vol = (m_root / "vol").string();
    fs::create_directories(vol);
    const std::string own = vol + "/.Trash-" + std::to_string(::getuid());
    const std::string wrong = onAVolumeOfItsOwn(vol, [&] {
        std::string out;
        const auto expect = [&](bool ok, const std::string& what) {
            if (!ok)
                out += what + "\n";
        };
        FreedesktopTrash trash;
        // The home Trash lies on the usual file system.
        fs::create_directories(vol + "/docs");
        zelvo::test::writeText(vol + "/docs/report.txt", "report");
        expect(trash.moveToTrash(vol + "/docs/report.txt") == 0, "moved");
        expect(zelvo::test::readText(own + "/files/report.txt") == "report", "in the volume's Trash");
        expect(zelvo::test::readText(own + "/info/report.txt.trashinfo").find("\nPath=docs/report.txt\n") != std::string::npos,
            "the path from the volume's top");
        expect(!fs::exists(m_root / "data/Trash/files/report.txt"), "not in the home Trash");
        // The home Trash on the volume is a link to a folder elsewhere on it.
        m_env.set("XDG_DATA_HOME", vol + "/data");
        fs::create_directories(vol + "/data");
        fs::create_directories(vol + "/elsewhere");
        fs::create_directory_symlink(vol + "/elsewhere", vol + "/data/Trash");
        zelvo::test::writeText(vol + "/docs/notes.txt", "notes");
        expect(trash.moveToTrash(vol + "/docs/notes.txt") == 0, "moved past the link");
        expect(fs::is_empty(vol + "/elsewhere"), "nothing where the link points");
        expect(zelvo::test::readText(own + "/files/notes.txt") == "notes", "in the volume's Trash");
        return out;
    });
    if (wrong == "skip")
        GTEST_SKIP() << "private mount namespaces or mounts are not permitted here";
    EXPECT_EQ(wrong, "");
}
