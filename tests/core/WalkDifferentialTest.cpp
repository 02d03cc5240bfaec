// Random trees, made from fixed seeds, walked by the folder walk, the size meter and the file
// searches, each result compared with a plain one-thread walk of the same tree done here: several
// thread counts, ordered and not, hard links, links, locked folders, copies and near-copies, and
// stops from another thread in the middle of a walk.
#include "base/FolderWalk.h"
#include "base/SizeMeter.h"
#include "files/FileScanner.h"

#include "Patience.h"
#include "TestEnv.h"
#include "Unprivileged.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {
namespace walkdiff {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Only a hang comes near these: every call here takes well under a second. They grow with the
// machine's slowness (ZELVO_TEST_TIME_SCALE), so a loaded machine or a sanitizer build only waits
// longer.
const auto kLimit = test::patience(60s);
const auto kAfterStop = test::patience(10s);

// Waits for `result` until `limit`; then calls `stop` and gives none. A call that does not return
// even after being stopped ends the run with a message instead of holding the suite until the
// runner's time limit.
template <typename T>
std::optional<T> await(std::future<T>& result, std::chrono::milliseconds limit, const std::function<void()>& stop,
                       const std::string& what)
{
    if (result.wait_for(limit) == std::future_status::ready)
        return result.get();
    stop();
    if (result.wait_for(test::patience(30s)) != std::future_status::ready) {
        std::fprintf(stderr, "%s: still running long after it was stopped\n", what.c_str());
        std::abort();
    }
    result.get();
    return std::nullopt;
}

template <typename Work>
auto within(const std::string& what, Work work, const std::function<void()>& stop)
    -> std::optional<std::invoke_result_t<Work>>
{
    auto result = std::async(std::launch::async, std::move(work));
    return await(result, kLimit, stop, what);
}

std::string join(const std::string& dir, std::string_view name)
{
    return dir + "/" + std::string(name);
}

// --- Random trees ---------------------------------------------------------------------------

struct Shape {
    int folders;      // plain folders besides the root
    int maxFiles;     // files per plain folder, below this
    int wide;         // folders of more than 1,100 entries, some of them folders
    int contentShare; // percent of the plain files that are not empty
    int copySets;     // sets of copies and near-copies, each of a length picked at random
    bool oddities;    // hard links, links, a pipe, folders the searches skip, locked folders
};

struct Tree {
    fs::path home;
    std::vector<fs::path> wide;
    std::vector<fs::path> locked; // mode 000
    std::optional<std::string> firstContent; // of the first set of copies
};

class TreeMaker {
public:
    explicit TreeMaker(unsigned seed) : m_rng(seed) {}

    Tree make(const fs::path& home, const fs::path& outside, const Shape& shape)
    {
        Tree tree;
        tree.home = home;
        fs::create_directories(home);
        m_dirs = {home};
        std::vector<int> depth{0};
        // Mostly random parents, now and then the newest folder: bushy parts and deeper chains.
        while (static_cast<int>(m_dirs.size()) <= shape.folders) {
            const size_t parent = pick(4) == 0 ? m_dirs.size() - 1 : pick(m_dirs.size());
            if (depth[parent] >= 9)
                continue;
            const fs::path dir = m_dirs[parent] / ("d" + std::to_string(m_dirs.size()));
            fs::create_directory(dir);
            m_dirs.push_back(dir);
            depth.push_back(depth[parent] + 1);
        }
        const size_t plain = m_dirs.size();
        for (size_t i = 0; i < plain; ++i) {
            const uint32_t files = pick(static_cast<uint32_t>(shape.maxFiles));
            for (uint32_t f = 0; f < files; ++f)
                randomFile(m_dirs[i], shape.contentShare);
        }
        for (int w = 0; w < shape.wide; ++w)
            tree.wide.push_back(wideFolder(m_dirs[pick(plain)] / ("wide" + std::to_string(w))));
        for (int set = 0; set < shape.copySets; ++set)
            copies(set, tree);
        if (shape.copySets > 0)
            sparseCopies();
        if (shape.oddities)
            oddities(tree, outside);
        return tree;
    }

private:
    uint32_t pick(size_t n) { return static_cast<uint32_t>(m_rng() % n); }
    const fs::path& anyDir() { return m_dirs[pick(m_dirs.size())]; }
    std::string fresh(const std::string& stem) { return stem + std::to_string(m_next++); }

    std::string bytes(size_t n)
    {
        std::string out(n, '\0');
        for (size_t i = 0; i < n; i += 4) {
            const uint32_t v = m_rng();
            std::memcpy(out.data() + i, &v, std::min<size_t>(4, n - i));
        }
        return out;
    }

    fs::path write(const fs::path& path, const std::string& content)
    {
        test::writeText(path, content);
        m_files.push_back(path);
        return path;
    }

    // A file of `length` bytes holding only `pieces`; with `dense` every byte is written, holes too.
    fs::path writeHoles(const fs::path& path, off_t length, const std::vector<std::pair<off_t, std::string>>& pieces,
                        bool dense = false)
    {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << path;
        if (dense) {
            std::string all(static_cast<size_t>(length), '\0');
            for (const auto& [at, piece] : pieces)
                all.replace(static_cast<size_t>(at), piece.size(), piece);
            EXPECT_EQ(::write(fd, all.data(), all.size()), static_cast<ssize_t>(all.size()));
        } else {
            EXPECT_EQ(::ftruncate(fd, length), 0);
            for (const auto& [at, piece] : pieces)
                EXPECT_EQ(::pwrite(fd, piece.data(), piece.size(), at), static_cast<ssize_t>(piece.size()));
        }
        ::close(fd);
        m_files.push_back(path);
        return path;
    }

    void randomFile(const fs::path& dir, int contentShare)
    {
        static const char* const kExtensions[] = {"", ".mov", ".txt", ".zip", ".jpg"};
        const fs::path path = dir / (fresh("f") + kExtensions[pick(5)]);
        if (static_cast<int>(pick(100)) >= contentShare) {
            write(path, "");
            return;
        }
        const uint32_t r = pick(100);
        if (r < 70)
            write(path, bytes(1 + pick(4000)));
        else if (r < 88)
            write(path, bytes(4001 + pick(60'000)));
        else if (r < 96)
            write(path, bytes(65'000 + pick(140'000)));
        else // large, mostly a hole
            writeHoles(path, 1'048'576 + pick(1'500'000), {{pick(1'000'000), bytes(1 + pick(5000))}});
    }

    // More entries than a worker reads between two looks at the cancel token, some of them
    // folders, so they are handed out while the folder is still being read: a few, or more than
    // an ordered walk may read ahead of its caller.
    fs::path wideFolder(const fs::path& dir)
    {
        fs::create_directory(dir);
        m_dirs.push_back(dir);
        const uint32_t entries = 1100 + pick(300);
        const uint32_t folderEvery = pick(2) == 0 ? 97 : 6;
        for (uint32_t e = 0; e < entries; ++e) {
            if (e % folderEvery == folderEvery / 2) {
                const fs::path sub = dir / ("s" + std::to_string(e));
                fs::create_directory(sub);
                m_dirs.push_back(sub);
                write(sub / "a", bytes(1 + pick(300)));
                write(sub / "b", "");
                if (pick(8) == 0) {
                    fs::create_directory(sub / "t");
                    write(sub / "t/c", "");
                }
            } else if (pick(100) < 5) {
                write(dir / ("w" + std::to_string(e)), bytes(1 + pick(200)));
            } else {
                write(dir / ("w" + std::to_string(e)), "");
            }
        }
        return dir;
    }

    // Copies of one content, and files of its length that are not copies: other bytes, the last
    // byte changed (twice, now and then: a second group of that length), the first byte changed,
    // and for lengths past the head-and-tail reads a byte in the middle changed.
    void copies(int set, Tree& tree)
    {
        static const size_t kLengths[] = {1, 2, 511, 4096, 65'535, 65'536, 65'537, 131'072, 131'073, 250'000, 1'100'000};
        const size_t length = kLengths[pick(std::size(kLengths))];
        const std::string tag = std::to_string(set);
        const std::string base = bytes(length);
        if (set == 0)
            tree.firstContent = base;
        const uint32_t count = 2 + pick(3);
        for (uint32_t i = 0; i < count; ++i)
            m_copies.push_back(write(anyDir() / fresh("c" + tag + "-"), base));
        write(anyDir() / fresh("u" + tag + "-"), bytes(length));
        std::string last = base;
        last.back() ^= 0x01;
        write(anyDir() / fresh("l" + tag + "-"), last);
        if (pick(2) == 0)
            write(anyDir() / fresh("l" + tag + "-"), last);
        std::string first = base;
        first.front() ^= 0x80;
        write(anyDir() / fresh("h" + tag + "-"), first);
        if (length > 131'073) {
            std::string middle = base;
            middle[length / 2] ^= 0x10;
            write(anyDir() / fresh("m" + tag + "-"), middle);
        }
        // Many files of one small length: too many together to be compared in memory.
        if (set == 1 && pick(2) == 0) {
            const fs::path many = anyDir() / fresh("many");
            fs::create_directory(many);
            const std::string same = bytes(4000);
            for (int i = 0; i < 140; ++i)
                write(many / ("o" + std::to_string(i)), i < 3 ? same : bytes(4000));
        }
    }

    // Copies that are mostly holes, above the searches' default minimum by length only; one
    // written out in full (same bytes, more blocks); one differing in a byte in the middle.
    void sparseCopies()
    {
        const off_t length = 1'100'000 + pick(400'000);
        std::vector<std::pair<off_t, std::string>> pieces = {{0, bytes(100)}, {length / 2, bytes(100)}, {length - 100, bytes(100)}};
        writeHoles(anyDir() / fresh("sp"), length, pieces);
        writeHoles(anyDir() / fresh("sp"), length, pieces);
        if (pick(2) == 0)
            writeHoles(anyDir() / fresh("sp-dense"), length, pieces, true);
        pieces[1].second[7] ^= 0x01;
        writeHoles(anyDir() / fresh("sp-mid"), length, pieces);
    }

    void oddities(Tree& tree, const fs::path& outside)
    {
        // Folders the searches pass over and the other walks read; a Library below home is walked.
        const std::string content = tree.firstContent.value_or("x");
        const fs::path hidden = tree.home / ".cache";
        for (const fs::path& dir : {tree.home / "Library", anyDir() / "node_modules", anyDir() / "Tool.app/Contents",
                                    hidden, anyDir() / fresh("Library/in")}) {
            fs::create_directories(dir);
            test::writeText(dir / "copy.bin", content);
            test::writeText(dir / "other.bin", bytes(1 + pick(3000)));
        }
        for (int i = 0; i < 6; ++i)
            test::writeText(anyDir() / fresh(".h"), bytes(1 + pick(2000)));
        const fs::path spare = m_files[pick(m_files.size())];

        // Second and third names, in other folders, in a hidden one, of a copy.
        for (int i = 0; i < 10; ++i)
            fs::create_hard_link(m_files[pick(m_files.size())], anyDir() / fresh("hl"));
        fs::create_hard_link(m_files[pick(m_files.size())], hidden / "hl-hidden");
        if (!m_copies.empty()) {
            fs::create_hard_link(m_copies.front(), anyDir() / fresh("hl-copy"));
            fs::create_hard_link(m_copies.front(), hidden / "hl-copy");
        }

        // Links, never followed: to a file, to folders (one loops back to the root), out of the
        // tree, to nothing, and a link long enough to take a block, with a second name of its own.
        fs::create_symlink(spare, anyDir() / fresh("ln-file"));
        fs::create_directory_symlink(anyDir(), anyDir() / fresh("ln-dir"));
        fs::create_directory_symlink(tree.home, anyDir() / fresh("ln-home"));
        fs::create_directory_symlink(outside, anyDir() / fresh("ln-out"));
        fs::create_symlink(outside / "big", anyDir() / fresh("ln-out-file"));
        fs::create_symlink("no/such/target", anyDir() / fresh("ln-dangling"));
        const fs::path longLink = anyDir() / fresh("ln-long");
        fs::create_symlink(std::string(300, 'x'), longLink);
        EXPECT_EQ(::linkat(AT_FDCWD, longLink.c_str(), AT_FDCWD, (anyDir() / fresh("ln-long-again")).c_str(), 0), 0);
        EXPECT_EQ(::mkfifo((anyDir() / fresh("pipe")).c_str(), 0644), 0);

        // Last, as nothing can be written below them afterwards: two folders nobody but root can
        // read, one that can be listed but not entered, and one copy nobody but root can read.
        std::set<size_t> chosen;
        while (chosen.size() < std::min<size_t>(3, m_dirs.size() - 1))
            chosen.insert(1 + pick(m_dirs.size() - 1));
        for (const size_t i : chosen) {
            if (tree.locked.size() < 2) {
                fs::permissions(m_dirs[i], fs::perms::none);
                tree.locked.push_back(m_dirs[i]);
            } else {
                fs::permissions(m_dirs[i], fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            }
        }
        if (m_copies.size() > 1)
            fs::permissions(m_copies[1], fs::perms::none);
    }

    std::mt19937 m_rng;
    std::vector<fs::path> m_dirs;
    std::vector<fs::path> m_files;
    std::vector<fs::path> m_copies;
    unsigned m_next = 0;
};

// --- The plain walks ------------------------------------------------------------------------

// What one sequential walk that enters each folder where its entry is met finds: every entry in
// that order, the folders it could list and those it could not open, and the blocks the size
// meter counts (folders and links included, a multiply-linked file once).
struct PlainWalk {
    std::vector<std::string> order;
    std::vector<std::string> listed;
    std::vector<std::string> unopened;
    int64_t blocks = 0;
};

void plainWalk(const std::string& dir, PlainWalk& out, std::set<std::pair<dev_t, ino_t>>& seen)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        out.unopened.push_back(dir);
        return;
    }
    out.listed.push_back(dir);
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = join(dir, name);
        out.order.push_back(path);
        struct stat st {};
        const bool statted = ::lstat(path.c_str(), &st) == 0;
        if (statted && (S_ISDIR(st.st_mode) || st.st_nlink < 2 || seen.emplace(st.st_dev, st.st_ino).second))
            out.blocks += st.st_blocks;
        if (e->d_type == DT_DIR || (e->d_type == DT_UNKNOWN && statted && S_ISDIR(st.st_mode)))
            plainWalk(path, out, seen);
    }
    ::closedir(d);
}

PlainWalk plainWalk(const std::string& root)
{
    PlainWalk out;
    struct stat st {};
    if (::lstat(root.c_str(), &st) == 0)
        out.blocks = st.st_blocks;
    std::set<std::pair<dev_t, ino_t>> seen;
    plainWalk(root, out, seen);
    return out;
}

// What the size meter must give for one path.
std::optional<int64_t> plainSize(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    if (!S_ISDIR(st.st_mode))
        return SizeMeter::bytesFromBlocks(st.st_blocks);
    return SizeMeter::bytesFromBlocks(plainWalk(path).blocks);
}

std::optional<FoundFile::Date> birthTime(const std::string& path)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return std::nullopt;
    return FoundFile::Date(std::chrono::duration_cast<FoundFile::Date::duration>(
        std::chrono::seconds(sx.stx_btime.tv_sec) + std::chrono::nanoseconds(sx.stx_btime.tv_nsec)));
}

// The regular files the file searches look at, in the order of one sequential walk: hidden
// entries, links, the excluded folder names, packages (only .app and .framework occur in these
// trees) and home's own Library passed over.
void plainScan(const std::string& dir, const std::string& home, std::vector<FoundFile>& out)
{
    static const std::set<std::string> kExcluded = {"node_modules", "Pods", "DerivedData", "bower_components"};
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.front() == '.')
            continue;
        const std::string path = join(dir, name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (!kExcluded.contains(name) && !name.ends_with(".app") && !name.ends_with(".framework")
                && path != home + "/Library")
                plainScan(path, home, out);
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        FoundFile f;
        f.path = path;
        f.sizeBytes = static_cast<int64_t>(st.st_blocks) * 512;
        f.length = st.st_size;
        f.modified = FoundFile::Date(std::chrono::duration_cast<FoundFile::Date::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        f.created = birthTime(path);
        f.inode = st.st_ino;
        f.device = static_cast<int64_t>(st.st_dev);
        out.push_back(std::move(f));
    }
    ::closedir(d);
}

bool qualifies(const FoundFile& f, int64_t minSize)
{
    return std::max(f.length, f.sizeBytes) >= minSize;
}

// Largest allocated size first, ties in walk order, at most the limit; the threshold is compared
// with the allocated size alone (what a removal frees).
std::vector<FoundFile> plainLargeFiles(const std::vector<FoundFile>& walked, int64_t minSize)
{
    std::vector<FoundFile> out;
    std::copy_if(walked.begin(), walked.end(), std::back_inserter(out), [&](const FoundFile& f) { return f.sizeBytes >= minSize; });
    std::stable_sort(out.begin(), out.end(), [](const FoundFile& a, const FoundFile& b) { return a.sizeBytes > b.sizeBytes; });
    if (out.size() > FileScanner::largeFilesLimit)
        out.resize(FileScanner::largeFilesLimit);
    return out;
}

std::optional<std::string> readWhole(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    return out;
}

// Groups of two or more readable, non-empty files with the same bytes, compared byte for byte;
// of the names of one file only the first in walk order. Files oldest first (a missing date last),
// then by path. Groups by length in the walk order of each length's first file, within a length
// in the walk order of each content's first file, then the most reclaimable first.
std::vector<DuplicateGroup> plainDuplicates(const std::vector<FoundFile>& walked, int64_t minSize)
{
    std::vector<int64_t> lengths;
    std::map<int64_t, std::vector<const FoundFile*>> byLength;
    for (const FoundFile& f : walked) {
        if (!qualifies(f, minSize))
            continue;
        auto& bucket = byLength[f.length];
        if (bucket.empty())
            lengths.push_back(f.length);
        bucket.push_back(&f);
    }
    std::vector<DuplicateGroup> groups;
    for (const int64_t length : lengths) {
        if (length == 0)
            continue;
        std::set<std::pair<int64_t, uint64_t>> files;
        std::vector<std::string> contents;
        std::map<std::string, std::vector<FoundFile>> byContent;
        for (const FoundFile* f : byLength[length]) {
            if (!files.emplace(f->device, f->inode).second)
                continue; // a later name of a file met already
            const auto content = readWhole(f->path);
            if (!content || static_cast<int64_t>(content->size()) != length)
                continue;
            auto& members = byContent[*content];
            if (members.empty())
                contents.push_back(*content);
            members.push_back(*f);
        }
        for (const std::string& content : contents) {
            auto& members = byContent[content];
            if (members.size() < 2)
                continue;
            std::sort(members.begin(), members.end(), [](const FoundFile& x, const FoundFile& y) {
                if (x.created.has_value() != y.created.has_value())
                    return x.created.has_value();
                if (x.created && *x.created != *y.created)
                    return *x.created < *y.created;
                return x.path < y.path;
            });
            groups.push_back(DuplicateGroup{test::sha256Hex(content), members});
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return a.reclaimableBytes() > b.reclaimableBytes();
    });
    return groups;
}

// --- Comparisons: each gives what differs, empty when nothing does ---------------------------

std::string firstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    if (expected == actual)
        return {};
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;
    return "first difference at " + std::to_string(i) + " (" + std::to_string(expected.size()) + " expected, "
           + std::to_string(actual.size()) + " found): expected " + (i < expected.size() ? expected[i] : "(end)")
           + ", found " + (i < actual.size() ? actual[i] : "(end)");
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

std::string fileDifference(const FoundFile& expected, const FoundFile& actual)
{
    const auto ticks = [](const std::optional<FoundFile::Date>& d) {
        return d ? std::to_string(d->time_since_epoch().count()) : std::string("none");
    };
    const auto field = [&](const char* name, const std::string& e, const std::string& a) {
        return e == a ? std::string() : std::string(name) + " of " + expected.path + ": expected " + e + ", found " + a;
    };
    if (expected.path != actual.path)
        return "expected " + expected.path + ", found " + actual.path;
    for (const std::string& d : {field("allocated size", std::to_string(expected.sizeBytes), std::to_string(actual.sizeBytes)),
                                 field("length", std::to_string(expected.length), std::to_string(actual.length)),
                                 field("inode", std::to_string(expected.inode), std::to_string(actual.inode)),
                                 field("device", std::to_string(expected.device), std::to_string(actual.device)),
                                 field("modified", ticks(expected.modified), ticks(actual.modified)),
                                 field("created", ticks(expected.created), ticks(actual.created))})
        if (!d.empty())
            return d;
    return {};
}

std::string filesDifference(const std::vector<FoundFile>& expected, const std::vector<FoundFile>& actual)
{
    for (size_t i = 0; i < std::min(expected.size(), actual.size()); ++i)
        if (const std::string d = fileDifference(expected[i], actual[i]); !d.empty())
            return "file " + std::to_string(i) + ": " + d;
    if (expected.size() != actual.size())
        return std::to_string(expected.size()) + " files expected, " + std::to_string(actual.size()) + " found";
    return {};
}

// Lists every entry; enters every folder, half of those it has stat'ed with that status. An
// ordered walk hands the entries back here in order.
class Recording : public FolderWalk::Visitor {
public:
    struct Names final : FolderWalk::Listing {
        std::vector<std::string> paths;
    };

    explicit Recording(size_t threads) : m_threads(threads) {}

    // Called as a folder's listing begins.
    virtual void starting(const FolderWalk::Folder&) {}

    std::unique_ptr<FolderWalk::Listing> list(FolderWalk::Folder& folder) override
    {
        starting(folder);
        auto names = std::make_unique<Names>();
        FolderWalk::Entry entry;
        while (folder.next(entry)) {
            if (!folder.worker().tick())
                break;
            names->paths.push_back(join(folder.path(), entry.name));
            struct stat st {};
            const bool statted = (entry.type == DT_UNKNOWN || (entry.type == DT_DIR && names->paths.size() % 2 == 0))
                                 && ::fstatat(folder.fd(), entry.name, &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (entry.type == DT_DIR || (entry.type == DT_UNKNOWN && statted && S_ISDIR(st.st_mode)))
                folder.enter(entry.name, names->paths.size(), statted ? &st : nullptr);
        }
        std::lock_guard guard(lock);
        listed.push_back(folder.path());
        entries.insert(entries.end(), names->paths.begin(), names->paths.end());
        if (folder.worker().index() >= m_threads)
            badIndex = folder.worker().index();
        return names;
    }

    void unopened(FolderWalk::Worker&, int parentFd, const char* name, const struct stat*) override
    {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", parentFd);
        std::error_code ec;
        const std::string parent = fs::read_symlink(link, ec).string();
        std::lock_guard guard(lock);
        unopenedPaths.push_back(join(parent, name));
    }

    void consume(FolderWalk::Listing& listing, size_t from, size_t to) override
    {
        const auto& paths = static_cast<Names&>(listing).paths;
        to = std::min(to, paths.size());
        ordered.insert(ordered.end(), paths.begin() + static_cast<std::ptrdiff_t>(from),
                       paths.begin() + static_cast<std::ptrdiff_t>(to));
    }

    std::mutex lock;
    std::vector<std::string> listed, entries, unopenedPaths, ordered;
    std::optional<size_t> badIndex;

private:
    size_t m_threads;
};

std::string compareWalk(const PlainWalk& plain, const std::string& root, size_t threads, bool ordered)
{
    const std::string what = "folder walk, " + std::to_string(threads) + " threads, " + (ordered ? "ordered" : "unordered");
    Recording visitor(threads);
    FolderWalk::Options options;
    options.threads = threads;
    options.ordered = ordered;
    FolderWalk walk(visitor, options);
    const int fd = FolderWalk::openFolder(AT_FDCWD, root.c_str());
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return what + ": cannot open the root";
    const auto finished = within(what, [&] { return walk.run(fd, st, root); }, [&] { walk.stop(); });
    if (!finished)
        return what + ": still walking after 60 s";
    if (!*finished)
        return what + ": reported a stop nobody asked for";
    if (visitor.badIndex)
        return what + ": worker index " + std::to_string(*visitor.badIndex) + " not below the thread count";
    if (const auto d = firstDifference(sorted(plain.listed), sorted(visitor.listed)); !d.empty())
        return what + ", folders listed: " + d;
    if (const auto d = firstDifference(sorted(plain.unopened), sorted(visitor.unopenedPaths)); !d.empty())
        return what + ", folders that could not be opened: " + d;
    if (const auto d = firstDifference(sorted(plain.order), sorted(visitor.entries)); !d.empty())
        return what + ", entries: " + d;
    if (ordered) {
        if (const auto d = firstDifference(plain.order, visitor.ordered); !d.empty())
            return what + ", order: " + d;
    } else if (!visitor.ordered.empty()) {
        return what + ": an unordered walk handed listings back";
    }
    return {};
}

std::optional<std::string> findDu()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, end - at) + "/du";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return std::nullopt;
}

// `du -s -B1`: allocated bytes, a multiply-linked file once, links not followed, an unreadable
// folder its own blocks only. None when there is no du.
std::optional<int64_t> duBytes(const std::string& path)
{
    static const std::optional<std::string> du = findDu();
    if (!du)
        return std::nullopt;
    const std::string command = "'" + *du + "' -s -B1 '" + path + "' 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        return std::nullopt;
    long long bytes = -1;
    const bool read = std::fscanf(out, "%lld", &bytes) == 1;
    ::pclose(out);
    return read ? std::optional<int64_t>(bytes) : std::nullopt;
}

std::string compareMeter(const PlainWalk& plain, const std::string& root)
{
    const int64_t expected = SizeMeter::bytesFromBlocks(plain.blocks);
    for (int round = 0; round < 3; ++round) {
        const auto token = makeCancelToken();
        const auto size = within("size meter", [&] { return SizeMeter::measure(round == 2 ? root + "/" : root, token); },
                                 [&] { token->cancel(); });
        if (!size)
            return "size meter: still measuring after 60 s";
        if (*size != expected)
            return "size meter, round " + std::to_string(round) + ": expected " + std::to_string(expected) + ", found "
                   + (*size ? std::to_string(**size) : std::string("none"));
    }
    if (const auto du = duBytes(root)) {
        if (SizeMeter::bytesFromBlocks(*du / 512) != expected)
            return "du counts " + std::to_string(*du) + " bytes, the size meter " + std::to_string(expected);
    }
    return {};
}

// Every entry of the root measured as one batch, and a path that does not exist.
std::string compareBatch(const std::string& root)
{
    std::vector<std::string> paths;
    DIR* d = ::opendir(root.c_str());
    if (!d)
        return {};
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            paths.push_back(join(root, e->d_name));
    ::closedir(d);
    paths.push_back(join(root, "no-such-entry"));
    std::map<std::string, std::optional<int64_t>> expected;
    for (const std::string& p : paths)
        expected[p] = plainSize(p);
    for (const int width : {1, 3, 8}) {
        const auto token = makeCancelToken();
        const auto sizes = within("batch of size measurements", [&] { return SizeMeter::measureMany(paths, width, token); },
                                  [&] { token->cancel(); });
        if (!sizes)
            return "batch of width " + std::to_string(width) + ": still measuring after 60 s";
        for (const auto& [p, size] : expected) {
            const auto it = sizes->find(p);
            const std::optional<int64_t> found = it == sizes->end() ? std::nullopt : std::optional<int64_t>(it->second);
            if (found != size)
                return "batch of width " + std::to_string(width) + ", " + p + ": expected "
                       + (size ? std::to_string(*size) : "none") + ", found " + (found ? std::to_string(*found) : "none");
        }
    }
    return {};
}

// The regular files a search of `roots` looks at, root after root; a root that is no folder adds none.
std::vector<FoundFile> plainScan(const std::vector<std::string>& roots, const std::string& home)
{
    std::vector<FoundFile> walked;
    for (const std::string& root : roots)
        plainScan(root, home, walked);
    return walked;
}

// Also the progress: every 500th regular file walked, with its folder, whatever its size.
std::string compareLargeFiles(const std::vector<FoundFile>& walked, const std::vector<std::string>& roots, int64_t minSize)
{
    const std::string what = "large files of at least " + std::to_string(minSize) + " below " + std::to_string(roots.size()) + " roots";
    std::vector<std::string> progress;
    const auto token = makeCancelToken();
    const auto found = within(what, [&] {
        return FileScanner::largeFiles(roots, minSize, token, [&](int n, const std::string& folder) {
            progress.push_back(std::to_string(n) + " " + folder);
        });
    }, [&] { token->cancel(); });
    if (!found)
        return what + ": still searching after 60 s";
    if (const auto d = filesDifference(plainLargeFiles(walked, minSize), *found); !d.empty())
        return what + ": " + d;
    std::vector<std::string> expected;
    for (size_t n = 500; n <= walked.size(); n += 500)
        expected.push_back(std::to_string(n) + " " + fs::path(walked[n - 1].path).parent_path().string());
    if (const auto d = firstDifference(expected, progress); !d.empty())
        return what + ", progress: " + d;
    return {};
}

std::string compareDuplicates(const std::vector<FoundFile>& walked, const std::string& home, int64_t minSize)
{
    const std::string what = "copies of at least " + std::to_string(minSize);
    const auto token = makeCancelToken();
    const auto found = within(what, [&] { return FileScanner::duplicates({home}, minSize, token); }, [&] { token->cancel(); });
    if (!found)
        return what + ": still searching after 60 s";
    const auto expected = plainDuplicates(walked, minSize);
    for (size_t g = 0; g < std::min(expected.size(), found->size()); ++g) {
        const DuplicateGroup& e = expected[g];
        const DuplicateGroup& a = (*found)[g];
        if (e.id != a.id)
            return what + ", group " + std::to_string(g) + ": expected the group of " + e.files.front().path
                   + " (" + std::to_string(e.files.size()) + " files), found that of " + a.files.front().path
                   + " (" + std::to_string(a.files.size()) + " files)";
        if (const auto d = filesDifference(e.files, a.files); !d.empty())
            return what + ", group " + std::to_string(g) + ": " + d;
    }
    if (expected.size() != found->size())
        return what + ": " + std::to_string(expected.size()) + " groups expected, " + std::to_string(found->size()) + " found";
    return {};
}

// Every comparison of one tree; one line per finding.
std::vector<std::string> compareAll(const Tree& tree)
{
    std::vector<std::string> found;
    const auto note = [&](std::string line) {
        if (!line.empty())
            found.push_back(std::move(line));
    };
    const std::string home = tree.home.string();
    const PlainWalk plain = plainWalk(home);
    for (const size_t threads : {1u, 2u, 8u})
        for (const bool ordered : {false, true})
            note(compareWalk(plain, home, threads, ordered));
    note(compareMeter(plain, home));
    note(compareBatch(home));
    const std::vector<FoundFile> walked = plainScan({home}, home);
    for (const int64_t minSize : {int64_t{0}, int64_t{1}, int64_t{65'537}, FileScanner::duplicateMin})
        note(compareLargeFiles(walked, {home}, minSize));
    // Several roots: two folders of the tree, one that does not exist, a file.
    std::vector<std::string> roots;
    for (const std::string& path : plain.order)
        if (roots.size() < 2 && fs::path(path).parent_path() == tree.home && fs::is_directory(fs::symlink_status(path)))
            roots.push_back(path);
    roots.push_back(join(home, "no-such-root"));
    if (!walked.empty())
        roots.push_back(walked.back().path);
    note(compareLargeFiles(plainScan(roots, home), roots, 1));
    for (const int64_t minSize : {int64_t{1}, FileScanner::duplicateMin})
        note(compareDuplicates(walked, home, minSize));
    return found;
}

struct SeedCase {
    unsigned seed;
    Shape shape;
};

// Each about 1,500 to 3,000 entries, a few MB on disk.
const SeedCase kSeeds[] = {
    {101, {40, 12, 1, 75, 4, true}},
    {202, {90, 16, 2, 75, 6, true}},
    {303, {70, 10, 1, 60, 5, true}},
    {404, {120, 8, 1, 80, 5, true}},
};

class WalkDifferential : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.path().empty());
        m_env.set("ZELVO_CAPTURE", "1");
        // Links point here, out of every tree.
        fs::create_directories(m_temp / "outside/inner");
        test::writeText(m_temp / "outside/big", std::string(1 << 20, 'o'));
    }

    Tree make(const SeedCase& c, const std::string& name)
    {
        Tree tree = TreeMaker(c.seed).make(m_temp / name / "home", m_temp / "outside", c.shape);
        // The searches pass over home's Library: home is the tree's root.
        m_env.set("ZELVO_DEMO_HOME", tree.home.string());
        return tree;
    }

    test::TempDir m_temp;
    test::ScopedEnv m_env;
};

TEST_F(WalkDifferential, RandomTreesGiveWhatOnePlainWalkGives)
{
    for (const SeedCase& c : kSeeds) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        const Tree tree = make(c, "seed" + std::to_string(c.seed));
        for (const std::string& line : compareAll(tree))
            ADD_FAILURE() << line;
    }
}

// Root reads every folder: as root, the same comparisons run in a fresh copy of this test that is
// an ordinary user from its start, where the locked folders keep their contents to themselves.
TEST_F(WalkDifferential, LockedFoldersAsAnOrdinaryUser)
{
    ZELVO_RUN_AS_ORDINARY_USER();
    const Tree tree = make(kSeeds[1], "locked");
    ASSERT_FALSE(tree.locked.empty());
    DIR* d = ::opendir(tree.locked.front().c_str());
    const bool readable = d != nullptr;
    if (d)
        ::closedir(d);
    ASSERT_FALSE(readable) << "a locked folder can be read here";
    for (const std::string& line : compareAll(tree))
        ADD_FAILURE() << line;
}

// --- Stops from another thread ----------------------------------------------------------------

class WalkDifferentialStop : public WalkDifferential {
protected:
    void SetUp() override
    {
        WalkDifferential::SetUp();
        // Mostly empty files, two wide folders; a pair of copies so a finished search finds a group.
        m_tree = make(SeedCase{505, {150, 24, 2, 5, 0, false}}, "big");
        test::writeText(m_tree.home / "pair-a", "the same bytes");
        test::writeText(m_tree.wide.back() / "pair-b", "the same bytes");
        m_root = m_tree.home.string();
    }

    // Waits until `token` is cancelled, within the limit.
    static void waitForCancel(const CancelTokenPtr& token)
    {
        const auto until = Clock::now() + kLimit;
        while (!token->isCancelled() && Clock::now() < until)
            std::this_thread::sleep_for(1ms);
    }

    Tree m_tree;
    std::string m_root;
};

TEST_F(WalkDifferentialStop, FolderWalkEndsInsideTheFolderItWasReading)
{
    const PlainWalk plain = plainWalk(m_root);
    const std::string held = m_tree.wide.front().string();
    const size_t heldEntries = static_cast<size_t>(std::count_if(plain.order.begin(), plain.order.end(), [&](const std::string& p) {
        return p.starts_with(held + "/") && p.find('/', held.size() + 1) == std::string::npos;
    }));
    ASSERT_GT(heldEntries, static_cast<size_t>(FolderWalk::Options{}.cancelInterval));

    // Holds the walk as it starts on the wide folder until the token is cancelled.
    struct Holding final : Recording {
        using Recording::Recording;
        void starting(const FolderWalk::Folder& folder) override
        {
            if (folder.path() != held)
                return;
            reached.set_value();
            waitForCancel(token);
        }
        std::string held;
        CancelTokenPtr token = makeCancelToken();
        std::promise<void> reached;
    };

    for (const size_t threads : {1u, 2u, 8u}) {
        for (const bool ordered : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + (ordered ? "ordered" : "unordered"));
            Holding visitor(threads);
            visitor.held = held;
            auto reached = visitor.reached.get_future();
            FolderWalk::Options options;
            options.threads = threads;
            options.ordered = ordered;
            options.cancel = visitor.token;
            FolderWalk walk(visitor, options);
            struct stat st {};
            const int fd = FolderWalk::openFolder(AT_FDCWD, m_root.c_str());
            ASSERT_EQ(::fstat(fd, &st), 0);
            auto result = std::async(std::launch::async, [&] { return walk.run(fd, st, m_root); });
            const bool wasHeld = reached.wait_for(kLimit) == std::future_status::ready;
            visitor.token->cancel();
            const auto finished = await(result, kAfterStop, [&] { walk.stop(); }, "stopped folder walk");
            ASSERT_TRUE(wasHeld) << "the walk never reached the wide folder";
            ASSERT_TRUE(finished.has_value()) << "the walk went on long after the token was cancelled";
            EXPECT_FALSE(*finished) << "a walk stopped by its token reports the stop";

            // The folder being read ends at its worker's next look at the token.
            const size_t read = static_cast<size_t>(std::count_if(visitor.entries.begin(), visitor.entries.end(), [&](const std::string& p) {
                return p.starts_with(visitor.held + "/") && p.find('/', visitor.held.size() + 1) == std::string::npos;
            }));
            EXPECT_LT(read, heldEntries);
            const auto listed = sorted(visitor.listed);
            EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end()) << "a folder was listed twice";
            const std::set<std::string> known(plain.listed.begin(), plain.listed.end());
            for (const std::string& folder : listed)
                EXPECT_TRUE(known.contains(folder)) << folder;
            if (ordered) {
                EXPECT_TRUE(std::equal(visitor.ordered.begin(), visitor.ordered.end(), plain.order.begin(),
                                       plain.order.begin() + static_cast<std::ptrdiff_t>(std::min(visitor.ordered.size(), plain.order.size()))))
                    << "what an ordered walk handed back before its stop is not the start of the sequential order";
            }
        }
    }
}

TEST_F(WalkDifferentialStop, SizeMeterReturnsAPartOfTheWhole)
{
    const int64_t whole = SizeMeter::bytesFromBlocks(plainWalk(m_root).blocks);
    struct stat st {};
    ASSERT_EQ(::lstat(m_root.c_str(), &st), 0);
    for (int round = 0; round < 3; ++round) {
        auto token = makeCancelToken();
        auto result = std::async(std::launch::async, [&] { return SizeMeter::measure(m_root, token); });
        token->cancel();
        const auto size = await(result, kAfterStop, [] {}, "stopped size meter");
        ASSERT_TRUE(size.has_value()) << "the meter went on long after the token was cancelled";
        ASSERT_TRUE(size->has_value());
        EXPECT_LE(**size, whole);
        EXPECT_GE(**size, SizeMeter::bytesFromBlocks(st.st_blocks));
    }
}

// Each report cancels the token: every measuring thread starts one path before it sees the stop, at most.
TEST_F(WalkDifferentialStop, SizeBatchStoppedByItsFirstReport)
{
    std::vector<std::string> paths;
    for (const std::string& path : plainWalk(m_root).order)
        if (paths.size() < 300)
            paths.push_back(path);
    for (const int width : {1, 3, 8}) {
        auto token = makeCancelToken();
        std::mutex lock;
        std::map<std::string, std::optional<int64_t>> reported;
        const auto sizes = within("stopped batch", [&] {
            return SizeMeter::measureMany(paths, width, token, [&](const std::string& path, std::optional<int64_t> size) {
                token->cancel();
                std::lock_guard guard(lock);
                reported[path] = size;
            });
        }, [&] { token->cancel(); });
        ASSERT_TRUE(sizes.has_value()) << "the batch never ended";
        EXPECT_GE(reported.size(), 1u) << width;
        EXPECT_LE(reported.size(), static_cast<size_t>(width)) << width;
        for (const auto& [path, size] : *sizes)
            EXPECT_EQ(reported[path], std::optional<int64_t>(size)) << path;
    }
}

TEST_F(WalkDifferentialStop, FileSearchesStoppedAtTheirFirstProgressReport)
{
    const std::vector<FoundFile> walked = plainScan({m_root}, m_root);
    std::set<std::string> qualified;
    for (const FoundFile& f : walked)
        if (qualifies(f, 1))
            qualified.insert(f.path);
    ASSERT_GT(walked.size(), 2000u);

    const auto stopAtFirstReport = [&](const auto& search) {
        auto token = makeCancelToken();
        std::promise<void> reached;
        bool once = false;
        const FileScanner::Progress progress = [&](int, const std::string&) {
            if (std::exchange(once, true))
                return;
            reached.set_value();
            waitForCancel(token);
        };
        auto result = std::async(std::launch::async, [&] { return search(token, progress); });
        const bool held = reached.get_future().wait_for(kLimit) == std::future_status::ready;
        token->cancel();
        auto found = await(result, kAfterStop, [] {}, "stopped file search");
        EXPECT_TRUE(held) << "no progress report came";
        EXPECT_TRUE(found.has_value()) << "the search went on long after the token was cancelled";
        return found;
    };

    // A stopped search for large files keeps what it walked before the stop: some of the files,
    // each one that qualifies.
    const auto large = stopAtFirstReport([&](const CancelTokenPtr& token, const FileScanner::Progress& progress) {
        return FileScanner::largeFiles({m_root}, 1, token, progress);
    });
    ASSERT_TRUE(large.has_value());
    EXPECT_LT(large->size(), std::min(qualified.size(), FileScanner::largeFilesLimit));
    for (const FoundFile& f : *large)
        EXPECT_TRUE(qualified.contains(f.path)) << f.path;

    // A stopped search for copies has no result; a finished one finds the pair.
    const auto copies = stopAtFirstReport([&](const CancelTokenPtr& token, const FileScanner::Progress& progress) {
        return FileScanner::duplicates({m_root}, 1, token, progress);
    });
    ASSERT_TRUE(copies.has_value());
    EXPECT_TRUE(copies->empty());
    EXPECT_EQ(compareDuplicates(walked, m_root, 1), "");
    EXPECT_FALSE(plainDuplicates(walked, 1).empty());
}

} // namespace walkdiff
} // namespace
