#include "files/FileScanner.h"

#include "TestEnv.h"
#include "UpdateTestSupport.h"
#include "base/FileIO.h"
#include "platform/FileMetadata.h"

#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>
#include <unordered_set>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

using test::sha256Hex;

std::string randomBytes(size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(gen() & 0xFF);
    return out;
}

// A home folder in a temporary tree; the scanner treats it as the user's home.
class FileScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_tmp.path().empty());
        m_root = m_tmp.path();
        m_home = (m_root / "home").string();
        fs::create_directories(m_home);
        m_env.set("ZELVO_CAPTURE", "1");
        m_env.set("ZELVO_DEMO_HOME", m_home);
    }

    std::string write(const std::string& rel, const std::string& content)
    {
        const fs::path p = fs::path(m_home) / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string write(const std::string& rel, size_t size, unsigned seed) { return write(rel, randomBytes(size, seed)); }

    std::set<std::string> largeNames(int64_t minSize)
    {
        std::set<std::string> out;
        for (const auto& f : FileScanner::largeFiles({m_home}, minSize))
            out.insert(f.path.substr(m_home.size() + 1));
        return out;
    }

    test::TempDir m_tmp;
    test::ScopedEnv m_env;
    fs::path m_root;
    std::string m_home;
};

class DatedMetadata final : public platform::FileMetadata {
public:
    std::map<std::string, Date> dates;
    std::optional<Date> creationDate(int, const char*, const std::string& path) override
    {
        auto it = dates.find(path);
        return it == dates.end() ? std::nullopt : std::optional<Date>(it->second);
    }
    bool isPackage(std::string_view name) override { return base->isPackage(name); }
    bool isLocalCopyCurrent(const std::string& path) override { return !path.ends_with(".icloud-pending"); }
    std::shared_ptr<platform::FileMetadata> base = platform::FileMetadata::makeDefault();
};

} // namespace

TEST(FileKind, ByExtension)
{
    const std::pair<const char*, FileKind> cases[] = {
        {"/a/Movie.MOV", FileKind::video}, {"/a/backup.tar.gz", FileKind::archive}, {"/a/x.qcow2", FileKind::installer},
        {"/a/photo.HEIC", FileKind::image}, {"/a/song.flac", FileKind::audio}, {"/a/book.epub", FileKind::document},
        {"/a/README", FileKind::other}, {"/a/notes.txt", FileKind::other}, {"/a.mp4/file", FileKind::other},
        {"/a/trailing.", FileKind::other},
    };
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(fileKindOf(path), kind) << path;
    for (FileKind kind : allFileKinds())
        EXPECT_EQ(fileKindFromString(toString(kind)), kind);
    EXPECT_EQ(fileKindFromString("Video"), std::nullopt);
    EXPECT_EQ(name(FileKind::installer), "安装包与磁盘映像");
}

TEST_F(FileScannerTest, WalkSkipsWhatItMust)
{
    write("Documents/big.bin", 4096, 1);
    write("Library/Caches/big.bin", 4096, 2);            // home's Library
    write("Documents/Library/kept.bin", 4096, 3);        // a Library elsewhere is walked
    write("code/node_modules/dep.bin", 4096, 4);
    write("code/Node_Modules/walked.bin", 4096, 5);      // names compare case included
    write("code/Pods/x.bin", 4096, 6);
    write(".hidden.bin", 4096, 7);
    write(".config/inside.bin", 4096, 8);
    write("Applications/Tool.app/Contents/binary", 4096, 9);
    write("Pictures/Photos Library.photoslibrary/x.jpg", 4096, 10);
    write("Documents/Mobile Documents/synced.bin", 4096, 12); // protected wherever it lies
    write("Documents/work.keychain/inner.bin", 4096, 13);
    fs::create_symlink(m_home + "/Documents/big.bin", m_home + "/link.bin");
    fs::create_directories(m_home + "/linkdir-target");
    write("linkdir-target/reached.bin", 4096, 11);
    fs::create_directory_symlink(m_home + "/linkdir-target", m_home + "/Documents/linkdir");

    EXPECT_EQ(largeNames(1), (std::set<std::string>{"Documents/big.bin", "Documents/Library/kept.bin",
                                                     "code/Node_Modules/walked.bin", "linkdir-target/reached.bin"}));
}

TEST_F(FileScannerTest, LargeFilesOrderAndCap)
{
    for (int i = 0; i < 500; ++i)
        write("many/f" + std::to_string(i), "x");
    write("many/empty", "");
    const auto found = FileScanner::largeFiles({m_home}, 0);
    ASSERT_EQ(found.size(), 500u);
    for (const auto& f : found)
        EXPECT_NE(f.path, m_home + "/many/empty") << "the smallest file is the one left out";

    // The threshold and the listed size are both what a removal frees: a sparse file with no
    // data is not large, however long it claims to be; one partly written counts its data.
    const std::string sparse = m_home + "/sparse.img";
    { std::ofstream(sparse) << ""; }
    fs::resize_file(sparse, 300 * 1'048'576);
    const std::string partly = m_home + "/partly.img";
    {
        std::ofstream out(partly, std::ios::binary);
        out << std::string(2 * 1'048'576, 'p');
    }
    fs::resize_file(partly, 400 * 1'048'576);
    const std::string dense = write("dense.bin", 1'200'000, 12);
    const auto big = FileScanner::largeFiles({m_home}, 1'048'576);
    ASSERT_EQ(big.size(), 2u);
    EXPECT_EQ(big[0].path, partly);
    EXPECT_EQ(big[1].path, dense);
    for (const auto& f : big)
        EXPECT_GE(f.sizeBytes, 1'048'576) << f.path;
    EXPECT_EQ(big[0].length, 400 * 1'048'576);
    EXPECT_LT(big[0].sizeBytes, big[0].length);
    EXPECT_EQ(big[0].kind, FileKind::installer);
    EXPECT_TRUE(big[0].modified.has_value());
    EXPECT_NE(big[0].inode, 0u);
}

TEST_F(FileScannerTest, ProgressEvery500Files)
{
    for (int i = 0; i < 1200; ++i)
        write((i < 600 ? "a/" : "b/") + std::to_string(i), "");
    write(".icloud-skip/x", "");
    std::vector<std::pair<int, std::string>> calls;
    FileScanner::largeFiles({m_home}, 0, {}, [&](int n, const std::string& folder) { calls.emplace_back(n, folder); });
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, 500);
    EXPECT_EQ(calls[1].first, 1000);
    for (const auto& c : calls)
        EXPECT_TRUE(c.second == m_home + "/a" || c.second == m_home + "/b") << c.second;
    // 600 files per folder: the 500th lies in the first folder walked, the 1000th in the second.
    EXPECT_NE(calls[0].second, calls[1].second);
}

TEST_F(FileScannerTest, CloudPlaceholdersCountButAreNotListed)
{
    auto meta = std::make_shared<DatedMetadata>();
    platform::FileMetadata::Scoped guard(meta);
    for (int i = 0; i < 499; ++i)
        write("d/" + std::to_string(i), "");
    write("d/z.icloud-pending", "");
    int reports = 0;
    const auto found = FileScanner::largeFiles({m_home}, 0, {}, [&](int, const std::string&) { ++reports; });
    EXPECT_EQ(found.size(), 499u);
    EXPECT_EQ(reports, 1);
}

TEST_F(FileScannerTest, CancelledWalk)
{
    write("a.bin", 2'000'000, 1);
    write("b.bin", 2'000'000, 1);
    auto token = makeCancelToken();
    token->cancel();
    EXPECT_TRUE(FileScanner::largeFiles({m_home}, 1, token).empty());
    EXPECT_TRUE(FileScanner::duplicates({m_home}, 1, token).empty());
}

TEST_F(FileScannerTest, PartialHashBoundary)
{
    const std::string exact = randomBytes(131'072, 3);
    const std::string over = randomBytes(131'073, 4);
    EXPECT_EQ(FileScanner::partialHash(write("exact", exact)), sha256Hex(exact.substr(0, 65'536)));
    EXPECT_EQ(FileScanner::partialHash(write("over", over)),
              sha256Hex(over.substr(0, 65'536) + over.substr(over.size() - 65'536)));
    EXPECT_EQ(FileScanner::partialHash(write("empty", "")), std::nullopt);
    EXPECT_EQ(FileScanner::partialHash(m_home + "/missing"), std::nullopt);
}

TEST_F(FileScannerTest, FullHashRequiresEveryByte)
{
    const std::string content = randomBytes(5'000'000, 5);
    const std::string path = write("whole.bin", content);
    EXPECT_EQ(FileScanner::fullHash(path, content.size()), sha256Hex(content));
    // Fewer bytes than measured (the file shrank, or a read ended early) never yields a digest.
    EXPECT_EQ(FileScanner::fullHash(path, content.size() + 1), std::nullopt);
    auto token = makeCancelToken();
    token->cancel();
    EXPECT_EQ(FileScanner::fullHash(path, content.size(), token), std::nullopt);
}

TEST_F(FileScannerTest, DuplicateGroups)
{
    const std::string ten = randomBytes(10'485'760, 7);
    const std::string a = write("one/a.mov", ten);
    const std::string b = write("two/b.mov", ten);
    const std::string c = write("three/c.mov", ten);

    // Two hard links to one file are one file.
    const std::string single = write("links/orig.bin", 2'000'000, 8);
    fs::create_hard_link(single, m_home + "/links/hard.bin");

    // Three copies of which two are hard links make a group of two.
    const std::string trio = randomBytes(1'500'000, 9);
    const std::string t1 = write("trio/t1", trio);
    fs::create_hard_link(t1, m_home + "/trio/t1-link");
    const std::string t2 = write("trio/t2", trio);

    // Same length, same head and tail, different middle: no group.
    std::string middle = randomBytes(1'100'000, 10);
    write("mid/m1", middle);
    middle[550'000] ^= 0x55;
    write("mid/m2", middle);

    // Below the threshold: ignored.
    write("small/s1", "same");
    write("small/s2", "same");

    const auto groups = FileScanner::duplicates({m_home}, FileScanner::duplicateMin);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].id, sha256Hex(ten));
    EXPECT_EQ(groups[0].files.size(), 3u);
    EXPECT_EQ(groups[0].reclaimableBytes(), 2 * groups[0].fileBytes());
    EXPECT_EQ(groups[0].files[0].sizeBytes, groups[0].fileBytes());
    EXPECT_EQ(groups[1].id, sha256Hex(trio));
    ASSERT_EQ(groups[1].files.size(), 2u);
    std::set<std::string> trioPaths{groups[1].files[0].path, groups[1].files[1].path};
    EXPECT_TRUE(trioPaths.count(t2));
    (void)a; (void)b; (void)c;
}

TEST_F(FileScannerTest, ManyCopiesAndLookAlikesOfOneLength)
{
    // One length, one head and tail: nine copies of one content, two copies of a second content
    // that differs from it deep in the middle, and single files differing near the start of the
    // middle, in its last byte before the tail, and by one byte more in length.
    const std::string original = randomBytes(700'001, 13);
    std::set<std::string> copies;
    for (int i = 0; i < 9; ++i)
        copies.insert(write("copies/c" + std::to_string(i), original));
    std::string other = original;
    other[400'000] ^= 0x01;
    const std::set<std::string> others = {write("others/o1", other), write("others/o2", other)};
    for (const size_t at : {65'536u, 634'464u}) {
        std::string lone = original;
        lone[at] ^= 0x01;
        write("lone/at" + std::to_string(at), lone);
    }
    write("lone/longer", original + "x");

    const auto groups = FileScanner::duplicates({m_home}, 1);
    ASSERT_EQ(groups.size(), 2u);
    std::set<std::set<std::string>> found;
    for (const auto& group : groups) {
        std::set<std::string> paths;
        for (const auto& f : group.files)
            paths.insert(f.path);
        EXPECT_EQ(group.id, sha256Hex(paths == others ? other : original));
        found.insert(paths);
    }
    EXPECT_EQ(found, (std::set<std::set<std::string>>{copies, others}));
    EXPECT_EQ(groups[0].files.size(), 9u) << "the group that frees most comes first";
}

TEST_F(FileScannerTest, SmallFilesOfOneLengthFewOrMany)
{
    // The few small files of a length are compared in memory, many are digested one by one: both
    // find the same groups. Three copies (one with a second name), two copies, and files alike in
    // length only.
    const std::string a = randomBytes(1'000, 31), b = randomBytes(1'000, 32);
    for (const int others : {1, 700}) {
        const std::string dir = "few-or-many-" + std::to_string(others);
        const std::string a1 = write(dir + "/x/a1", a);
        write(dir + "/y/a2", a);
        write(dir + "/a3", a);
        fs::create_hard_link(a1, m_home + "/" + dir + "/x/a1-again");
        write(dir + "/b1", b);
        write(dir + "/z/b2", b);
        for (int i = 0; i < others; ++i)
            write(dir + "/other/o" + std::to_string(i), 1'000, 100 + static_cast<unsigned>(i));

        const auto groups = FileScanner::duplicates({m_home + "/" + dir}, 1);
        ASSERT_EQ(groups.size(), 2u) << others;
        EXPECT_EQ(groups[0].id, sha256Hex(a));
        EXPECT_EQ(groups[0].files.size(), 3u);
        EXPECT_EQ(groups[1].id, sha256Hex(b));
        EXPECT_EQ(groups[1].files.size(), 2u);
    }
}

// Every prefilter key made equal for the life of the guard.
struct CollidingPrefilter {
    explicit CollidingPrefilter(bool on) { FileScanner::setPrefilterCollisionsForTesting(on); }
    ~CollidingPrefilter() { FileScanner::setPrefilterCollisionsForTesting(false); }
    CollidingPrefilter(const CollidingPrefilter&) = delete;
    CollidingPrefilter& operator=(const CollidingPrefilter&) = delete;
};

struct BeforeComparing {
    explicit BeforeComparing(std::function<void()> hook) { FileScanner::setBeforeComparingForTesting(std::move(hook)); }
    ~BeforeComparing() { FileScanner::setBeforeComparingForTesting({}); }
    BeforeComparing(const BeforeComparing&) = delete;
    BeforeComparing& operator=(const BeforeComparing&) = delete;
};

using GroupMap = std::map<std::string, std::set<std::string>>; // id -> paths

GroupMap groupMap(const std::vector<DuplicateGroup>& groups)
{
    GroupMap out;
    for (const auto& group : groups) {
        std::set<std::string> paths;
        for (const auto& f : group.files)
            paths.insert(f.path);
        EXPECT_TRUE(out.emplace(group.id, paths).second) << "two groups of one id " << group.id;
    }
    return out;
}

// What a plain comparison of whole contents groups: every content that two or more files hold.
GroupMap plainGroups(const std::map<std::string, std::string>& contentOf)
{
    std::map<std::string, std::set<std::string>> byContent;
    for (const auto& [path, content] : contentOf)
        byContent[content].insert(path);
    GroupMap out;
    for (const auto& [content, paths] : byContent)
        if (paths.size() >= 2 && !content.empty())
            out[sha256Hex(content)] = paths;
    return out;
}

// Drops a file's pages from the page cache (written back first, so they can go): the search then
// reads it from the disk, its reads finding the data not there yet.
void evict(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

std::string flipped(std::string content, size_t at)
{
    content[at] = static_cast<char>(content[at] ^ 0x5A);
    return content;
}

TEST_F(FileScannerTest, PrefilterCollisionsStillGiveExactGroups)
{
    // Files alike in length, and many alike in head and tail too, differing at the edges of what
    // the prefilter reads; a class of one length and one head and tail larger than one comparison
    // takes; small files of a length too common to be compared in memory. With every prefilter key
    // equal, only the bytes can tell them apart.
    std::map<std::string, std::string> contentOf;
    const auto put = [&](const std::string& rel, const std::string& content) {
        contentOf[write(rel, content)] = content;
    };
    const std::string large = randomBytes(700'001, 51);
    for (int i = 0; i < 3; ++i)
        put("large/copy" + std::to_string(i), large);
    for (int i = 0; i < 2; ++i)
        put("large/middle" + std::to_string(i), flipped(large, 350'000));
    for (const size_t at : {size_t{0}, size_t{16'383}, size_t{16'384}, size_t{65'536}, size_t{700'001 - 16'385},
                            size_t{700'001 - 16'384}, size_t{700'000}})
        put("large/lone" + std::to_string(at), flipped(large, at));
    const std::string crowd = randomBytes(100'000, 52);
    for (int i = 0; i < 40; ++i)
        put("crowd/f" + std::to_string(i), i < 36 ? flipped(crowd, 50'000 + static_cast<size_t>(i % 3))
                                                  : flipped(crowd, 60'000 + static_cast<size_t>(i)));
    for (int i = 0; i < 30; ++i)
        put("common/c" + std::to_string(i), randomBytes(20'000, 60 + static_cast<unsigned>(i % 7)));
    put("tiny/t1", "same bytes");
    put("tiny/t2", "same bytes");
    put("tiny/t3", "same byteS");
    const GroupMap expected = plainGroups(contentOf);
    ASSERT_EQ(expected.size(), 2u + 3u + 7u + 1u);

    // With a token the reads never wait in the kernel: from a cold cache they come back empty or
    // short until the disk delivers.
    struct Case {
        bool collide, stoppable;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        const CollidingPrefilter seam(c.collide);
        if (c.stoppable)
            for (const auto& entry : contentOf)
                evict(entry.first);
        const auto token = c.stoppable ? makeCancelToken() : CancelTokenPtr();
        EXPECT_EQ(groupMap(FileScanner::duplicates({m_home}, 1, token)), expected)
            << "keys all equal: " << c.collide << ", with a token from a cold cache: " << c.stoppable;
    }
}

TEST_F(FileScannerTest, FilesChangedAfterThePrefilterAreComparedAsTheyAreThen)
{
    // Between the prefilter's reads and the comparison: a copy changes in its middle, one shrinks,
    // one grows, one goes; a file that differed becomes a copy. Groups hold only files whose bytes
    // were equal when compared, each named by the digest of those bytes.
    const std::string a = randomBytes(300'000, 71), b = randomBytes(300'000, 72), c = randomBytes(300'000, 73),
                      d = randomBytes(300'000, 74), e = randomBytes(300'000, 75);
    for (const int run : {0, 1, 2}) {
        const bool collide = run == 1;
        const bool stoppable = run == 2; // reads that never wait in the kernel
        const std::string dir = run == 0 ? "plain/" : run == 1 ? "colliding/" : "stoppable/";
        const std::string path = m_home + "/" + dir;
        for (const char* name : {"a1", "a2", "a3"})
            write(dir + name, a);
        write(dir + "b1", b);
        write(dir + "b2", b);
        write(dir + "c1", c);
        write(dir + "c2", c);
        write(dir + "d1", d);
        write(dir + "d2", flipped(d, 150'000));
        for (const char* name : {"e1", "e2", "e3"})
            write(dir + name, e);
        bool called = false;
        const BeforeComparing hook([&] {
            called = true;
            std::fstream(path + "a3", std::ios::in | std::ios::out | std::ios::binary).seekp(150'000).put('!');
            fs::resize_file(path + "b2", 299'999);
            std::ofstream(path + "c2", std::ios::app | std::ios::binary) << 'x';
            std::ofstream(path + "d2", std::ios::binary) << d;
            fs::remove(path + "e3");
        });
        const CollidingPrefilter seam(collide);
        const GroupMap found = groupMap(FileScanner::duplicates({path}, 1, stoppable ? makeCancelToken() : nullptr));
        ASSERT_TRUE(called);
        EXPECT_EQ(found, (GroupMap{{sha256Hex(a), {path + "a1", path + "a2"}},
                                   {sha256Hex(d), {path + "d1", path + "d2"}},
                                   {sha256Hex(e), {path + "e1", path + "e2"}}}))
            << "keys all equal: " << collide << ", with a token: " << stoppable;
    }
}

TEST_F(FileScannerTest, FoldersBeyondTheDescriptorBudgetAreOpenedForEachUse)
{
    // A low limit on open files leaves the search few folders to keep open; the others are opened
    // for each file and closed again, and every copy is still found.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::map<std::string, std::string> contentOf;
    for (int i = 0; i < 60; ++i) {
        for (const size_t size : {size_t{1'000}, size_t{100'000}}) {
            const std::string content = randomBytes(size, 200 + static_cast<unsigned>(i) * 2 + (size > 1'000));
            const std::string name = "s" + std::to_string(size) + "-" + std::to_string(i);
            contentOf[write("f" + std::to_string(i) + "/" + name, content)] = content;
            contentOf[write("f" + std::to_string((i + 1) % 60) + "/" + name + "-copy", content)] = content;
        }
    }
    struct rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_max, 560);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto groups = FileScanner::duplicates({m_home}, 1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(groupMap(groups), plainGroups(contentOf));
    EXPECT_EQ(groups.size(), 120u);
}

// Copies deeper than the longest path the system opens in one call are read all the same: small
// ones compared in memory, the others by prefilter and then byte by byte, each opened relative to
// its folder.
TEST_F(FileScannerTest, CopiesDeeperThanTheLongestPathAreFound)
{
    // Made one folder at a time, each relative to the last: the whole path is too long to name.
    const auto deepFolder = [](const std::string& start) {
        std::string path = start;
        fileio::UniqueFd at(::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const std::string name(200, 'd');
        for (int i = 0; i < 24 && at; ++i) {
            ::mkdirat(at.get(), name.c_str(), 0755);
            at = fileio::UniqueFd(::openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            path += "/" + name;
        }
        return std::pair{std::move(at), path};
    };
    const auto made = deepFolder(m_home);
    const fileio::UniqueFd& deep = made.first;
    const std::string& deepPath = made.second;
    ASSERT_TRUE(deep);
    ASSERT_GT(deepPath.size(), static_cast<size_t>(PATH_MAX));
    const auto put = [&](const char* name, const std::string& content) {
        const fileio::UniqueFd fd(::openat(deep.get(), name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd);
        ASSERT_TRUE(fileio::writeAll(fd.get(), content));
    };
    const std::string small = randomBytes(1'000, 41), large = randomBytes(300'000, 42);
    put("small-1", small);
    put("large-1", large);
    write("small-2", small); // one copy of each near the top
    write("large-2", large);
    // Small files of a length too common to be compared in memory: read by the prefilter first,
    // then compared, each time opened relative to the deep folder.
    GroupMap expected = {{sha256Hex(small), {deepPath + "/small-1", m_home + "/small-2"}},
                         {sha256Hex(large), {deepPath + "/large-1", m_home + "/large-2"}}};
    for (int i = 0; i < 20; ++i) {
        const std::string common = randomBytes(30'000, 300 + static_cast<unsigned>(i % 10));
        const std::string name = "common-" + std::to_string(i);
        put(name.c_str(), common);
        expected[sha256Hex(common)].insert(deepPath + "/" + name);
    }

    for (const bool collide : {false, true}) {
        const CollidingPrefilter seam(collide);
        EXPECT_EQ(groupMap(FileScanner::duplicates({m_home}, 1)), expected) << "keys all equal: " << collide;
    }
}

TEST_F(FileScannerTest, GroupOrderOldestFirstThenPath)
{
    auto meta = std::make_shared<DatedMetadata>();
    platform::FileMetadata::Scoped guard(meta);
    const std::string content = randomBytes(1'200'000, 11);
    const std::string undated = write("a-undated", content);
    const std::string late = write("b-late", content);
    const std::string tieZ = write("z-tie", content);
    const std::string tieY = write("y-tie", content);
    const auto t0 = std::chrono::system_clock::from_time_t(1'700'000'000);
    meta->dates[late] = t0 + std::chrono::hours(5);
    meta->dates[tieZ] = t0;
    meta->dates[tieY] = t0;

    const auto groups = FileScanner::duplicates({m_home}, 1);
    ASSERT_EQ(groups.size(), 1u);
    std::vector<std::string> order;
    for (const auto& f : groups[0].files)
        order.push_back(f.path);
    EXPECT_EQ(order, (std::vector<std::string>{tieY, tieZ, late, undated}));
}

TEST_F(FileScannerTest, UnreadableFileJoinsNoGroup)
{
    const std::string content = randomBytes(1'300'000, 12);
    write("r/one", content);
    write("r/two", content);
    const std::string locked = write("r/three", content);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // Root reads any file, so the scan runs in a child that gives up its privileges.
    fs::permissions(m_root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                | fs::perms::others_read | fs::perms::others_exec);
    const auto answer = test::answerAsNobody([&] {
        const auto groups = FileScanner::duplicates({m_home}, 1);
        return std::to_string(groups.size() == 1 ? static_cast<int>(groups[0].files.size()) : -static_cast<int>(groups.size()));
    });
    ASSERT_TRUE(answer) << "cannot give up root here";
    const int files = std::stoi(*answer);
    EXPECT_EQ(files, 2) << "the unreadable copy must stay out of the group";
}

TEST_F(FileScannerTest, HashingNeverBlocksOnSomethingElse)
{
    // A file swapped for a FIFO after the walk must not stall the scan waiting for a writer.
    const std::string fifo = m_home + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(FileScanner::partialHash(fifo), std::nullopt);
    EXPECT_EQ(FileScanner::fullHash(fifo, 0), std::nullopt);
    fs::create_directories(m_home + "/folder");
    EXPECT_EQ(FileScanner::fullHash(m_home + "/folder", 0), std::nullopt);
}

TEST_F(FileScannerTest, StopWhileHashingReturnsNoGroups)
{
    // A pair of small copies that any finished search groups, and a pair of sparse 2 GiB files of
    // equal length and equal head and tail, which the search has to read in full. The stop comes
    // once the search holds one of the big files open: the walk opens folders only, so it is
    // hashing by then.
    write("small/a", randomBytes(200'000, 21));
    write("small/b", randomBytes(200'000, 21));
    std::set<std::string> big;
    for (const char* name : {"big/one.img", "big/two.img"}) {
        const std::string path = write(name, "");
        fs::resize_file(path, 2'147'483'648);
        big.insert(path);
    }
    const auto holdsBigFileOpen = [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
            const auto target = fs::read_symlink(entry.path(), ec);
            if (!ec && big.count(target.string()))
                return true;
        }
        return false;
    };

    auto token = makeCancelToken();
    std::atomic<bool> returned{false};
    std::vector<DuplicateGroup> groups = {DuplicateGroup{"unset", {}}};
    std::thread search([&] {
        groups = FileScanner::duplicates({m_home}, 1, token);
        returned = true;
    });
    bool sawOpen = false;
    while (!returned && !(sawOpen = holdsBigFileOpen()))
        std::this_thread::yield();
    token->cancel();
    search.join();
    ASSERT_TRUE(sawOpen) << "the search ended before it read the big files";
    EXPECT_TRUE(groups.empty()) << "a stopped search returns no groups, not the small pair it had found";
    EXPECT_FALSE(holdsBigFileOpen()) << "every file is closed once the search returns";
}

TEST(FoundFileRecord, HashCoversEveryField)
{
    FoundFile a;
    a.path = "/x/a.mov";
    a.sizeBytes = 4096;
    a.created = std::chrono::system_clock::from_time_t(1'700'000'000);
    FoundFile b = a;
    EXPECT_EQ(std::hash<FoundFile>{}(a), std::hash<FoundFile>{}(b));
    b.device = 7;
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<FoundFile>{}(a), std::hash<FoundFile>{}(b));
    const std::unordered_set<DuplicateGroup> groups = {DuplicateGroup{"d", {a, b}}, DuplicateGroup{"d", {a, b}},
                                                        DuplicateGroup{"d", {b, a}}};
    EXPECT_EQ(groups.size(), 2u);
}
