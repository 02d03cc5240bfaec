#include "FileScanner.h"

#include "AppPaths.h"
#include "FileIO.h"
#include "FolderWalk.h"
#include "I18n.h"
#include "Parallel.h"
#include "ProtectionList.h"
#include "Sha256.h"
#include "platform/FileMetadata.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unordered_map>

namespace zelvo {
namespace {

using fileio::UniqueFd;

struct KindExtensions {
    FileKind kind;
    std::vector<std::string_view> extensions;
};

const std::vector<KindExtensions>& extensionTable()
{
    static const std::vector<KindExtensions> table = {
        {FileKind::video, {"mov", "mp4", "m4v", "mkv", "avi", "wmv", "flv", "webm", "mts", "m2ts", "3gp"}},
        {FileKind::image, {"jpg", "jpeg", "png", "heic", "heif", "gif", "tif", "tiff", "psd", "raw", "cr2", "cr3", "nef", "arw", "dng", "webp"}},
        {FileKind::audio, {"mp3", "m4a", "wav", "aif", "aiff", "flac", "aac", "ogg"}},
        {FileKind::archive, {"zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz", "zst"}},
        {FileKind::installer, {"dmg", "pkg", "iso", "ipa", "xip", "img", "vmdk", "qcow2"}},
        {FileKind::document, {"pdf", "doc", "docx", "ppt", "pptx", "xls", "xlsx", "key", "pages", "numbers", "epub"}},
    };
    return table;
}

FoundFile::Date::rep ticks(const struct timespec& ts)
{
    return std::chrono::duration_cast<FoundFile::Date::duration>(std::chrono::seconds(ts.tv_sec)
                                                                  + std::chrono::nanoseconds(ts.tv_nsec))
        .count();
}

std::string joinPath(const std::string& dir, std::string_view name)
{
    std::string out = dir;
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

// One file handed over by the walk. A scan of a home folder keeps hundreds of thousands of them,
// so the record is small: the folder's path and the names of its files are kept once per folder.
struct WalkedFile {
    static constexpr FoundFile::Date::rep kNoDate = std::numeric_limits<FoundFile::Date::rep>::min();

    int64_t length = 0;
    int64_t allocated = 0;
    uint64_t inode = 0;
    int64_t device = 0;
    FoundFile::Date::rep modified = 0;
    FoundFile::Date::rep created = kNoDate;
    uint32_t folder = 0;
    uint32_t name = 0; // offset of the name in its folder's names, each ended by a NUL
};

// Every file a walk handed over, in walk order.
struct FileTable {
    struct Folder {
        std::string path;
        std::string names;
    };
    std::deque<Folder> folders;
    std::deque<WalkedFile> files; // grows in blocks: no copy of the whole list as it grows

    std::string path(const WalkedFile& f) const
    {
        const Folder& folder = folders[f.folder];
        return joinPath(folder.path, folder.names.c_str() + f.name);
    }

    FoundFile found(const WalkedFile& f) const
    {
        FoundFile file;
        file.path = path(f);
        file.sizeBytes = f.allocated;
        file.length = f.length;
        file.modified = FoundFile::Date(FoundFile::Date::duration(f.modified));
        if (f.created != WalkedFile::kNoDate)
            file.created = FoundFile::Date(FoundFile::Date::duration(f.created));
        file.kind = fileKindOf(file.path);
        file.inode = f.inode;
        file.device = f.device;
        return file;
    }
};

// What a worker read of one folder: the regular files it saw, and those that qualify with the
// number of the regular file each one was (from 1), so the caller's thread can count and report
// them in walk order.
struct FileListing final : FolderWalk::Listing {
    std::string path;
    size_t seen = 0;
    struct Found {
        size_t ordinal;
        WalkedFile file;
    };
    std::vector<Found> found;
    std::string names;
    size_t next = 0;                // first record not yet handed over
    std::optional<uint32_t> folder; // in the table, once a record was kept
};

// The file walk: workers list folders and stat their entries; the caller's thread takes the
// listings in depth-first order, counts files, reports progress and keeps the qualifying files.
class FileWalk final : public FolderWalk::Visitor {
public:
    FileWalk(int64_t minSize, const CancelTokenPtr& cancel, const FileScanner::Progress& progress, FileTable& table)
        : m_minSize(minSize), m_cancel(cancel), m_progress(progress), m_table(table),
          m_metadata(platform::FileMetadata::current()), m_library(joinPath(AppPaths::home(), "Library")),
          m_excluded(FileScanner::excludedDirectoryNames())
    {
    }

    // False when the walk was cancelled.
    bool walk(const std::vector<std::string>& roots)
    {
        for (const std::string& root : roots) {
            const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                ::close(fd);
                continue;
            }
            FolderWalk::Options options;
            options.cancel = m_cancel;
            options.cancelInterval = 1; // the token is read at every entry
            options.ordered = true;
            FolderWalk walk(*this, options);
            m_walk = &walk;
            const bool finished = walk.run(fd, st, root);
            m_walk = nullptr;
            if (!finished)
                return false;
        }
        return true;
    }

    std::unique_ptr<FolderWalk::Listing> list(FolderWalk::Folder& folder) override
    {
        auto listing = std::make_unique<FileListing>();
        listing->path = folder.path();
        FolderWalk::Entry entry;
        while (folder.next(entry)) {
            if (!folder.worker().tick())
                break;
            const std::string_view name = entry.name;
            if (name.front() == '.') // hidden files and folders
                continue;
            // The entry type spares a stat call for links and folders; opening a folder refuses
            // anything that became a link meanwhile.
            if (entry.type == DT_LNK)
                continue;
            platform::FileMetadata::EntryStatus st;
            if (entry.type != DT_DIR) {
                if (!m_metadata->entryStatus(folder.fd(), entry.name, st) || S_ISLNK(st.mode))
                    continue;
            }
            if (entry.type == DT_DIR || S_ISDIR(st.mode)) {
                if (std::find(m_excluded.begin(), m_excluded.end(), name) != m_excluded.end()
                    || m_metadata->isPackage(name))
                    continue;
                const std::string path = joinPath(folder.path(), name);
                if (path == m_library || ProtectionList::hit(path))
                    continue;
                folder.enter(name, listing->seen);
                continue;
            }
            if (!S_ISREG(st.mode))
                continue;

            const size_t ordinal = ++listing->seen;
            // Both filters are free of side effects; the size test goes first because it is cheap.
            const int64_t logical = st.size;
            const int64_t allocated = st.blocks * 512;
            if (std::max(logical, allocated) < m_minSize)
                continue;
            const std::string path = joinPath(folder.path(), name);
            if (!m_metadata->isLocalCopyCurrent(path))
                continue;

            WalkedFile file;
            file.length = logical;
            file.allocated = allocated;
            file.inode = st.inode;
            file.device = static_cast<int64_t>(st.device);
            file.modified = ticks(st.modified);
            const auto created = st.createdKnown ? st.created : m_metadata->creationDate(folder.fd(), entry.name, path);
            if (created)
                file.created = created->time_since_epoch().count();
            file.name = static_cast<uint32_t>(listing->names.size());
            listing->names += name;
            listing->names += '\0';
            listing->found.push_back({ordinal, file});
        }
        return listing;
    }

    void consume(FolderWalk::Listing& base, size_t from, size_t to) override
    {
        auto& listing = static_cast<FileListing&>(base);
        if (isCancelled(m_cancel)) {
            m_walk->stop();
            return;
        }
        const size_t end = std::min(to, listing.seen);
        size_t at = from;
        for (; listing.next < listing.found.size() && listing.found[listing.next].ordinal <= end; ++listing.next) {
            FileListing::Found& found = listing.found[listing.next];
            count(listing, found.ordinal - at);
            at = found.ordinal;
            keep(listing, found.file);
        }
        count(listing, end - at);
    }

private:
    // Counts `n` more regular files of this listing's folder; every 500th is reported.
    void count(const FileListing& listing, size_t n)
    {
        const int before = m_seen;
        m_seen += static_cast<int>(n);
        if (!m_progress)
            return;
        for (int mark = (before / 500 + 1) * 500; mark <= m_seen; mark += 500)
            m_progress(mark, listing.path);
    }

    void keep(FileListing& listing, WalkedFile file)
    {
        if (!listing.folder) {
            // The names of every file of this listing move to the table at once.
            listing.folder = static_cast<uint32_t>(m_table.folders.size());
            m_table.folders.push_back({listing.path, std::move(listing.names)});
        }
        file.folder = *listing.folder;
        m_table.files.push_back(file);
    }

    int64_t m_minSize;
    const CancelTokenPtr& m_cancel;
    const FileScanner::Progress& m_progress;
    FileTable& m_table;
    std::shared_ptr<platform::FileMetadata> m_metadata;
    const std::string m_library;
    const std::vector<std::string>& m_excluded;
    FolderWalk* m_walk = nullptr;
    int m_seen = 0; // regular files seen, across all roots
};

// Depth-first over every root, never following links; keeps each qualifying regular file.
// Returns false when the walk was cancelled.
bool walkFiles(const std::vector<std::string>& roots, int64_t minSize, const CancelTokenPtr& cancel,
               const FileScanner::Progress& progress, FileTable& table)
{
    if (isCancelled(cancel))
        return false;
    FileWalk walk(minSize, cancel, progress, table);
    return walk.walk(roots);
}

// Reads up to `size` bytes at `offset`, retrying short reads until `end` (the file's size when it
// was opened), so a small file costs one read; -1 on error.
ssize_t readAt(int fd, unsigned char* buffer, size_t size, off_t offset, off_t end)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
        if (offset + static_cast<off_t>(done) >= end)
            break;
    }
    return static_cast<ssize_t>(done);
}

// Opens a regular file for reading. Without O_NONBLOCK a file swapped for a FIFO after the walk
// would block the scan until some writer appeared.
UniqueFd openRegular(int dirfd, const char* name, struct stat& st)
{
    UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return UniqueFd();
    return fd;
}

constexpr size_t kEdgeBytes = 65'536;
// Head-and-tail digests are shared out in runs of files of one folder.
constexpr size_t kRunFiles = 64;
constexpr off_t kTailThreshold = 131'072;
// Whole files are read in chunks of 1 MiB: as fast as bigger ones, and the hashing threads together
// hold a few MiB of buffers, however large the files.
constexpr size_t kChunkBytes = 1'048'576;

// A reusable read buffer that is never cleared: every byte used is read first.
// Mapped rather than allocated, so the memory goes back to the system as soon as a hashing thread
// is done with it.
class ReadBuffer {
public:
    ReadBuffer() = default;
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    ~ReadBuffer() { release(); }

    // None when no memory is left.
    unsigned char* get(size_t size)
    {
        if (size > m_capacity) {
            release();
            void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (data == MAP_FAILED)
                return nullptr;
            m_data = static_cast<unsigned char*>(data);
            m_capacity = size;
        }
        return m_data;
    }

private:
    void release()
    {
        if (m_data)
            ::munmap(m_data, m_capacity);
        m_data = nullptr;
        m_capacity = 0;
    }

    unsigned char* m_data = nullptr;
    size_t m_capacity = 0;
};

struct EdgeDigest {
    Sha256::Digest digest;
    // The head read held the whole file, exactly `expectedLength` bytes: its digest is the
    // file's full digest too.
    bool whole = false;
};

// Digest of the first 64 KiB and, beyond 128 KiB, the last 64 KiB.
std::optional<EdgeDigest> edgeDigest(int dirfd, const char* name, int64_t expectedLength, ReadBuffer& buffer)
{
    struct stat st {};
    UniqueFd fd = openRegular(dirfd, name, st);
    if (!fd)
        return std::nullopt;
    unsigned char* data = buffer.get(kEdgeBytes);
    if (!data)
        return std::nullopt;
    const ssize_t head = readAt(fd.get(), data, kEdgeBytes, 0, st.st_size);
    if (head <= 0)
        return std::nullopt;
    Sha256 sha;
    sha.update(data, static_cast<size_t>(head));
    if (st.st_size > kTailThreshold) {
        const ssize_t tail = readAt(fd.get(), data, kEdgeBytes, st.st_size - static_cast<off_t>(kEdgeBytes), st.st_size);
        if (tail > 0)
            sha.update(data, static_cast<size_t>(tail));
    }
    const auto digest = sha.digest();
    if (!digest)
        return std::nullopt;
    // The head read held the whole file: as long when opened as when the walk saw it, all of it read.
    const bool whole = head == expectedLength && st.st_size == expectedLength && static_cast<size_t>(head) < kEdgeBytes;
    return EdgeDigest{*digest, whole};
}

std::optional<Sha256::Digest> wholeDigest(const std::string& path, int64_t expectedLength, const CancelTokenPtr& cancel,
                                          ReadBuffer& buffer)
{
    if (isCancelled(cancel))
        return std::nullopt;
    struct stat st {};
    UniqueFd fd = openRegular(AT_FDCWD, path.c_str(), st);
    if (!fd)
        return std::nullopt;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // Sized to the file: a small file needs no 4 MiB buffer. One byte more lets the read that
    // meets the end of an unchanged file return at once.
    const size_t size = static_cast<size_t>(std::clamp<int64_t>(expectedLength + 1, 1, kChunkBytes));
    unsigned char* data = buffer.get(size);
    if (!data)
        return std::nullopt;
    Sha256 sha;
    int64_t total = 0;
    for (;;) {
        if (isCancelled(cancel))
            return std::nullopt;
        const ssize_t n = ::read(fd.get(), data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt; // a partial digest could match a different file
        }
        if (n == 0)
            break;
        sha.update(data, static_cast<size_t>(n));
        total += n;
    }
    // A file that changed length while being read is not the file that was measured.
    if (total != expectedLength)
        return std::nullopt;
    return sha.digest();
}

// Files compared side by side: the first of a class and up to three others, in chunks small
// enough that every hashing thread together holds a few MiB.
constexpr size_t kCompareFiles = 4;
constexpr size_t kCompareChunk = 262'144;
constexpr uint32_t kNoSlot = std::numeric_limits<uint32_t>::max();
constexpr off_t kNoEnd = std::numeric_limits<off_t>::max(); // read to the chunk's end or the file's

enum class Match : uint8_t { same, differs, failed };

// Files read in one go by one hashing thread: a single file is digested; several are compared
// with the first.
struct ReadUnit {
    std::vector<uint32_t> slots;
    int64_t length = 0;
    bool digestFirst = false;
};

// Reads paths[0] and the others side by side, all `expectedLength` bytes long when walked, and
// compares each with the first: match[i] says whether paths[i] holds the same bytes. With
// `digestFirst`, `digest` is the first file's digest. False when the first file cannot be read
// whole at that length (then nothing is known of the others) or on cancel.
bool compareWithFirst(const std::vector<std::string>& paths, int64_t expectedLength, bool digestFirst,
                      std::optional<Sha256::Digest>& digest, std::vector<Match>& match, const CancelTokenPtr& cancel,
                      ReadBuffer& buffer)
{
    const size_t count = paths.size();
    match.assign(count, Match::same);
    // Sized to the files, and one byte more so the read that meets the end of an unchanged file
    // returns at once.
    const size_t chunk = static_cast<size_t>(std::clamp<int64_t>(expectedLength + 1, 1, kCompareChunk));
    unsigned char* data = buffer.get(chunk * count);
    if (!data)
        return false;
    std::vector<UniqueFd> fds(count);
    for (size_t i = 0; i < count; ++i) {
        if (isCancelled(cancel))
            return false;
        struct stat st {};
        fds[i] = openRegular(AT_FDCWD, paths[i].c_str(), st);
        if (!fds[i]) {
            if (i == 0)
                return false;
            match[i] = Match::failed;
            continue;
        }
        ::posix_fadvise(fds[i].get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    Sha256 sha;
    int64_t total = 0;
    for (;;) {
        if (isCancelled(cancel))
            return false;
        const ssize_t n = readAt(fds[0].get(), data, chunk, total, kNoEnd);
        if (n < 0)
            return false;
        for (size_t i = 1; i < count; ++i) {
            if (match[i] != Match::same)
                continue;
            unsigned char* other = data + i * chunk;
            const ssize_t m = readAt(fds[i].get(), other, chunk, total, kNoEnd);
            if (m < 0)
                match[i] = Match::failed;
            else if (m != n || std::memcmp(data, other, static_cast<size_t>(n)) != 0)
                match[i] = Match::differs;
            if (match[i] != Match::same)
                fds[i] = UniqueFd();
        }
        if (n == 0)
            break;
        if (digestFirst)
            sha.update(data, static_cast<size_t>(n));
        total += n;
    }
    // A file that changed length while being read is not the file that was measured.
    if (total != expectedLength)
        return false;
    if (digestFirst)
        digest = sha.digest();
    return true;
}

// Gives a container's memory back now (assigning {} would keep its capacity).
template <typename Container>
void release(Container& c)
{
    Container().swap(c);
}

// Digesting cached data is bound by the processor, so up to one reader per core.
size_t hashingWidth()
{
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

// Runs fn(i, buffer) for every i below count on the hashing threads, each with a buffer of its
// own; once the token is set no further item starts.
void forEachFile(size_t count, const CancelTokenPtr& cancel, const std::function<void(size_t, ReadBuffer&)>& fn)
{
    std::atomic<size_t> next{0};
    const size_t width = std::min(hashingWidth(), count);
    parallelFor(width, width, [&](size_t) {
        ReadBuffer buffer;
        for (size_t i = next++; i < count && !isCancelled(cancel); i = next++)
            fn(i, buffer);
    });
}

} // namespace

std::string_view toString(FileKind kind)
{
    switch (kind) {
    case FileKind::video: return "video";
    case FileKind::image: return "image";
    case FileKind::audio: return "audio";
    case FileKind::archive: return "archive";
    case FileKind::installer: return "installer";
    case FileKind::document: return "document";
    case FileKind::other: return "other";
    }
    return "other";
}

const std::vector<FileKind>& allFileKinds()
{
    static const std::vector<FileKind> kinds = {FileKind::video, FileKind::image, FileKind::audio, FileKind::archive,
                                                FileKind::installer, FileKind::document, FileKind::other};
    return kinds;
}

std::optional<FileKind> fileKindFromString(std::string_view text)
{
    for (FileKind kind : allFileKinds())
        if (toString(kind) == text)
            return kind;
    return std::nullopt;
}

std::string name(FileKind kind)
{
    switch (kind) {
    case FileKind::video: return L("视频");
    case FileKind::image: return L("图片");
    case FileKind::audio: return L("音频");
    case FileKind::archive: return L("压缩包");
    case FileKind::installer: return L("安装包与磁盘映像");
    case FileKind::document: return L("文档");
    case FileKind::other: return L("其他");
    }
    return L("其他");
}

FileKind fileKindOf(std::string_view path)
{
    const auto slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return FileKind::other;
    std::string ext(last.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const auto& entry : extensionTable())
        if (std::find(entry.extensions.begin(), entry.extensions.end(), ext) != entry.extensions.end())
            return entry.kind;
    return FileKind::other;
}

namespace FileScanner {

const std::vector<std::string>& excludedDirectoryNames()
{
    static const std::vector<std::string> names = {"node_modules", "Pods", "DerivedData", "bower_components"};
    return names;
}

std::vector<std::string> defaultRoots(const std::string& home)
{
    return {home};
}

std::vector<FoundFile> largeFiles(const std::vector<std::string>& roots, int64_t minSize,
                                  const CancelTokenPtr& cancel, const Progress& progress)
{
    FileTable table;
    walkFiles(roots, minSize, cancel, progress, table);
    std::vector<uint32_t> order(table.files.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return table.files[a].allocated > table.files[b].allocated; });
    if (order.size() > largeFilesLimit)
        order.resize(largeFilesLimit);
    std::vector<FoundFile> found;
    found.reserve(order.size());
    for (uint32_t i : order)
        found.push_back(table.found(table.files[i]));
    return found;
}

std::optional<std::string> partialHash(const std::string& path)
{
    ReadBuffer buffer;
    const auto edges = edgeDigest(AT_FDCWD, path.c_str(), -1, buffer);
    if (!edges)
        return std::nullopt;
    return Sha256::hexOf(edges->digest);
}

std::optional<std::string> fullHash(const std::string& path, int64_t expectedLength, const CancelTokenPtr& cancel)
{
    ReadBuffer buffer;
    const auto digest = wholeDigest(path, expectedLength, cancel, buffer);
    if (!digest)
        return std::nullopt;
    return Sha256::hexOf(*digest);
}

std::vector<DuplicateGroup> duplicates(const std::vector<std::string>& roots, int64_t minSize,
                                       const CancelTokenPtr& cancel, const Progress& progress)
{
    FileTable table;
    if (!walkFiles(roots, minSize, cancel, progress, table))
        return {};
    const auto& files = table.files;

    // Buckets of equal length, in the walk order of each length's first file; within a bucket
    // files keep the walk order.
    std::unordered_map<int64_t, uint32_t> bucketOfLength;
    std::vector<uint32_t> bucketOf(files.size());
    std::vector<uint32_t> bucketSize;
    for (size_t i = 0; i < files.size(); ++i) {
        const auto [it, added] = bucketOfLength.try_emplace(files[i].length, static_cast<uint32_t>(bucketSize.size()));
        if (added)
            bucketSize.push_back(0);
        bucketOf[i] = it->second;
        ++bucketSize[it->second];
    }
    release(bucketOfLength);
    std::vector<uint32_t> start(bucketSize.size() + 1, 0);
    for (size_t b = 0; b < bucketSize.size(); ++b)
        start[b + 1] = start[b] + bucketSize[b];
    std::vector<uint32_t> byBucket(files.size());
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (size_t i = 0; i < files.size(); ++i)
            byBucket[fill[bucketOf[i]]++] = static_cast<uint32_t>(i);
    }
    release(bucketOf);

    // Collapse hard links: the first file of each (device, inode) pair stays. `all` lists the
    // remaining files of buckets that keep two or more, bucket by bucket.
    std::vector<uint32_t> all;
    std::vector<uint32_t> bucketEnd; // end of each kept bucket in `all`
    for (size_t b = 0; b < bucketSize.size(); ++b) {
        if (bucketSize[b] < 2)
            continue;
        std::set<std::pair<int64_t, uint64_t>> seen;
        const size_t first = all.size();
        for (uint32_t k = start[b]; k < start[b + 1]; ++k) {
            const WalkedFile& f = files[byBucket[k]];
            if (seen.emplace(f.device, f.inode).second)
                all.push_back(byBucket[k]);
        }
        if (all.size() - first >= 2)
            bucketEnd.push_back(static_cast<uint32_t>(all.size()));
        else
            all.resize(first);
    }
    release(byBucket);
    release(start);
    release(bucketSize);

    // Hashing runs across all buckets at once so that every reader stays busy; the groups come out
    // in bucket order all the same. Head and tail are read folder by folder, each file opened
    // relative to its folder rather than by its whole path.
    std::vector<uint32_t> byFolder(all.size());
    for (size_t i = 0; i < byFolder.size(); ++i)
        byFolder[i] = static_cast<uint32_t>(i);
    std::stable_sort(byFolder.begin(), byFolder.end(),
                     [&](uint32_t x, uint32_t y) { return files[all[x]].folder < files[all[y]].folder; });
    std::vector<size_t> runs; // starts of runs of one folder, at most kRunFiles long
    for (size_t j = 0; j < byFolder.size(); ++j)
        if (runs.empty() || j - runs.back() >= kRunFiles || files[all[byFolder[j]]].folder != files[all[byFolder[j - 1]]].folder)
            runs.push_back(j);
    runs.push_back(byFolder.size());
    std::vector<std::optional<EdgeDigest>> partial(all.size());
    forEachFile(runs.size() - 1, cancel, [&](size_t r, ReadBuffer& buffer) {
        const FileTable::Folder& folder = table.folders[files[all[byFolder[runs[r]]]].folder];
        const UniqueFd dir(::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir)
            return; // its files cannot be read: they join no group
        for (size_t j = runs[r]; j < runs[r + 1] && !isCancelled(cancel); ++j) {
            const WalkedFile& f = files[all[byFolder[j]]];
            partial[byFolder[j]] = edgeDigest(dir.get(), folder.names.c_str() + f.name, f.length, buffer);
        }
    });
    release(byFolder);
    release(runs);
    // A stopped search has no result: groups built from the files read so far would miss copies.
    if (isCancelled(cancel))
        return {};

    // Files whose head and tail collide with another file of the same length are read in full.
    // `classed` lists them class by class (one length, one head-and-tail digest), `candidates`
    // all of them in the order of `all`.
    std::vector<uint32_t> classed; // positions in `all`
    std::vector<uint32_t> classEnd;
    {
        size_t i = 0;
        for (uint32_t end : bucketEnd) {
            std::vector<uint32_t> members;
            for (; i < end; ++i)
                if (partial[i])
                    members.push_back(static_cast<uint32_t>(i));
            std::stable_sort(members.begin(), members.end(),
                             [&](uint32_t x, uint32_t y) { return partial[x]->digest < partial[y]->digest; });
            for (size_t m = 0; m < members.size();) {
                size_t n = m + 1;
                while (n < members.size() && partial[members[n]]->digest == partial[members[m]]->digest)
                    ++n;
                if (n - m >= 2) {
                    classed.insert(classed.end(), members.begin() + static_cast<std::ptrdiff_t>(m),
                                   members.begin() + static_cast<std::ptrdiff_t>(n));
                    classEnd.push_back(static_cast<uint32_t>(classed.size()));
                }
                m = n;
            }
        }
    }
    std::vector<uint32_t> candidates(classed);
    std::sort(candidates.begin(), candidates.end());
    auto slotOf = [&](uint32_t position) {
        return static_cast<uint32_t>(std::lower_bound(candidates.begin(), candidates.end(), position) - candidates.begin());
    };

    // A file that fitted in its head read was read whole already. The others of a class are read
    // side by side with the class's first one and compared with it; only that one is digested, and
    // a file found different is digested on its own.
    std::vector<std::optional<Sha256::Digest>> full(candidates.size());
    std::vector<uint32_t> sameAs(candidates.size(), kNoSlot); // the slot whose digest a file shares
    std::vector<ReadUnit> units;
    {
        size_t c = 0;
        for (uint32_t end : classEnd) {
            std::vector<uint32_t> reads; // slots
            for (; c < end; ++c) {
                const uint32_t k = slotOf(classed[c]);
                if (partial[candidates[k]]->whole)
                    full[k] = partial[candidates[k]]->digest;
                else
                    reads.push_back(k);
            }
            // The first unit digests the class's first file; each later one compares it with a few more.
            for (size_t next = 0; next < reads.size();) {
                ReadUnit unit;
                unit.length = files[all[candidates[reads[0]]]].length;
                unit.digestFirst = next == 0;
                if (next > 0)
                    unit.slots.push_back(reads[0]);
                const size_t end = std::min(reads.size(), next + kCompareFiles - unit.slots.size());
                unit.slots.insert(unit.slots.end(), reads.begin() + static_cast<std::ptrdiff_t>(next),
                                  reads.begin() + static_cast<std::ptrdiff_t>(end));
                next = end;
                units.push_back(std::move(unit));
            }
        }
    }
    release(classed);
    release(classEnd);
    release(partial);

    // Largest files first, so one big file does not run alone at the end.
    std::stable_sort(units.begin(), units.end(), [](const ReadUnit& x, const ReadUnit& y) { return x.length > y.length; });
    forEachFile(units.size(), cancel, [&](size_t u, ReadBuffer& buffer) {
        const ReadUnit& unit = units[u];
        std::vector<std::string> paths;
        for (uint32_t k : unit.slots)
            paths.push_back(table.path(files[all[candidates[k]]]));
        if (paths.size() == 1) {
            full[unit.slots[0]] = wholeDigest(paths[0], unit.length, cancel, buffer);
            return;
        }
        std::optional<Sha256::Digest> first;
        std::vector<Match> match;
        const bool read = compareWithFirst(paths, unit.length, unit.digestFirst, first, match, cancel, buffer);
        if (unit.digestFirst)
            full[unit.slots[0]] = read ? first : std::nullopt;
        for (size_t i = 1; i < paths.size(); ++i) {
            const uint32_t k = unit.slots[i];
            if (read && match[i] == Match::same)
                sameAs[k] = unit.slots[0];
            else if (!read || match[i] == Match::differs)
                full[k] = wholeDigest(paths[i], unit.length, cancel, buffer);
        }
    });
    release(units);
    if (isCancelled(cancel))
        return {};
    for (size_t k = 0; k < candidates.size(); ++k)
        if (sameAs[k] != kNoSlot)
            full[k] = full[sameAs[k]];
    release(sameAs);

    // Which files make which group, in the order the groups are made; the records come after.
    struct Made {
        Sha256::Digest digest;
        size_t first, count;
    };
    std::vector<Made> made;
    std::vector<uint32_t> members;
    size_t k = 0;
    for (uint32_t end : bucketEnd) {
        std::map<Sha256::Digest, std::vector<uint32_t>> byFull;
        std::vector<Sha256::Digest> digestOrder;
        for (; k < candidates.size() && candidates[k] < end; ++k) {
            if (!full[k])
                continue;
            auto& same = byFull[*full[k]];
            if (same.empty())
                digestOrder.push_back(*full[k]);
            same.push_back(all[candidates[k]]);
        }
        for (const Sha256::Digest& digest : digestOrder) {
            const auto& same = byFull[digest];
            if (same.size() < 2)
                continue;
            made.push_back({digest, members.size(), same.size()});
            members.insert(members.end(), same.begin(), same.end());
        }
    }
    release(full);
    release(candidates);
    release(all);

    std::vector<DuplicateGroup> groups;
    groups.reserve(made.size());
    for (const Made& group : made) {
        std::vector<FoundFile> found;
        found.reserve(group.count);
        for (size_t m = group.first; m < group.first + group.count; ++m)
            found.push_back(table.found(files[members[m]]));
        std::sort(found.begin(), found.end(), [](const FoundFile& x, const FoundFile& y) {
            if (x.created.has_value() != y.created.has_value())
                return x.created.has_value(); // a missing date counts as later than any
            if (x.created && *x.created != *y.created)
                return *x.created < *y.created;
            return x.path < y.path;
        });
        groups.push_back(DuplicateGroup{Sha256::hexOf(group.digest), std::move(found)});
    }
    release(made);
    release(members);
    table = FileTable();

    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return a.reclaimableBytes() > b.reclaimableBytes();
    });
    return groups;
}

} // namespace FileScanner
} // namespace zelvo
