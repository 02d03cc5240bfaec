#include "base/SizeMeter.h"

#include "base/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace zelvo::SizeMeter {

namespace {

// A multiply-linked file is identified by its full (device, inode) pair, so two different files
// never share a key whatever their inode numbers.
struct FileKey {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileKey&) const = default;
};

struct FileKeyHash {
    size_t operator()(const FileKey& k) const noexcept
    {
        uint64_t h = static_cast<uint64_t>(k.ino) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h ^ (static_cast<uint64_t>(k.dev) + (h << 6) + (h >> 2)));
    }
};

// One measurement: the blocks each worker added and the hard-link keys of the whole walk.
class Meter final : public FolderWalk::Visitor {
public:
    void prepare(size_t threads) { m_blocks.assign(threads, Slot{}); }

    std::unique_ptr<FolderWalk::Listing> list(FolderWalk::Folder& folder) override
    {
        int64_t& blocks = m_blocks[folder.worker().index()].value;
        blocks += folder.status().st_blocks;
        FolderWalk::Entry entry;
        while (folder.next(entry)) {
            if (!folder.worker().tick())
                return nullptr;
            // A folder the directory says is one is opened straight away: its status then comes
            // from the open descriptor, one call fewer than stat-then-open.
            if (entry.type == DT_DIR) {
                folder.enter(entry.name);
                continue;
            }
            struct stat st;
            if (fstatat(folder.fd(), entry.name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // vanished or unreadable: skipped
            if (S_ISDIR(st.st_mode))
                folder.enter(entry.name, 0, &st);
            else
                blocks += fileBlocks(st);
        }
        folder.worker().tick(); // leaving a folder is a walk entry too (its post-order visit)
        return nullptr;
    }

    // A folder that could not be opened keeps its own blocks; the failed read is one more entry.
    void unopened(FolderWalk::Worker& worker, int parentFd, const char* name, const struct stat* expected) override
    {
        struct stat st;
        if (expected)
            st = *expected;
        else if (fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        int64_t& blocks = m_blocks[worker.index()].value;
        if (!S_ISDIR(st.st_mode)) { // replaced by a file since it was listed
            blocks += fileBlocks(st);
            return;
        }
        blocks += st.st_blocks;
        worker.tick();
    }

    int64_t total() const
    {
        int64_t sum = 0;
        for (const Slot& slot : m_blocks)
            sum += slot.value;
        return sum;
    }

private:
    struct alignas(64) Slot {
        int64_t value = 0;
    };

    // Ordinary files cost no lock; a multiply-linked one counts under its first name only.
    int64_t fileBlocks(const struct stat& st)
    {
        if (st.st_nlink < 2)
            return st.st_blocks;
        std::lock_guard guard(m_seenLock);
        return m_seen.insert(FileKey{st.st_dev, st.st_ino}).second ? st.st_blocks : 0;
    }

    std::vector<Slot> m_blocks;
    std::mutex m_seenLock;
    std::unordered_set<FileKey, FileKeyHash> m_seen;
};

} // namespace

std::optional<int64_t> measure(const std::string& path, const CancelTokenPtr& cancel)
{
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    if (!S_ISDIR(st.st_mode))
        return bytesFromBlocks(st.st_blocks);

    const int fd = FolderWalk::openFolder(AT_FDCWD, path.c_str());
    if (fd < 0)
        return bytesFromBlocks(st.st_blocks); // an unreadable folder still has its own blocks
    struct stat rootStat;
    if (fstat(fd, &rootStat) != 0) {
        close(fd);
        return std::nullopt;
    }
    FolderWalk::Options options;
    options.cancel = cancel;
    options.cancelInterval = kCancelCheckInterval;
    options.firstEntries = 1; // the folder itself
    Meter meter;
    FolderWalk walk(meter, options);
    meter.prepare(walk.threadCount());
    walk.run(fd, rootStat, path);
    return bytesFromBlocks(meter.total());
}

SizeMap measureMany(const std::vector<std::string>& paths, int concurrency, const CancelTokenPtr& cancel,
                    const EachCallback& onEach)
{
    SizeMap result;
    if (paths.empty())
        return result;

    const size_t width = std::min<size_t>(concurrency < 2 ? 1 : static_cast<size_t>(concurrency), paths.size());
    std::mutex lock;
    std::atomic<size_t> next{0};

    // Each worker starts paths in list order; the token is read before every start.
    auto work = [&] {
        for (;;) {
            if (isCancelled(cancel))
                return;
            const size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= paths.size())
                return;
            const std::string& path = paths[index];
            const std::optional<int64_t> size = measure(path, cancel);
            if (size) {
                std::lock_guard guard(lock);
                result[path] = *size;
            }
            if (onEach)
                onEach(path, size);
        }
    };

    {
        std::vector<std::jthread> pool;
        pool.reserve(width);
        try {
            for (size_t i = 0; i < width; ++i)
                pool.emplace_back(work);
        } catch (const std::system_error&) {
            // Out of threads: the ones already running share the list.
        }
        if (pool.empty())
            work();
    } // joins every worker
    return result;
}

} // namespace zelvo::SizeMeter
