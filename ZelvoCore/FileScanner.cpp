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
#include <memory>
#include <thread>
#include <tuple>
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

// What a file's size is compared with the minimum by. Large files are listed by what removing them
// frees (their allocated blocks), so the threshold and the shown size agree and a sparse file is
// as small as its data; duplicates compare contents, so their logical length counts as well.
enum class SizeMeasure { allocated, largerOfBoth };

// The file walk: workers list folders and stat their entries; the caller's thread takes the
// listings in depth-first order, counts files, reports progress and keeps the qualifying files.
class FileWalk final : public FolderWalk::Visitor {
public:
    FileWalk(int64_t minSize, SizeMeasure measure, const CancelTokenPtr& cancel, const FileScanner::Progress& progress,
             FileTable& table)
        : m_minSize(minSize), m_measure(measure), m_cancel(cancel), m_progress(progress), m_table(table),
          m_metadata(platform::FileMetadata::current()), m_library(joinPath(AppPaths::home(), "Library")),
          m_excluded(FileScanner::excludedDirectoryNames())
    {
    }

    // False when the walk was cancelled.
    bool walk(const std::vector<std::string>& roots)
    {
        for (const std::string& root : roots) {
            const int fd = fileio::openPath(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC).release();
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
            if ((m_measure == SizeMeasure::allocated ? allocated : std::max(logical, allocated)) < m_minSize)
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
    SizeMeasure m_measure;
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
bool walkFiles(const std::vector<std::string>& roots, int64_t minSize, SizeMeasure measure, const CancelTokenPtr& cancel,
               const FileScanner::Progress& progress, FileTable& table)
{
    if (isCancelled(cancel))
        return false;
    FileWalk walk(minSize, measure, cancel, progress, table);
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
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

UniqueFd regularOnly(UniqueFd fd, struct stat& st)
{
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return UniqueFd();
    return fd;
}

UniqueFd openRegular(int dirfd, const char* name, struct stat& st)
{
    return regularOnly(UniqueFd(::openat(dirfd, name, kReadFlags)), st);
}

// By its whole path, however deep the walk found it.
UniqueFd openRegular(const std::string& path, struct stat& st)
{
    return regularOnly(fileio::openPath(path, kReadFlags), st);
}

constexpr size_t kEdgeBytes = 65'536;
// Head-and-tail digests are shared out in runs of files of one folder.
constexpr size_t kRunFiles = 64;
constexpr off_t kTailThreshold = 131'072;
// Whole files are read in chunks of 256 KiB: as fast as bigger ones, the hashing threads together
// hold a few MiB of buffers however large the files, and a stop waits for one chunk's read and
// digest per thread, which stays short on a busy machine too.
constexpr size_t kChunkBytes = 262'144;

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
    UniqueFd fd = openRegular(path, st);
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
        fds[i] = openRegular(paths[i], st);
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
            if (isCancelled(cancel)) // a stop waits for one cold read, not one per copy
                return false;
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

// Tight loops over every file read the token this often: cheap, and still soon after a stop.
constexpr size_t kPollEvery = 1024;

// The files that may have a copy: `all` lists, bucket by bucket, the files of each length that two
// or more files share once hard links are collapsed, as indices into the file table; `bucketEnd`
// ends each bucket in `all`.
struct Candidates {
    std::vector<uint32_t> all;
    std::vector<uint32_t> bucketEnd;
};

// Buckets of equal length, in the walk order of each length's first file; within a bucket files
// keep the walk order. Of the names of one (device, inode) the first stays. False on cancel.
bool bucketByLength(const std::deque<WalkedFile>& files, const CancelTokenPtr& cancel, Candidates& out)
{
    std::unordered_map<int64_t, uint32_t> bucketOfLength;
    std::vector<uint32_t> bucketOf(files.size());
    std::vector<uint32_t> bucketSize;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i % kPollEvery == 0 && isCancelled(cancel))
            return false;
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

    // Hard links share their length, so they meet in one bucket: sorted by identity there, the
    // first name of each is the one with the lowest walk position.
    struct Identity {
        int64_t device;
        uint64_t inode;
        uint32_t k;
        bool operator<(const Identity& o) const { return std::tie(device, inode, k) < std::tie(o.device, o.inode, o.k); }
    };
    std::vector<Identity> ids;
    std::vector<uint8_t> keep;
    for (size_t b = 0; b < bucketSize.size(); ++b) {
        if (b % kPollEvery == 0 && isCancelled(cancel))
            return false;
        if (bucketSize[b] < 2)
            continue;
        const uint32_t from = start[b], to = start[b + 1];
        ids.clear();
        for (uint32_t k = from; k < to; ++k) {
            const WalkedFile& f = files[byBucket[k]];
            ids.push_back({f.device, f.inode, k});
        }
        std::sort(ids.begin(), ids.end());
        keep.assign(to - from, 0);
        for (size_t i = 0; i < ids.size(); ++i)
            if (i == 0 || ids[i].device != ids[i - 1].device || ids[i].inode != ids[i - 1].inode)
                keep[ids[i].k - from] = 1;
        const size_t first = out.all.size();
        for (uint32_t k = from; k < to; ++k)
            if (keep[k - from])
                out.all.push_back(byBucket[k]);
        if (out.all.size() - first >= 2)
            out.bucketEnd.push_back(static_cast<uint32_t>(out.all.size()));
        else
            out.all.resize(first);
    }
    return true;
}

// Files that fit in their head read, of a length whose files take at most this much together, are
// read bucket by bucket and compared in memory.
constexpr size_t kBucketBytes = 524'288;

// Reads every file of a bucket of small files into memory and compares them there: each set of
// copies is digested once, and a file without a copy is not digested at all. Only the files of a
// set get an edge digest (each their whole content); a file that is no longer as long as the walk
// saw it joins nothing.
void compareBucket(const FileTable& table, const std::vector<uint32_t>& all, size_t from, size_t to,
                   const CancelTokenPtr& cancel, ReadBuffer& buffer, std::vector<std::optional<EdgeDigest>>& partial)
{
    const auto& files = table.files;
    const auto length = static_cast<size_t>(files[all[from]].length);
    unsigned char* data = buffer.get(length * (to - from));
    if (!data)
        return;
    std::vector<uint32_t> read; // positions in `all`, in the order their contents lie in `data`
    std::string path;
    for (size_t p = from; p < to; ++p) {
        if (isCancelled(cancel))
            return;
        const WalkedFile& f = files[all[p]];
        const FileTable::Folder& folder = table.folders[f.folder];
        path = folder.path;
        if (path.empty() || path.back() != '/')
            path += '/';
        path += folder.names.c_str() + f.name;
        struct stat st {};
        const UniqueFd fd = openRegular(path, st);
        if (!fd || st.st_size != static_cast<off_t>(length))
            continue;
        if (readAt(fd.get(), data + read.size() * length, length, 0, st.st_size) != static_cast<ssize_t>(length))
            continue;
        read.push_back(static_cast<uint32_t>(p));
    }
    const auto at = [&](uint32_t i) { return data + static_cast<size_t>(i) * length; };
    std::vector<uint32_t> order(read.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        const int c = std::memcmp(at(x), at(y), length);
        return c != 0 ? c < 0 : x < y;
    });
    for (size_t m = 0; m < order.size();) {
        size_t n = m + 1;
        while (n < order.size() && std::memcmp(at(order[m]), at(order[n]), length) == 0)
            ++n;
        if (n - m >= 2) {
            Sha256 sha;
            sha.update(at(order[m]), length);
            if (const auto digest = sha.digest())
                for (size_t k = m; k < n; ++k)
                    partial[read[order[k]]] = EdgeDigest{*digest, true};
        }
        m = n;
    }
}

// Head and tail of every candidate. Reading runs across all buckets at once so that every reader
// stays busy. Buckets of small files are compared in memory; the other files are read folder by
// folder, each opened relative to its folder rather than by its whole path. False on cancel.
bool readEdges(const FileTable& table, const Candidates& sized, const CancelTokenPtr& cancel,
               std::vector<std::optional<EdgeDigest>>& partial)
{
    const auto& files = table.files;
    const auto& all = sized.all;
    std::vector<std::pair<uint32_t, uint32_t>> small; // buckets read whole, as ranges of `all`
    std::vector<uint8_t> inSmall(all.size(), 0);
    for (size_t b = 0, from = 0; b < sized.bucketEnd.size(); from = sized.bucketEnd[b++]) {
        const uint32_t to = sized.bucketEnd[b];
        const int64_t length = files[all[from]].length;
        if (length <= 0 || static_cast<size_t>(length) >= kEdgeBytes
            || static_cast<size_t>(length) * (to - from) > kBucketBytes)
            continue;
        small.emplace_back(static_cast<uint32_t>(from), to);
        std::fill(inSmall.begin() + static_cast<std::ptrdiff_t>(from), inSmall.begin() + to, 1);
    }

    // The other positions in `all` grouped by folder, each folder's in the order of `all`.
    std::vector<uint32_t> folderStart(table.folders.size() + 1, 0);
    for (size_t j = 0; j < all.size(); ++j)
        if (!inSmall[j])
            ++folderStart[files[all[j]].folder + 1];
    for (size_t f = 1; f < folderStart.size(); ++f)
        folderStart[f] += folderStart[f - 1];
    std::vector<uint32_t> byFolder(folderStart.back());
    {
        std::vector<uint32_t> fill(folderStart.begin(), folderStart.end() - 1);
        for (size_t j = 0; j < all.size(); ++j)
            if (!inSmall[j])
                byFolder[fill[files[all[j]].folder]++] = static_cast<uint32_t>(j);
    }
    release(inSmall);
    std::vector<size_t> runs; // starts of runs of one folder, at most kRunFiles long
    for (size_t f = 0; f + 1 < folderStart.size(); ++f)
        for (size_t j = folderStart[f]; j < folderStart[f + 1]; j += kRunFiles)
            runs.push_back(j);
    runs.push_back(byFolder.size());
    release(folderStart);
    if (isCancelled(cancel))
        return false;

    partial.assign(all.size(), std::nullopt);
    const size_t runCount = runs.size() - 1;
    forEachFile(runCount + small.size(), cancel, [&](size_t r, ReadBuffer& buffer) {
        if (r >= runCount) {
            const auto [from, to] = small[r - runCount];
            compareBucket(table, all, from, to, cancel, buffer, partial);
            return;
        }
        const FileTable::Folder& folder = table.folders[files[all[byFolder[runs[r]]]].folder];
        const UniqueFd dir = fileio::openPath(folder.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (!dir)
            return; // its files cannot be read: they join no group
        for (size_t j = runs[r]; j < runs[r + 1] && !isCancelled(cancel); ++j) {
            const WalkedFile& f = files[all[byFolder[j]]];
            partial[byFolder[j]] = edgeDigest(dir.get(), folder.names.c_str() + f.name, f.length, buffer);
        }
    });
    return !isCancelled(cancel);
}

// Files whose head and tail collide with another file of the same length, class by class (one
// length, one head-and-tail digest). `candidates` lists them in the order of `all` (as positions in
// `all`); a file's slot is its place there. `full` holds the digests known already: a file that
// fitted in its head read was read whole. `reads` lists, class by class, the slots still to be
// read in full, the class's first one first; `readsEnd` ends each class there.
struct Classes {
    std::vector<uint32_t> candidates;
    std::vector<std::optional<Sha256::Digest>> full;
    std::vector<uint32_t> reads;
    std::vector<uint32_t> readsEnd;
};

bool classify(const Candidates& sized, const std::vector<std::optional<EdgeDigest>>& partial,
              const CancelTokenPtr& cancel, Classes& out)
{
    std::vector<uint32_t> classed; // positions in `all`, class by class
    std::vector<uint32_t> classEnd;
    std::vector<uint32_t> members;
    size_t i = 0;
    for (size_t b = 0; b < sized.bucketEnd.size(); ++b) {
        if (b % kPollEvery == 0 && isCancelled(cancel))
            return false;
        members.clear();
        for (const uint32_t end = sized.bucketEnd[b]; i < end; ++i)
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
    out.candidates = classed;
    std::sort(out.candidates.begin(), out.candidates.end());
    out.full.assign(out.candidates.size(), std::nullopt);
    size_t c = 0;
    for (size_t n = 0; n < classEnd.size(); ++n) {
        if (n % kPollEvery == 0 && isCancelled(cancel))
            return false;
        const uint32_t end = classEnd[n];
        for (; c < end; ++c) {
            const auto k = static_cast<uint32_t>(
                std::lower_bound(out.candidates.begin(), out.candidates.end(), classed[c]) - out.candidates.begin());
            const EdgeDigest& edges = *partial[classed[c]];
            if (edges.whole)
                out.full[k] = edges.digest;
            else
                out.reads.push_back(k);
        }
        out.readsEnd.push_back(static_cast<uint32_t>(out.reads.size()));
    }
    return !isCancelled(cancel);
}

// What the side-by-side reading left to learn of a file other than its class's first.
enum class Pending : uint8_t {
    none,    // settled: the same bytes as the first, or unreadable
    differs, // holds other bytes than the first
    unknown, // the first could not be read: nothing is known of it
};

// The full digest of every candidate still to be read. The files of a class are read side by side
// with the class's first one and compared with it; only that one is digested. The files found
// different are digested on their own afterwards, unless a single one of its class differs:
// nothing of its length is left for it to match. False on cancel.
bool readWhole(const FileTable& table, const std::vector<uint32_t>& all, Classes& classes, const CancelTokenPtr& cancel)
{
    const auto& files = table.files;
    const auto& candidates = classes.candidates;
    auto& full = classes.full;
    const auto pathOf = [&](uint32_t k) { return table.path(files[all[candidates[k]]]); };
    const auto lengthOf = [&](uint32_t k) { return files[all[candidates[k]]].length; };

    // The first unit of a class digests its first file; each later one compares it with a few more.
    std::vector<ReadUnit> units;
    size_t from = 0;
    for (uint32_t end : classes.readsEnd) {
        for (size_t next = from; next < end;) {
            ReadUnit unit;
            unit.length = lengthOf(classes.reads[from]);
            unit.digestFirst = next == from;
            if (next > from)
                unit.slots.push_back(classes.reads[from]);
            const size_t last = std::min<size_t>(end, next + kCompareFiles - unit.slots.size());
            unit.slots.insert(unit.slots.end(), classes.reads.begin() + static_cast<std::ptrdiff_t>(next),
                              classes.reads.begin() + static_cast<std::ptrdiff_t>(last));
            next = last;
            units.push_back(std::move(unit));
        }
        from = end;
    }
    if (isCancelled(cancel))
        return false;

    // Largest files first, so one big file does not run alone at the end.
    std::stable_sort(units.begin(), units.end(), [](const ReadUnit& x, const ReadUnit& y) { return x.length > y.length; });
    std::vector<uint32_t> sameAs(candidates.size(), kNoSlot); // the slot whose digest a file shares
    std::vector<Pending> pending(candidates.size(), Pending::none);
    forEachFile(units.size(), cancel, [&](size_t u, ReadBuffer& buffer) {
        const ReadUnit& unit = units[u];
        std::vector<std::string> paths;
        paths.reserve(unit.slots.size());
        for (uint32_t k : unit.slots)
            paths.push_back(pathOf(k));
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
            if (!read)
                pending[k] = Pending::unknown;
            else if (match[i] == Match::same)
                sameAs[k] = unit.slots[0];
            else if (match[i] == Match::differs)
                pending[k] = Pending::differs;
        }
    });
    release(units);
    if (isCancelled(cancel))
        return false;

    std::vector<uint32_t> own; // slots digested on their own
    from = 0;
    for (uint32_t end : classes.readsEnd) {
        const size_t before = own.size();
        for (size_t r = from; r < end; ++r)
            if (pending[classes.reads[r]] != Pending::none)
                own.push_back(classes.reads[r]);
        if (own.size() - before == 1 && pending[own.back()] == Pending::differs)
            own.pop_back();
        from = end;
    }
    release(pending);
    forEachFile(own.size(), cancel, [&](size_t i, ReadBuffer& buffer) {
        full[own[i]] = wholeDigest(pathOf(own[i]), lengthOf(own[i]), cancel, buffer);
    });
    if (isCancelled(cancel))
        return false;
    for (size_t k = 0; k < candidates.size(); ++k)
        if (sameAs[k] != kNoSlot)
            full[k] = full[sameAs[k]];
    return true;
}

// Which files make which group, in the order the groups are made: bucket by bucket, and within a
// bucket in the order of each content's first file. `members` holds each group's files as
// indices into the file table, in the order of `all`.
struct Made {
    Sha256::Digest digest;
    size_t first, count;
};

bool makeGroups(const Candidates& sized, const Classes& classes, const CancelTokenPtr& cancel, std::vector<Made>& made,
                std::vector<uint32_t>& members)
{
    const auto& candidates = classes.candidates;
    const auto& full = classes.full;
    struct Keyed {
        const Sha256::Digest* digest;
        uint32_t k;
        bool operator<(const Keyed& o) const { return *digest != *o.digest ? *digest < *o.digest : k < o.k; }
    };
    struct Run {
        size_t from, to; // in `keyed`
    };
    std::vector<Keyed> keyed;
    std::vector<Run> runs;
    size_t k = 0;
    for (size_t b = 0; b < sized.bucketEnd.size(); ++b) {
        if (b % kPollEvery == 0 && isCancelled(cancel))
            return false;
        keyed.clear();
        for (const uint32_t end = sized.bucketEnd[b]; k < candidates.size() && candidates[k] < end; ++k)
            if (full[k])
                keyed.push_back({&*full[k], static_cast<uint32_t>(k)});
        std::sort(keyed.begin(), keyed.end());
        runs.clear();
        for (size_t m = 0; m < keyed.size();) {
            size_t n = m + 1;
            while (n < keyed.size() && *keyed[n].digest == *keyed[m].digest)
                ++n;
            if (n - m >= 2)
                runs.push_back({m, n});
            m = n;
        }
        // Each run starts with its content's first file.
        std::sort(runs.begin(), runs.end(), [&](const Run& x, const Run& y) { return keyed[x.from].k < keyed[y.from].k; });
        for (const Run& run : runs) {
            made.push_back({*keyed[run.from].digest, members.size(), run.to - run.from});
            for (size_t m = run.from; m < run.to; ++m)
                members.push_back(sized.all[candidates[keyed[m].k]]);
        }
    }
    return !isCancelled(cancel);
}

// The group records, built on the hashing threads: a scan of a home folder can make a hundred
// thousand of them. Files of a group come oldest first, then by path.
std::vector<DuplicateGroup> records(const FileTable& table, const std::vector<Made>& made,
                                    const std::vector<WalkedFile>& members, const CancelTokenPtr& cancel)
{
    constexpr size_t kGroupsPerTask = 256;
    std::vector<DuplicateGroup> groups(made.size());
    const size_t tasks = (made.size() + kGroupsPerTask - 1) / kGroupsPerTask;
    parallelFor(tasks, hashingWidth(), [&](size_t t) {
        if (isCancelled(cancel))
            return;
        for (size_t g = t * kGroupsPerTask; g < std::min(made.size(), (t + 1) * kGroupsPerTask); ++g) {
            const Made& group = made[g];
            std::vector<FoundFile> found;
            found.reserve(group.count);
            for (size_t m = group.first; m < group.first + group.count; ++m)
                found.push_back(table.found(members[m]));
            std::sort(found.begin(), found.end(), [](const FoundFile& x, const FoundFile& y) {
                if (x.created.has_value() != y.created.has_value())
                    return x.created.has_value(); // a missing date counts as later than any
                if (x.created && *x.created != *y.created)
                    return *x.created < *y.created;
                return x.path < y.path;
            });
            groups[g] = DuplicateGroup{Sha256::hexOf(group.digest), std::move(found)};
        }
    });
    return groups;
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
    walkFiles(roots, minSize, SizeMeasure::allocated, cancel, progress, table);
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
    // A stopped search has no result: groups built from the files read so far would miss copies.
    // Every step reads the token as it goes, so a stop ends the search wherever it comes.
    FileTable table;
    if (!walkFiles(roots, minSize, SizeMeasure::largerOfBoth, cancel, progress, table) || isCancelled(cancel))
        return {};
    Candidates sized;
    if (!bucketByLength(table.files, cancel, sized))
        return {};
    Classes classes;
    {
        std::vector<std::optional<EdgeDigest>> partial;
        if (!readEdges(table, sized, cancel, partial) || !classify(sized, partial, cancel, classes))
            return {};
    }
    if (!readWhole(table, sized.all, classes, cancel))
        return {};
    std::vector<Made> made;
    std::vector<uint32_t> members;
    if (!makeGroups(sized, classes, cancel, made, members))
        return {};
    classes = Classes();
    sized = Candidates();
    // Only the files of a group are left to describe: the record of every other file goes before
    // the group records are built, which is when the search holds the most.
    std::vector<WalkedFile> kept;
    kept.reserve(members.size());
    for (uint32_t i : members)
        kept.push_back(table.files[i]);
    release(members);
    release(table.files);

    std::vector<DuplicateGroup> groups = records(table, made, kept, cancel);
    release(made);
    release(kept);
    table = FileTable();
    if (isCancelled(cancel))
        return {};
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return a.reclaimableBytes() > b.reclaimableBytes();
    });
    return groups;
}

} // namespace FileScanner
} // namespace zelvo
