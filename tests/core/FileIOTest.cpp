/*
 * Tests the file helpers against real files in a temporary folder: bytes go out through writeAll
 * on an owned descriptor and come back through readFile, which takes a size cap and a choice of
 * failing or truncating. Failures show as false or an empty optional, and several tests read errno
 * right after the call to learn the reason. The rest cover paths too long for one system call and
 * the hand-over of descriptor ownership.
 */
#include "FullDisk.h"
#include "TestEnv.h"
#include "base/FileIO.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <climits>
#include <cerrno>
#include <unistd.h>

using namespace zelvo;
using namespace zelvo::fileio;

namespace {

TEST(FileIOTest, WriteAllThenReadBackAcrossSeveralChunks)
{
    test::TempDir dir;
    const std::string path = dir / "data";
    std::string bytes(200000, '\0');
    // 7 is odd, so the pattern runs through all 256 byte values before it repeats.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    {
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(fd);
        EXPECT_TRUE(writeAll(fd.get(), bytes));
    }
    // The cap equals the file's exact length, which OverLimit::fail still accepts.
    EXPECT_EQ(readFile(path, bytes.size(), OverLimit::fail), bytes);
}

TEST(FileIOTest, WriteAllReportsWhyItFailed)
{
    UniqueFd readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(readOnly);
    errno = 0;
    EXPECT_FALSE(writeAll(readOnly.get(), "x"));
    EXPECT_EQ(errno, EBADF);
    EXPECT_TRUE(writeAll(readOnly.get(), "")); // nothing to write is no failure
}

// A disk that fills in the middle of the data: the write is cut short, and writeAll says so
// instead of taking the bytes that fitted for all of them.
TEST(FileIOTest, WriteAllFailsWhereTheDiskFillsUp)
{
    test::TempDir dir;
    const std::string path = dir / "data";
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    for (const rlim_t room : {rlim_t{0}, rlim_t{1000}}) {
        // ftruncate leaves the file offset alone; the lseek makes each round start at byte 0
        // whatever the last one wrote.
        ASSERT_EQ(::ftruncate(fd.get(), 0), 0);
        ASSERT_EQ(::lseek(fd.get(), 0, SEEK_SET), 0);
        test::FullDisk full(room);
        ASSERT_TRUE(full.active());
        errno = 0;
        // With room for 1000 of the 4000 bytes, the part that fits stays in the file, as the size
        // check below shows, yet the result is false.
        EXPECT_FALSE(writeAll(fd.get(), std::string(4000, 'x'))) << room;
        EXPECT_EQ(errno, EFBIG) << room;
        struct stat st {};
        ASSERT_EQ(::fstat(fd.get(), &st), 0);
        EXPECT_EQ(static_cast<rlim_t>(st.st_size), room);
    }
}

TEST(FileIOTest, CapEitherFailsOrTruncates)
{
    test::TempDir dir;
    const std::string path = dir / "data";
    test::writeText(path, "0123456789");
    struct Case {
        size_t cap;
        OverLimit overLimit;
        std::optional<std::string> expected;
    };
    // The file holds 10 bytes, so a cap of 10 is not exceeded in either mode. A cap of 0 with
    // truncate gives an empty string, which is distinct from no value.
    const Case cases[] = {
        {10, OverLimit::fail, "0123456789"},
        {10, OverLimit::truncate, "0123456789"},
        {9, OverLimit::fail, std::nullopt},
        {4, OverLimit::truncate, "0123"},
        {0, OverLimit::truncate, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readFile(path, c.cap, c.overLimit), c.expected) << c.cap;
}

TEST(FileIOTest, ReadFileFailsOnMissingFilesFoldersAndRefusedLinks)
{
    test::TempDir dir;
    test::writeText(dir / "target", "text");
    std::filesystem::create_symlink(dir / "target", dir / "link");
    EXPECT_EQ(readFile(dir / "missing", 100, OverLimit::fail), std::nullopt);
    EXPECT_EQ(readFile(dir.path(), 100, OverLimit::fail), std::nullopt);
    EXPECT_EQ(readFile(dir / "link", 100, OverLimit::fail), "text");
    EXPECT_EQ(readFile(dir / "link", 100, OverLimit::fail, O_NOFOLLOW), std::nullopt);
}

TEST(FileIOTest, OpenPathReachesPathsLongerThanTheSystemTakesInOneCall)
{
    test::TempDir dir;
    std::string path = dir.path().string();
    UniqueFd at = openPath(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string name(250, 'n');
    // Each round adds 251 characters: from a 20-character start, 16 rounds give 4036 and the 17th
    // gives 4287, past a PATH_MAX of 4096.
    while (at && path.size() <= PATH_MAX) {
        ASSERT_EQ(::mkdirat(at.get(), name.c_str(), 0755), 0);
        // The new folder is opened before the assignment replaces its parent's descriptor, so
        // at.get() is still valid here.
        at = UniqueFd(::openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        path += "/" + name;
    }
    ASSERT_TRUE(at);
    {
        const UniqueFd file(::openat(at.get(), "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(file && writeAll(file.get(), "deep"));
    }
    ASSERT_EQ(::symlinkat("file", at.get(), "link"), 0);
    // Confirms the premise: a plain open refuses this path, so the reads below can't succeed
    // through one.
    ASSERT_EQ(::open((path + "/file").c_str(), O_RDONLY | O_CLOEXEC), -1);
    ASSERT_EQ(errno, ENAMETOOLONG);

    EXPECT_EQ(readFile(path + "/file", 100, OverLimit::fail), "deep");
    EXPECT_EQ(readFile(path + "/link", 100, OverLimit::fail), "deep");
    EXPECT_EQ(readFile(path + "/link", 100, OverLimit::fail, O_NOFOLLOW), std::nullopt);
    EXPECT_EQ(readFile(path + "/missing", 100, OverLimit::fail), std::nullopt);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(readFile(path + "/file/", 100, OverLimit::fail), std::nullopt); // a folder was asked for
    EXPECT_TRUE(openPath(path + "//", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(readFile(path, 100, OverLimit::fail), std::nullopt); // a folder is no file
}

TEST(FileIOTest, UniqueFdClosesOnceAndHandsOver)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const int raw = fds[0];
    ::close(fds[1]);
    UniqueFd a(raw);
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), raw);
    const int released = b.release();
    EXPECT_FALSE(b);
    // F_GETFD succeeds only on an open descriptor, and the flag it returns is the one pipe2 set.
    EXPECT_EQ(::fcntl(released, F_GETFD), FD_CLOEXEC); // release left it open
    {
        UniqueFd c(released);
    }
    EXPECT_EQ(::fcntl(released, F_GETFD), -1); // the owner closed it
}

} // namespace
