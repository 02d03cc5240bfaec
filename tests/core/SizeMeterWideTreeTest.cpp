// A tree wide enough that the size meter spreads its folders over several threads still measures
// exactly what one walk of it counts.
#include "base/SizeMeter.h"

#include "TestEnv.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

// One plain walk: every folder and file once, each multiply-linked file under its first name
// only, links never followed, nothing below a folder that cannot be read.
int64_t g_blocks = 0;
std::set<std::pair<dev_t, ino_t>> g_seen;

int addEntry(const char*, const struct stat* st, int type, struct FTW*)
{
    if (type == FTW_NS)
        return 0;
    if (type == FTW_D || type == FTW_DNR || st->st_nlink < 2 || g_seen.emplace(st->st_dev, st->st_ino).second)
        g_blocks += st->st_blocks;
    return 0;
}

int64_t referenceSize(const std::string& root)
{
    g_blocks = 0;
    g_seen.clear();
    ::nftw(root.c_str(), addEntry, 32, FTW_PHYS);
    return SizeMeter::bytesFromBlocks(g_blocks);
}

void buildWideTree(const fs::path& root)
{
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 6; ++b) {
            const fs::path dir = root / ("a" + std::to_string(a)) / ("b" + std::to_string(b));
            fs::create_directories(dir);
            for (int f = 0; f < 30; ++f)
                test::writeText(dir / ("f" + std::to_string(f)), std::string(static_cast<size_t>((a * 7 + b * 13 + f * 977) % 20000), 'x'));
        }
    }
    // Second and third names of one file in folders that different threads list.
    const fs::path shared = root / "a0/b0/f1";
    for (int a = 1; a < 12; a += 3)
        fs::create_hard_link(shared, root / ("a" + std::to_string(a)) / "b5" / "again");
    fs::create_symlink("/usr", root / "a3" / "to-usr");
}

TEST(SizeMeterWideTree, EqualsOnePlainWalk)
{
    test::TempDir temp;
    const fs::path root = temp / "tree";
    buildWideTree(root);
    const int64_t expected = referenceSize(root.string());
    for (int round = 0; round < 5; ++round)
        EXPECT_EQ(SizeMeter::measure(root.string()), expected) << "round " << round;
    // Measured as parts of a batch, each part on its own.
    std::vector<std::string> parts;
    for (int a = 0; a < 12; ++a)
        parts.push_back((root / ("a" + std::to_string(a))).string());
    const auto sizes = SizeMeter::measureMany(parts, 6);
    for (const std::string& part : parts)
        EXPECT_EQ(sizes.at(part), referenceSize(part)) << part;
}

// As root, in a fresh copy of this test that is an ordinary user from its start: the meter's
// threads are that user's too.
TEST(SizeMeterWideTree, UnreadableFoldersKeepOnlyTheirOwnBlocks)
{
    ZELVO_RUN_AS_ORDINARY_USER();
    test::TempDir temp;
    const fs::path root = temp / "tree";
    buildWideTree(root);
    const int64_t whole = referenceSize(root.string());
    for (int a = 0; a < 12; a += 2)
        fs::permissions(root / ("a" + std::to_string(a)) / "b1", fs::perms::none);
    const int64_t expected = referenceSize(root.string());
    EXPECT_LT(expected, whole);
    EXPECT_EQ(SizeMeter::measure(root.string()), expected);
}

} // namespace
