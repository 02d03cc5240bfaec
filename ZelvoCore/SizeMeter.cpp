#include "SizeMeter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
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

constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens a folder already stat'ed as `expected` and refuses it when something else now sits at
// that name (a folder swapped for another between the stat and the open).
DIR* openDirectory(int parentFd, const char* name, const struct stat& expected)
{
    int fd = openat(parentFd, name, kDirOpenFlags);
    if (fd < 0)
        return nullptr;
    struct stat now;
    if (fstat(fd, &now) != 0 || now.st_dev != expected.st_dev || now.st_ino != expected.st_ino) {
        close(fd);
        return nullptr;
    }
    DIR* dir = fdopendir(fd);
    if (!dir)
        close(fd);
    return dir;
}

// One walk beneath one folder: its own hard-link set and entry count, nothing shared.
class Walk {
public:
    explicit Walk(const CancelTokenPtr& cancel) : m_cancel(cancel) {}

    ~Walk()
    {
        for (DIR* dir : m_stack)
            closedir(dir);
    }

    // Walks the open folder `root` whose own status is `rootStat`; returns allocated blocks.
    int64_t run(DIR* root, const struct stat& rootStat)
    {
        m_entries = 1; // the folder itself
        m_blocks = rootStat.st_blocks;
        m_stack.push_back(root);
        while (!m_stack.empty()) {
            DIR* dir = m_stack.back();
            const dirent* entry = readdir(dir);
            if (!entry) {
                // Leaving a folder is a walk entry too (its post-order visit).
                closedir(dir);
                m_stack.pop_back();
                if (stopHere())
                    break;
                continue;
            }
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            if (stopHere() || !visit(dirfd(dir), name))
                break;
        }
        return m_blocks;
    }

private:
    // Counts one walk entry; every 1024th entry looks at the token.
    bool stopHere()
    {
        ++m_entries;
        return m_cancel && m_entries % kCancelCheckInterval == 0 && m_cancel->isCancelled();
    }

    // Adds one entry's blocks; false when the walk must stop.
    bool visit(int parentFd, const char* name)
    {
        struct stat st;
        if (fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return true; // vanished or unreadable: skipped
        if (S_ISDIR(st.st_mode)) {
            m_blocks += st.st_blocks;
            DIR* child = openDirectory(parentFd, name, st);
            if (!child)
                return !stopHere(); // unreadable: own blocks only; the failed read is one more entry
            m_stack.push_back(child);
            return true;
        }
        if (st.st_nlink < 2 || m_seen.insert(FileKey{st.st_dev, st.st_ino}).second)
            m_blocks += st.st_blocks;
        return true;
    }

    const CancelTokenPtr& m_cancel;
    std::vector<DIR*> m_stack;
    std::unordered_set<FileKey, FileKeyHash> m_seen;
    int64_t m_entries = 0;
    int64_t m_blocks = 0;
};

} // namespace

std::optional<int64_t> measure(const std::string& path, const CancelTokenPtr& cancel)
{
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    if (!S_ISDIR(st.st_mode))
        return bytesFromBlocks(st.st_blocks);

    int fd = open(path.c_str(), kDirOpenFlags);
    if (fd < 0)
        return bytesFromBlocks(st.st_blocks); // an unreadable folder still has its own blocks
    struct stat rootStat;
    if (fstat(fd, &rootStat) != 0 || !S_ISDIR(rootStat.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    DIR* root = fdopendir(fd);
    if (!root) {
        close(fd);
        return std::nullopt;
    }
    Walk walk(cancel);
    return bytesFromBlocks(walk.run(root, rootStat));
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
