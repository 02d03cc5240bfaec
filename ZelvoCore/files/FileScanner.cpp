#include "files/FileScanner.h"

#include "base/FileIO.h"
#include "base/FolderWalk.h"
#include "base/Parallel.h"
#include "base/Sha256.h"
#include "platform/FileMetadata.h"
#include "safety/ProtectionList.h"
#include "store/AppPaths.h"
#include "text/I18n.h"

#include <xxhash.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <deque>
#include <iterator>
#include <limits>
#include <map>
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
        // One buffer for the paths of the folder's entries: a folder of thousands of files costs
        // one allocation, not one per file.
        std::string path = folder.path();
        if (path.empty() || path.back() != '/')
            path += '/';
        const size_t base = path.size();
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
                path.resize(base);
                path += name;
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
            path.resize(base);
            path += name;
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

// Waits for data the kernel is reading in for a read that would not wait: short sleeps, growing
// with the wait, so data that arrives is taken up soon and a stop is seen within a millisecond.
// Returns false when the token was set.
bool pauseForData(const CancelTokenPtr& cancel, std::chrono::microseconds& pause)
{
    if (isCancelled(cancel))
        return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(1'000));
    return !isCancelled(cancel);
}

// Reads up to `size` bytes at `offset`, retrying short reads until `end` (the file's size when it
// was opened), so a small file costs one read; -1 on error or a stop.
// With a token, the thread never sleeps in the kernel until the disk has delivered: a read whose
// data is not in the page cache yet comes back at once and is tried again after a pause, the
// token read in between. The kernel's read-ahead goes on meanwhile, so a cold file is read as
// fast; a blocking read of a cold disk, behind the read-ahead of every other file being
// compared, took more than 100 ms under load, and a stop had to wait for it.
ssize_t readAt(int fd, unsigned char* buffer, size_t size, off_t offset, off_t end, const CancelTokenPtr& cancel = {})
{
    bool wait = !cancel; // nothing to stop for: ordinary reads
    auto pause = std::chrono::microseconds(50);
    auto idle = std::chrono::microseconds(0);
    size_t done = 0;
    while (done < size) {
        ssize_t n;
        if (wait) {
            n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
        } else {
            struct iovec part {buffer + done, size - done};
            n = ::preadv2(fd, &part, 1, offset + static_cast<off_t>(done), RWF_NOWAIT);
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (!wait && errno == EAGAIN) {
                const auto slept = pause;
                if (!pauseForData(cancel, pause))
                    return -1;
                // Data that never comes this way (a file system that starts no read for it) is
                // read the ordinary way after a second.
                idle += slept;
                wait = idle >= std::chrono::seconds(1);
                continue;
            }
            if (!wait && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)) {
                wait = true;
                continue;
            }
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
        pause = std::chrono::microseconds(50);
        idle = std::chrono::microseconds(0);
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
// Prefilter keys are shared out in runs of files of one folder.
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

// SHA-256 of the first 64 KiB and, beyond 128 KiB, the last 64 KiB.
std::optional<Sha256::Digest> edgeDigest(const std::string& path, ReadBuffer& buffer)
{
    struct stat st {};
    UniqueFd fd = openRegular(path, st);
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
    return sha.digest();
}

// The search's prefilter: XXH3 of a short head and tail. It only sorts apart files that cannot
// be copies; equal keys prove nothing, the bytes are compared afterwards. The reads are short so
// that a file with no copy costs little: most files that share a length differ in their first
// bytes or their last.
constexpr size_t kKeyEdgeBytes = 16'384;

struct PrefilterKey {
    uint64_t low = 0, high = 0;
    auto operator<=>(const PrefilterKey&) const = default;
};

std::atomic<bool> g_prefilterCollides{false};

std::function<void()>& beforeComparingHook()
{
    static std::function<void()> hook;
    return hook;
}

// The key of the first 16 KiB and the last 16 KiB (the whole file when it is no longer than
// 32 KiB). None when the file cannot be read or is no longer `length` bytes long.
std::optional<PrefilterKey> prefilterKey(int dirfd, const char* name, int64_t length, ReadBuffer& buffer)
{
    struct stat st {};
    const UniqueFd fd = openRegular(dirfd, name, st);
    if (!fd || st.st_size != length || length <= 0)
        return std::nullopt;
    unsigned char* data = buffer.get(2 * kKeyEdgeBytes);
    if (!data)
        return std::nullopt;
    const auto size = static_cast<size_t>(length);
    const size_t head = std::min(size, kKeyEdgeBytes);
    if (readAt(fd.get(), data, head, 0, length) != static_cast<ssize_t>(head))
        return std::nullopt;
    const size_t tail = std::min(size - head, kKeyEdgeBytes);
    if (tail > 0
        && readAt(fd.get(), data + head, tail, static_cast<off_t>(size - tail), length) != static_cast<ssize_t>(tail))
        return std::nullopt;
    if (g_prefilterCollides.load(std::memory_order_relaxed))
        return PrefilterKey{};
    const XXH128_hash_t hash = XXH3_128bits(data, head + tail);
    return PrefilterKey{hash.low64, hash.high64};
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
        // Read to the end, whatever length the file has now.
        const ssize_t n = readAt(fd.get(), data, size, total, std::numeric_limits<off_t>::max(), cancel);
        if (n < 0)
            return std::nullopt; // a partial digest could match a different file
        sha.update(data, static_cast<size_t>(n));
        total += n;
        if (static_cast<size_t>(n) < size)
            break;
    }
    // A file that changed length while being read is not the file that was measured.
    if (total != expectedLength)
        return std::nullopt;
    return sha.digest();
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
    return std::clamp<size_t>(usableCores(), 1, 8);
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

// Folder descriptors shared by the hashing threads, so every file is opened relative to its folder
// and no folder is looked up by its whole path more than once. Kept open until the search ends, as
// many as the descriptor limit leaves room for; past that a folder is opened for each use.
class FolderFds {
public:
    explicit FolderFds(const FileTable& table)
        : m_table(table), m_fds(std::make_unique<std::atomic<int>[]>(table.folders.size()))
    {
        for (size_t i = 0; i < table.folders.size(); ++i)
            m_fds[i].store(kUnopened, std::memory_order_relaxed);
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            if (limit.rlim_cur == RLIM_INFINITY)
                m_budget = 4096;
            else if (limit.rlim_cur > 512)
                m_budget = std::min<size_t>((limit.rlim_cur - 512) / 2, 4096);
        }
    }
    FolderFds(const FolderFds&) = delete;
    FolderFds& operator=(const FolderFds&) = delete;
    ~FolderFds()
    {
        for (size_t i = 0; i < m_table.folders.size(); ++i)
            if (const int fd = m_fds[i].load(std::memory_order_relaxed); fd >= 0)
                ::close(fd);
    }

    // The folder's descriptor, or one opened into `own` for this use; -1 when it cannot be opened.
    int get(uint32_t folder, UniqueFd& own)
    {
        std::atomic<int>& slot = m_fds[folder];
        int fd = slot.load(std::memory_order_acquire);
        if (fd >= 0)
            return fd;
        if (fd == kFailed)
            return -1;
        UniqueFd opened = fileio::openPath(m_table.folders[folder].path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (!opened) {
            int expected = kUnopened;
            slot.compare_exchange_strong(expected, kFailed, std::memory_order_acq_rel);
            return -1;
        }
        if (m_kept.fetch_add(1, std::memory_order_relaxed) >= m_budget) {
            m_kept.fetch_sub(1, std::memory_order_relaxed);
            own = std::move(opened);
            return own.get();
        }
        int expected = kUnopened;
        if (slot.compare_exchange_strong(expected, opened.get(), std::memory_order_acq_rel))
            return opened.release();
        m_kept.fetch_sub(1, std::memory_order_relaxed); // another thread was first
        if (expected >= 0)
            return expected;
        own = std::move(opened);
        return own.get();
    }

private:
    static constexpr int kUnopened = -1;
    static constexpr int kFailed = -2;
    const FileTable& m_table;
    std::unique_ptr<std::atomic<int>[]> m_fds;
    std::atomic<size_t> m_kept{0};
    size_t m_budget = 0;
};

// Opens a file the walk kept, relative to its folder; closed when it is no longer `length` long.
UniqueFd openWalked(const FileTable& table, const WalkedFile& f, int64_t length, FolderFds& folders)
{
    UniqueFd own;
    const int dirfd = folders.get(f.folder, own);
    if (dirfd < 0)
        return UniqueFd();
    struct stat st {};
    UniqueFd fd = openRegular(dirfd, table.folders[f.folder].names.c_str() + f.name, st);
    if (!fd || st.st_size != length)
        return UniqueFd();
    return fd;
}

// A set of files found to hold the same bytes: the digest of that content, and its files as
// ascending positions in `Candidates::all`.
struct Confirmed {
    Sha256::Digest digest;
    std::vector<uint32_t> members;
};

// Files that fit in their head read, of a length whose files take at most this much together, are
// read bucket by bucket and compared in memory.
constexpr size_t kBucketBytes = 524'288;

// Sorts `items` by the `length` bytes `at` gives for each and calls `run(m, n)` for every run
// [m, n) of items with equal bytes, in order.
template <class At, class Run>
void forEachEqualRun(std::vector<uint32_t>& items, const At& at, size_t length, const Run& run)
{
    std::sort(items.begin(), items.end(), [&](uint32_t x, uint32_t y) {
        const int c = std::memcmp(at(x), at(y), length);
        return c != 0 ? c < 0 : x < y;
    });
    for (size_t m = 0; m < items.size();) {
        size_t n = m + 1;
        while (n < items.size() && std::memcmp(at(items[m]), at(items[n]), length) == 0)
            ++n;
        run(m, n);
        m = n;
    }
}

// Reads every file of a bucket of small files into memory and compares them there: each set of
// copies is digested once, and a file without a copy is not digested at all. A file that is no
// longer as long as the walk saw it joins nothing.
void compareBucket(const FileTable& table, const std::vector<uint32_t>& all, size_t from, size_t to,
                   FolderFds& folders, const CancelTokenPtr& cancel, ReadBuffer& buffer, std::vector<Confirmed>& out)
{
    const auto& files = table.files;
    const int64_t size = files[all[from]].length;
    const auto length = static_cast<size_t>(size);
    // One byte more than the files: a read that fills it finds a file that grew.
    unsigned char* data = buffer.get(length * (to - from) + 1);
    if (!data)
        return;
    std::vector<uint32_t> read; // positions in `all`, in the order their contents lie in `data`
    for (size_t p = from; p < to; ++p) {
        if (isCancelled(cancel))
            return;
        // No status call for these small files: one read of one byte more than the walk measured
        // gives exactly that length only from a file of that length. Anything else put there
        // meanwhile fails or gives another count: a folder, a FIFO (opened without blocking) or a
        // device.
        const WalkedFile& f = files[all[p]];
        UniqueFd own;
        const int dirfd = folders.get(f.folder, own);
        if (dirfd < 0)
            continue;
        const UniqueFd fd(::openat(dirfd, table.folders[f.folder].names.c_str() + f.name, kReadFlags));
        if (!fd || readAt(fd.get(), data + read.size() * length, length + 1, 0, size) != static_cast<ssize_t>(length))
            continue;
        read.push_back(static_cast<uint32_t>(p));
    }
    const auto at = [&](uint32_t i) { return data + static_cast<size_t>(i) * length; };
    std::vector<uint32_t> order(read.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    forEachEqualRun(order, at, length, [&](size_t m, size_t n) {
        if (n - m < 2)
            return;
        Sha256 sha;
        sha.update(at(order[m]), length);
        if (const auto digest = sha.digest()) {
            Confirmed set{*digest, {}};
            for (size_t k = m; k < n; ++k)
                set.members.push_back(read[order[k]]);
            std::sort(set.members.begin(), set.members.end());
            out.push_back(std::move(set));
        }
    });
}

// Whether a bucket (a range of `all`) is read whole into memory.
bool inMemoryBucket(int64_t length, size_t count)
{
    return length > 0 && static_cast<size_t>(length) < kEdgeBytes && static_cast<size_t>(length) * count <= kBucketBytes;
}

// The prefilter key of every candidate outside the in-memory buckets, which are compared there
// and then (their sets go to `sets`). Reading runs across all buckets at once so that every reader
// stays busy; the other files are read folder by folder. False on cancel.
bool readKeys(const FileTable& table, const Candidates& sized, FolderFds& folders, const CancelTokenPtr& cancel,
              std::vector<std::optional<PrefilterKey>>& keys, std::vector<Confirmed>& sets)
{
    const auto& files = table.files;
    const auto& all = sized.all;
    std::vector<std::pair<uint32_t, uint32_t>> small; // buckets read whole, as ranges of `all`
    std::vector<uint8_t> skip(all.size(), 0);
    for (size_t b = 0, from = 0; b < sized.bucketEnd.size(); from = sized.bucketEnd[b++]) {
        const uint32_t to = sized.bucketEnd[b];
        const int64_t length = files[all[from]].length;
        if (length > 0 && !inMemoryBucket(length, to - from))
            continue;
        if (length > 0)
            small.emplace_back(static_cast<uint32_t>(from), to);
        // Empty files are never copies of anything: there is nothing to compare.
        std::fill(skip.begin() + static_cast<std::ptrdiff_t>(from), skip.begin() + to, 1);
    }

    // The other positions in `all` grouped by folder, each folder's in the order of `all`.
    std::vector<uint32_t> folderStart(table.folders.size() + 1, 0);
    for (size_t j = 0; j < all.size(); ++j)
        if (!skip[j])
            ++folderStart[files[all[j]].folder + 1];
    for (size_t f = 1; f < folderStart.size(); ++f)
        folderStart[f] += folderStart[f - 1];
    std::vector<uint32_t> byFolder(folderStart.back());
    {
        std::vector<uint32_t> fill(folderStart.begin(), folderStart.end() - 1);
        for (size_t j = 0; j < all.size(); ++j)
            if (!skip[j])
                byFolder[fill[files[all[j]].folder]++] = static_cast<uint32_t>(j);
    }
    release(skip);
    std::vector<size_t> runs; // starts of runs of one folder, at most kRunFiles long
    for (size_t f = 0; f + 1 < folderStart.size(); ++f)
        for (size_t j = folderStart[f]; j < folderStart[f + 1]; j += kRunFiles)
            runs.push_back(j);
    runs.push_back(byFolder.size());
    release(folderStart);
    if (isCancelled(cancel))
        return false;

    keys.assign(all.size(), std::nullopt);
    const size_t runCount = runs.size() - 1;
    std::vector<std::vector<Confirmed>> found(small.size());
    forEachFile(runCount + small.size(), cancel, [&](size_t r, ReadBuffer& buffer) {
        if (r >= runCount) {
            const auto [from, to] = small[r - runCount];
            compareBucket(table, all, from, to, folders, cancel, buffer, found[r - runCount]);
            return;
        }
        const uint32_t folder = files[all[byFolder[runs[r]]]].folder;
        UniqueFd own;
        const int dirfd = folders.get(folder, own);
        if (dirfd < 0)
            return; // its files cannot be read: they join no group
        const std::string& names = table.folders[folder].names;
        for (size_t j = runs[r]; j < runs[r + 1] && !isCancelled(cancel); ++j) {
            const WalkedFile& f = files[all[byFolder[j]]];
            keys[byFolder[j]] = prefilterKey(dirfd, names.c_str() + f.name, f.length, buffer);
        }
    });
    for (auto& part : found)
        std::move(part.begin(), part.end(), std::back_inserter(sets));
    return !isCancelled(cancel);
}

// Files whose prefilter keys match another file's of the same length, class by class (one length,
// one key), as positions in `all`, each class in the order of `all`; `classEnd` ends each class.
struct Classes {
    std::vector<uint32_t> classed;
    std::vector<uint32_t> classEnd;
};

bool classify(const Candidates& sized, const std::vector<std::optional<PrefilterKey>>& keys,
              const CancelTokenPtr& cancel, Classes& out)
{
    std::vector<uint32_t> members;
    size_t i = 0;
    for (size_t b = 0; b < sized.bucketEnd.size(); ++b) {
        if (b % kPollEvery == 0 && isCancelled(cancel))
            return false;
        members.clear();
        for (const uint32_t end = sized.bucketEnd[b]; i < end; ++i)
            if (keys[i])
                members.push_back(static_cast<uint32_t>(i));
        std::sort(members.begin(), members.end(), [&](uint32_t x, uint32_t y) {
            return *keys[x] != *keys[y] ? *keys[x] < *keys[y] : x < y;
        });
        for (size_t m = 0; m < members.size();) {
            size_t n = m + 1;
            while (n < members.size() && *keys[members[n]] == *keys[members[m]])
                ++n;
            if (n - m >= 2) {
                out.classed.insert(out.classed.end(), members.begin() + static_cast<std::ptrdiff_t>(m),
                                   members.begin() + static_cast<std::ptrdiff_t>(n));
                out.classEnd.push_back(static_cast<uint32_t>(out.classed.size()));
            }
            m = n;
        }
    }
    return !isCancelled(cancel);
}

// Files of a class read side by side at most: enough for any class but a pile of look-alikes, few
// enough that every hashing thread holds about 1 MiB of buffers and a few dozen descriptors.
constexpr size_t kCompareFiles = 32;
constexpr size_t kCompareBytes = 1'048'576;
constexpr size_t kMinCompareChunk = 32'768;

// Splits files of one length (positions in `all`) into sets of equal bytes by reading them side
// by side, chunk by chunk, and comparing the chunks: a set splits where its files part, and a file
// unlike every other is dropped as soon as it is alone. Each set's content is digested once, as
// it is read, a part that splits off going on from a copy of the digest so far. With
// `keepSingles` a file unlike the others is read to its end and kept as a set of one, for sets
// compared apart to be joined by their digests. A file that cannot be read whole at that length
// joins nothing. False on cancel.
bool compareClass(const FileTable& table, const std::vector<uint32_t>& all, const uint32_t* positions, size_t count,
                  bool keepSingles, FolderFds& folders, const CancelTokenPtr& cancel, ReadBuffer& buffer,
                  std::vector<Confirmed>& out)
{
    const int64_t length = table.files[all[positions[0]]].length;
    const size_t keepAt = keepSingles ? 1 : 2;
    // Sized to the files, and one byte more so the read that meets the end of a file also tells
    // whether it grew.
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(
        std::clamp(kCompareBytes / count, kMinCompareChunk, kChunkBytes), length + 1));
    unsigned char* data = buffer.get(chunk * count);
    if (!data)
        return true;
    std::vector<UniqueFd> fds(count);
    struct Part {
        std::vector<uint32_t> files; // indices into `positions`
        std::unique_ptr<Sha256> sha;
    };
    std::vector<Part> parts(1);
    for (size_t i = 0; i < count; ++i) {
        if (isCancelled(cancel))
            return false;
        fds[i] = openWalked(table, table.files[all[positions[i]]], length, folders);
        if (!fds[i])
            continue;
        parts[0].files.push_back(static_cast<uint32_t>(i));
    }
    if (parts[0].files.size() < keepAt)
        return true;
    parts[0].sha = std::make_unique<Sha256>();
    const auto at = [&](uint32_t i) { return data + static_cast<size_t>(i) * chunk; };

    std::vector<uint32_t> rest;
    for (int64_t offset = 0; offset < length && !parts.empty();) {
        const auto remaining = static_cast<size_t>(length - offset);
        const size_t want = remaining < chunk ? remaining + 1 : chunk;
        const size_t expect = std::min(want, remaining);
        const size_t before = parts.size();
        for (size_t p = 0; p < before; ++p) {
            Part& part = parts[p];
            std::erase_if(part.files, [&](uint32_t i) {
                if (isCancelled(cancel))
                    return false;
                const ssize_t n = readAt(fds[i].get(), at(i), want, offset, length, cancel);
                if (n == static_cast<ssize_t>(expect))
                    return false;
                fds[i] = UniqueFd(); // read failed, or the file changed length: not the file walked
                return true;
            });
            if (isCancelled(cancel))
                return false;
            if (part.files.empty())
                continue;
            // Those that differ from the first form parts of their own, each with what was
            // digested so far.
            const uint32_t first = part.files.front();
            rest.clear();
            std::erase_if(part.files, [&](uint32_t i) {
                if (i == first || std::memcmp(at(first), at(i), expect) == 0)
                    return false;
                rest.push_back(i);
                return true;
            });
            forEachEqualRun(rest, at, expect, [&](size_t m, size_t n) {
                if (n - m >= keepAt) {
                    Part split{{rest.begin() + static_cast<std::ptrdiff_t>(m), rest.begin() + static_cast<std::ptrdiff_t>(n)},
                               parts[p].sha->clone()};
                    split.sha->update(at(rest[m]), expect);
                    parts.push_back(std::move(split)); // `part` may move: used no more below
                } else {
                    for (size_t k = m; k < n; ++k)
                        fds[rest[k]] = UniqueFd();
                }
            });
            Part& same = parts[p];
            if (same.files.size() >= keepAt)
                same.sha->update(at(first), expect);
            else
                for (uint32_t i : same.files)
                    fds[i] = UniqueFd();
        }
        std::erase_if(parts, [&](const Part& part) { return part.files.size() < keepAt; });
        offset += static_cast<int64_t>(expect);
    }
    for (Part& part : parts) {
        const auto digest = part.sha->digest();
        if (!digest)
            continue;
        Confirmed set{*digest, {}};
        for (uint32_t i : part.files)
            set.members.push_back(positions[i]);
        std::sort(set.members.begin(), set.members.end());
        out.push_back(std::move(set));
    }
    return true;
}

// Every class compared, its files in one go or, for a class larger than one go takes, in parts of
// that size whose sets are then joined by their digests. Sets of two or more files go to `sets`.
// False on cancel.
bool compareClasses(const FileTable& table, const Candidates& sized, const Classes& classes, FolderFds& folders,
                    const CancelTokenPtr& cancel, std::vector<Confirmed>& sets)
{
    struct Unit {
        uint32_t from, to; // in `classed`
        uint32_t cls;
        int64_t length;
    };
    std::vector<Unit> units;
    for (size_t c = 0, from = 0; c < classes.classEnd.size(); from = classes.classEnd[c++]) {
        const uint32_t end = classes.classEnd[c];
        const int64_t length = table.files[sized.all[classes.classed[from]]].length;
        for (size_t u = from; u < end; u += kCompareFiles)
            units.push_back({static_cast<uint32_t>(u), static_cast<uint32_t>(std::min<size_t>(end, u + kCompareFiles)),
                             static_cast<uint32_t>(c), length});
    }
    if (isCancelled(cancel))
        return false;
    // Largest files first, so one big file does not run alone at the end.
    std::stable_sort(units.begin(), units.end(), [](const Unit& x, const Unit& y) { return x.length > y.length; });
    std::vector<uint8_t> whole(classes.classEnd.size(), 1); // compared in one go
    for (const Unit& unit : units)
        if (unit.to - unit.from < classes.classEnd[unit.cls] - (unit.cls ? classes.classEnd[unit.cls - 1] : 0))
            whole[unit.cls] = 0;
    std::vector<std::vector<Confirmed>> found(units.size());
    forEachFile(units.size(), cancel, [&](size_t u, ReadBuffer& buffer) {
        const Unit& unit = units[u];
        compareClass(table, sized.all, classes.classed.data() + unit.from, unit.to - unit.from, !whole[unit.cls],
                     folders, cancel, buffer, found[u]);
    });
    if (isCancelled(cancel))
        return false;

    // Parts of one class hold the same bytes when their digests match.
    std::map<std::pair<uint32_t, Sha256::Digest>, size_t> joined; // (class, digest) -> index in `sets`
    for (size_t u = 0; u < units.size(); ++u) {
        for (Confirmed& set : found[u]) {
            if (whole[units[u].cls]) {
                sets.push_back(std::move(set));
                continue;
            }
            const auto [it, added] = joined.try_emplace({units[u].cls, set.digest}, sets.size());
            if (added) {
                sets.push_back(std::move(set));
                continue;
            }
            auto& members = sets[it->second].members;
            members.insert(members.end(), set.members.begin(), set.members.end());
            std::sort(members.begin(), members.end());
        }
        release(found[u]);
    }
    std::erase_if(sets, [](const Confirmed& set) { return set.members.size() < 2; });
    return true;
}

// Which files make which group, in the order the groups are made: bucket by bucket, and within a
// bucket in the order of each content's first file (the order of `all`). `members` holds each
// group's files as indices into the file table, in the order of `all`.
struct Made {
    Sha256::Digest digest;
    size_t first, count;
};

void makeGroups(const Candidates& sized, std::vector<Confirmed>& sets, std::vector<Made>& made,
                std::vector<uint32_t>& members)
{
    std::sort(sets.begin(), sets.end(),
              [](const Confirmed& x, const Confirmed& y) { return x.members.front() < y.members.front(); });
    for (const Confirmed& set : sets) {
        made.push_back({set.digest, members.size(), set.members.size()});
        for (uint32_t p : set.members)
            members.push_back(sized.all[p]);
    }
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
    const auto digest = edgeDigest(path, buffer);
    if (!digest)
        return std::nullopt;
    return Sha256::hexOf(*digest);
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
    std::vector<Confirmed> sets;
    {
        FolderFds folders(table);
        Classes classes;
        {
            std::vector<std::optional<PrefilterKey>> keys;
            if (!readKeys(table, sized, folders, cancel, keys, sets) || !classify(sized, keys, cancel, classes))
                return {};
        }
        if (const auto& hook = beforeComparingHook())
            hook();
        if (!compareClasses(table, sized, classes, folders, cancel, sets))
            return {};
    }
    std::vector<Made> made;
    std::vector<uint32_t> members;
    makeGroups(sized, sets, made, members);
    release(sets);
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
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return a.reclaimableBytes() > b.reclaimableBytes();
    });
    // Read last, so a stop that came while the groups were sorted gives none either.
    if (isCancelled(cancel))
        return {};
    return groups;
}

void setPrefilterCollisionsForTesting(bool collide)
{
    g_prefilterCollides = collide;
}

void setBeforeComparingForTesting(std::function<void()> hook)
{
    beforeComparingHook() = std::move(hook);
}

} // namespace FileScanner
} // namespace zelvo
