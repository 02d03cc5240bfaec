/*
 * Exercises FileTrash against real files in a temporary home, comparing three things: the returned
 * outcome, what is left on disk, and the lines written to the audit log. The fixture points the
 * environment at temporary folders before each test body, so that setup must come before any trash
 * call. The selection test needs no disk, since it only works out which paths of a duplicate group
 * may go. The last test builds a folder chain too long for one path string and therefore checks it
 * through an open descriptor.
 */
#include "files/FileTrash.h"

#include "I18nTesting.h"
#include "SafetyFakes.h"
#include "TestEnv.h"
#include "safety/Deletability.h"
#include "safety/LiveCacheGuard.h"
#include "store/AppPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <sstream>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> auditLines()
{
    std::istringstream in(test::readText(AppPaths::auditLog()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The fields after the time stamp: mode, size, status, path.
std::string tail(const std::string& line)
{
    // With no tab in the line, find gives npos, adding 1 wraps to 0, and the whole line comes
    // back.
    return line.substr(line.find('\t') + 1);
}

class FileTrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so nothing runs without a
        // temporary folder.
        ASSERT_FALSE(m_tmp.path().empty());
        m_home = m_tmp / "home";
        fs::create_directories(m_home / "Documents");
        m_env.set("ZELVO_CAPTURE", "1");
        m_env.set("ZELVO_DEMO_HOME", m_home.string());
        m_env.set("ZELVO_DATA_DIR", (m_tmp / "data").string());
        m_env.set("XDG_DATA_HOME", (m_tmp / "xdg").string());
    }

    // The caller's sizeBytes is independent of what is written: "movie.mov" holds 20 bytes on
    // disk, yet can claim 5,000,000. A byte total in an outcome thus shows which of the two fields
    // was summed.
    FoundFile file(const std::string& name, int64_t sizeBytes)
    {
        const fs::path p = m_home / "Documents" / name;
        test::writeText(p, "content of " + name);
        FoundFile f;
        f.path = p.string();
        f.sizeBytes = sizeBytes;
        f.length = static_cast<int64_t>(fs::file_size(p));
        return f;
    }

    // Expected failure reasons are compared as Chinese text, so the language has to be fixed.
    zelvo::testing::ScopedLanguage m_language{AppLanguage::zhHans};
    test::TempDir m_tmp;
    test::ScopedEnv m_env;
    fs::path m_home;
};

FoundFile named(const std::string& path)
{
    FoundFile f;
    f.path = path;
    return f;
}

} // namespace

TEST_F(FileTrashTest, NothingToDo)
{
    EXPECT_EQ(FileTrash::trash({}), FileTrash::Outcome{});
    auto token = makeCancelToken();
    token->cancel();
    const FoundFile f = file("kept.mov", 4096);
    EXPECT_EQ(FileTrash::trash({f}, token), FileTrash::Outcome{});
    EXPECT_TRUE(fs::exists(f.path));
    EXPECT_TRUE(auditLines().empty());
}

TEST_F(FileTrashTest, MovesRefusesAndFails)
{
    const FoundFile moved = file("movie.mov", 5'000'000);
    const FoundFile gone = file("gone.mov", 8192);
    // Removed after its record was built, so the path passes as a plausible file and fails only
    // because nothing is there.
    fs::remove(gone.path);
    const FoundFile refused = named("/etc/hostname");

    const auto outcome = FileTrash::trash({moved, refused, gone});
    EXPECT_EQ(outcome.moved, std::vector<std::string>{moved.path});
    EXPECT_EQ(outcome.movedBytes, 5'000'000);
    ASSERT_EQ(outcome.failed.size(), 2u);
    EXPECT_EQ(outcome.failed[0].path, refused.path);
    // The expected reason is asked from the same check instead of being spelled out, so rewording
    // it does not break this test.
    const auto rejection = Deletability::check(refused.path, LiveCacheGuard::shared());
    ASSERT_TRUE(rejection.has_value());
    EXPECT_EQ(outcome.failed[0].reason, rejection->detail);
    EXPECT_EQ(outcome.failed[1].path, gone.path);
    EXPECT_FALSE(outcome.failed[1].reason.empty());

    EXPECT_FALSE(fs::exists(moved.path));
    EXPECT_TRUE(fs::exists(m_tmp / "xdg/Trash/files/movie.mov"));
    EXPECT_TRUE(fs::exists("/etc/hostname"));

    const auto lines = auditLines();
    // Three files give four lines: the moved one has a begin and an ok line, while the refused and
    // the missing one have a single line each.
    ASSERT_EQ(lines.size(), 4u);
    // The size is in whole units of 1024 bytes: 5,000,000 / 1024 is 4882.8, logged as 4882. The
    // missing file logs 0 despite its claimed 8192 bytes.
    EXPECT_EQ(tail(lines[0]), "trash\t4882\tbegin\t" + moved.path);
    EXPECT_EQ(tail(lines[1]), "trash\t4882\tok\t" + moved.path);
    EXPECT_EQ(tail(lines[2]), "trash\t0\trefused\t/etc/hostname");
    EXPECT_EQ(tail(lines[3]), "trash\t0\tfailed\t" + gone.path);
}

TEST_F(FileTrashTest, RelativePathFailsWithoutAuditLine)
{
    const auto outcome = FileTrash::trash({named("Documents/movie.mov")});
    ASSERT_EQ(outcome.failed.size(), 1u);
    EXPECT_EQ(outcome.failed[0].reason, "非绝对路径");
    EXPECT_TRUE(outcome.moved.empty());
    EXPECT_TRUE(auditLines().empty());
}

TEST(FileTrashSelection, DuplicatesKeepOneCopy)
{
    const auto group = [](const std::string& id, std::vector<std::string> paths) {
        DuplicateGroup g{id, {}};
        for (auto& p : paths)
            g.files.push_back(named(p));
        return g;
    };
    const std::vector<DuplicateGroup> groups = {group("a", {"/a1", "/a2", "/a3"}), group("b", {"/b1", "/b2"})};
    const auto paths = [](const std::vector<FoundFile>& files) {
        std::vector<std::string> out;
        for (const auto& f : files)
            out.push_back(f.path);
        return out;
    };
    struct Case {
        std::set<std::string> selected;
        std::vector<std::string> expected;
    };
    // The first file of a group is held back only when the whole group is selected. With /a1 and
    // /a3 selected, /a2 survives, so both go; with all three selected, /a1 stays. Groups are
    // judged separately, and a selected path in no group is ignored.
    const Case cases[] = {
        {{"/a1", "/a2", "/a3"}, {"/a2", "/a3"}},
        {{"/a1", "/a3"}, {"/a1", "/a3"}},
        {{}, {}},
        {{"/a1", "/a2", "/a3", "/b1", "/b2"}, {"/a2", "/a3", "/b2"}},
        {{"/elsewhere", "/b2"}, {"/b2"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paths(FileTrash::duplicatesToTrash(groups, c.selected)), c.expected);
}

// A copy deeper than the longest path the system opens in one call (the duplicate search finds
// such copies) is judged and moved by descriptors; a real lack of permission keeps its reason.
TEST_F(FileTrashTest, PathsLongerThanTheSystemTakesInOneCall)
{
    const std::string name(120, 'n');
    std::string path = (m_home / "Documents").string();
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Each level adds 121 characters, so 40 levels add 4840, beyond the 4096 of PATH_MAX on Linux.
    // Folders are made relative to the parent's descriptor because the full path would be
    // rejected; fd ends on the deepest one.
    for (int level = 0; level < 40; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
        path += "/" + name;
    }
    ASSERT_GT(path.size(), static_cast<size_t>(PATH_MAX));
    const auto place = [&](const char* file) {
        const int out = ::openat(fd, file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_EQ(::write(out, "copy", 4), 4);
        ::close(out);
        struct stat st {};
        ::fstatat(fd, file, &st, 0);
        FoundFile f;
        f.path = path + "/" + file;
        f.sizeBytes = 4096;
        f.inode = st.st_ino;
        f.device = static_cast<int64_t>(st.st_dev);
        return f;
    };
    const FoundFile moved = place("copy.bin");
    const auto outcome = FileTrash::trash({moved});
    EXPECT_EQ(outcome.moved, std::vector<std::string>{moved.path});
    // The message is evaluated only when the expectation fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(outcome.failed.empty()) << outcome.failed.front().reason;
    struct stat st {};
    // Looked up by short name from the open folder, as the full path would fail for its length
    // whether or not the file had moved.
    EXPECT_NE(::fstatat(fd, "copy.bin", &st, 0), 0);
    EXPECT_TRUE(fs::exists(m_tmp / "xdg/Trash/files/copy.bin"));

    if (::geteuid() == 0) {
        // As a user who may search every folder on the way but not write to the last one.
        const FoundFile locked = place("locked.bin");
        // Other users must be able to pass through these upper folders, or the refusal could come
        // from them instead of the last folder.
        fs::permissions(m_tmp.path(), fs::perms(0755));
        fs::permissions(m_home, fs::perms(0755));
        const auto refused = test::runAsNobody([&] {
            const auto o = FileTrash::trash({locked});
            return o.failed.empty() ? std::string("moved") : o.failed.front().reason;
        });
        EXPECT_EQ(refused, "普通用户没有删除所需的 Unix 权限（父目录 " + path + "）");
        EXPECT_EQ(::fstatat(fd, "locked.bin", &st, 0), 0);
    }
    ::close(fd);
}
