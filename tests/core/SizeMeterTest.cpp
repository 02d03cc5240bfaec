/*
 * Builds small trees in a temporary folder and compares the sizes SizeMeter reports with st_blocks
 * read through lstat, so the expected totals come from the same file system the meter walks.
 * Single paths go through measure, lists through measureMany, which can also report to a callback.
 * The tests pin down how links, missing paths, a cancelled token, the worker count and an
 * unreadable folder affect the outcome.
 */
#include "Patience.h"
#include "base/SizeMeter.h"

#include "TestEnv.h"

#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

class SizeMeterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = temp.path();
        ASSERT_FALSE(root.empty());
    }

    std::string path(const std::string& rel) const { return (root / rel).string(); }

    // Missing parent folders are created on the way. The stream is closed when the function
    // returns, so the bytes are handed to the system before a caller measures the file.
    std::string writeFile(const std::string& rel, size_t bytes) const
    {
        const std::string p = path(rel);
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream out(p, std::ios::binary);
        out << std::string(bytes, 'x');
        return p;
    }

    std::string makeDir(const std::string& rel) const
    {
        fs::create_directories(path(rel));
        return path(rel);
    }

    // Uses lstat so that a symbolic link yields its own blocks and not its target's. A failed call
    // marks the test as failed and returns 0 from the zeroed struct.
    static int64_t blocks(const std::string& p)
    {
        struct stat st {};
        EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
        return st.st_blocks;
    }

    test::TempDir temp;
    fs::path root;
};

// Blocks are 512 bytes, and an odd count is rounded up to the next KiB: 3 blocks are 1536 bytes
// and become 2048, 9 blocks are 4608 and become 5120.
TEST(SizeMeterRounding, BlocksBecomeWholeKiB)
{
    struct Case { int64_t blocks; int64_t bytes; };
    for (const Case c : {Case{0, 0}, Case{1, 1024}, Case{2, 1024}, Case{3, 2048}, Case{8, 4096}, Case{9, 5120}})
        EXPECT_EQ(SizeMeter::bytesFromBlocks(c.blocks), c.bytes) << c.blocks;
}

TEST_F(SizeMeterTest, FilesCountAllocatedBlocksNotLength)
{
    const std::string empty = writeFile("empty", 0);
    const std::string small = writeFile("small", 10);
    const std::string sparse = path("sparse");
    {
        int fd = open(sparse.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Growing a file with ftruncate sets its length without writing data, which leaves a hole.
        ASSERT_EQ(ftruncate(fd, 64 << 20), 0);
        close(fd);
    }
    EXPECT_EQ(SizeMeter::measure(empty), 0);
    EXPECT_EQ(SizeMeter::measure(small), SizeMeter::bytesFromBlocks(blocks(small)));
    EXPECT_GT(*SizeMeter::measure(small), 0);
    // A 64 MiB hole occupies (almost) nothing.
    EXPECT_LT(*SizeMeter::measure(sparse), 1 << 20);
}

TEST_F(SizeMeterTest, FolderCountsHardLinksOnceAndNeverFollowsLinks)
{
    // Lies beside the measured tree at 4 MiB. Following either symbolic link below would lift the
    // total past the upper bound checked after the exact comparison.
    const std::string outside = writeFile("outside/big", 4 << 20);
    const std::string tree = makeDir("tree");
    const std::string a = writeFile("tree/a", 20000);
    const std::string linked = writeFile("tree/linked", 50000);
    makeDir("tree/sub/empty");
    ASSERT_EQ(link(linked.c_str(), path("tree/sub/second-name").c_str()), 0);
    ASSERT_EQ(link(linked.c_str(), path("tree/third-name").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), path("tree/to-big-file").c_str()), 0);
    ASSERT_EQ(symlink(path("outside").c_str(), path("tree/sub/to-outside-dir").c_str()), 0);

    // The file with three names, linked, sub/second-name and third-name, enters the sum once; both
    // symbolic links enter with their own blocks only.
    const int64_t expected = blocks(tree) + blocks(a) + blocks(linked) + blocks(path("tree/sub")) +
                             blocks(path("tree/sub/empty")) + blocks(path("tree/to-big-file")) +
                             blocks(path("tree/sub/to-outside-dir"));
    EXPECT_EQ(SizeMeter::measure(tree), SizeMeter::bytesFromBlocks(expected));
    EXPECT_LT(*SizeMeter::measure(tree), 4 << 20);

    // A link measured by itself is only the link; an empty folder is its own blocks.
    EXPECT_EQ(SizeMeter::measure(path("tree/to-big-file")),
              SizeMeter::bytesFromBlocks(blocks(path("tree/to-big-file"))));
    EXPECT_EQ(SizeMeter::measure(path("tree/sub/empty")),
              SizeMeter::bytesFromBlocks(blocks(path("tree/sub/empty"))));

    // Two names of one file measured as separate paths count in both results.
    const auto sizes = SizeMeter::measureMany({linked, path("tree/third-name")}, 6);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes.at(linked), SizeMeter::bytesFromBlocks(blocks(linked)));
    EXPECT_EQ(sizes.at(path("tree/third-name")), sizes.at(linked));
}

TEST_F(SizeMeterTest, MissingPathsAreAbsentNeverZero)
{
    const std::string present = writeFile("present", 100);
    const std::string missing = path("missing");
    EXPECT_EQ(SizeMeter::measure(missing), std::nullopt);
    EXPECT_EQ(SizeMeter::measure(""), std::nullopt);

    // Six workers are allowed, so callbacks may overlap and the list needs a lock. A missing path
    // is still reported, with an empty size, although the returned map leaves it out.
    std::mutex m;
    std::vector<std::pair<std::string, std::optional<int64_t>>> reported;
    const auto sizes = SizeMeter::measureMany({missing, present}, 6, nullptr,
                                              [&](const std::string& p, std::optional<int64_t> size) {
                                                  std::lock_guard lock(m);
                                                  reported.emplace_back(p, size);
                                              });
    EXPECT_EQ(sizes.count(missing), 0u);
    EXPECT_EQ(sizes.count(present), 1u);
    ASSERT_EQ(reported.size(), 2u);
    for (const auto& [p, size] : reported)
        EXPECT_EQ(size.has_value(), p == present) << p;

    EXPECT_TRUE(SizeMeter::measureMany({}, 6).empty());
}

TEST_F(SizeMeterTest, CancelledWalkStopsAtTheEntryMarkWithItsPartialTotal)
{
    // All files have the same length, so the partial total does not depend on the order in which
    // the folder lists them, and f0 can stand for each.
    const std::string flat = makeDir("flat");
    for (int i = 0; i < 2000; ++i)
        writeFile("flat/f" + std::to_string(i), 100);
    const std::string small = makeDir("small");
    for (int i = 0; i < 100; ++i)
        writeFile("small/f" + std::to_string(i), 100);
    const int64_t fileBlocks = blocks(path("flat/f0"));

    // Cancelling before the walk starts makes the stopping point depend on the entry count alone,
    // not on timing.
    auto token = makeCancelToken();
    token->cancel();
    // Entry 1 is the folder, entries 2..1023 its first 1022 files; entry 1024 stops the walk.
    EXPECT_EQ(SizeMeter::measure(flat, token), SizeMeter::bytesFromBlocks(blocks(flat) + 1022 * fileBlocks));
    EXPECT_EQ(SizeMeter::measure(flat), SizeMeter::bytesFromBlocks(blocks(flat) + 2000 * fileBlocks));
    // Below the first mark the token is never read; a file ignores it.
    EXPECT_EQ(SizeMeter::measure(small, token), SizeMeter::measure(small));
    EXPECT_EQ(SizeMeter::measure(path("small/f1"), token), SizeMeter::bytesFromBlocks(fileBlocks));

    bool called = false;
    // A batch drops what was cancelled: where measure returned a partial total, measureMany
    // returns an empty map and calls nobody back.
    const auto sizes = SizeMeter::measureMany({flat, small}, 6, token,
                                              [&](const std::string&, std::optional<int64_t>) { called = true; });
    EXPECT_TRUE(sizes.empty());
    EXPECT_FALSE(called);
}

TEST_F(SizeMeterTest, BatchRunsAtMostTheGivenWidthAtOnce)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 30; ++i)
        paths.push_back(writeFile("w/f" + std::to_string(i), 10));

    // Widths below one are raised to a single worker, so -3 and 0 expect the same peak as 1.
    struct Case { int concurrency; int width; };
    for (const Case c : {Case{-3, 1}, Case{0, 1}, Case{1, 1}, Case{3, 3}, Case{6, 6}}) {
        std::mutex m;
        std::condition_variable cv;
        int inside = 0, most = 0, arrived = 0;
        // The first `width` callbacks wait for each other, so a correct pool reaches its width
        // exactly; any extra worker would show up while they wait.
        const auto sizes = SizeMeter::measureMany(paths, c.concurrency, nullptr,
                                                  [&](const std::string&, std::optional<int64_t>) {
                                                      std::unique_lock lock(m);
                                                      most = std::max(most, ++inside);
                                                      // With width 3 the first two callbacks wait and
                                                      // release the lock; the third raises arrived to 3
                                                      // and wakes them, by which time inside has reached
                                                      // 3. Later callbacks pass straight through.
                                                      if (++arrived <= c.width) {
                                                          cv.notify_all();
                                                          // The time limit lets a pool that is too narrow go
                                                          // on and fail the check on most, where an open-ended
                                                          // wait would hang.
                                                          cv.wait_for(lock, test::patience(std::chrono::seconds(20)),
                                                                      [&] { return arrived >= c.width; });
                                                      }
                                                      --inside;
                                                  });
        EXPECT_EQ(sizes.size(), paths.size()) << c.concurrency;
        EXPECT_EQ(most, c.width) << c.concurrency;
        EXPECT_EQ(arrived, 30) << c.concurrency;
    }
}

TEST_F(SizeMeterTest, UnreadableSubfolderKeepsOnlyItsOwnBlocks)
{
    const std::string tree = makeDir("tree");
    const std::string file = writeFile("tree/file", 5000);
    const std::string locked = makeDir("tree/locked");
    writeFile("tree/locked/hidden", 1 << 20);
    const int64_t expected = blocks(tree) + blocks(file) + blocks(locked);
    // Other users need to be able to enter the temporary folder, or the unprivileged walk would
    // fail at its root.
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);

    // Root reads every folder, so the walk runs where root's rights are given up.
    if (::geteuid() != 0 && ::access(locked.c_str(), R_OK) == 0)
        GTEST_SKIP() << "cannot lock a folder away from this user";
    const auto measured = test::answerAsNobody([&] {
        const auto size = SizeMeter::measure(tree);
        // The answer travels back as text, so a missing size is written as -1, which no expected
        // total can equal.
        return std::to_string(size ? *size : -1);
    });
    if (!measured)
        GTEST_SKIP() << "cannot drop privileges here";
    const int64_t answer = std::stoll(*measured);
    EXPECT_EQ(answer, SizeMeter::bytesFromBlocks(expected));
}

} // namespace
