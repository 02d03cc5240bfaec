#include "SizeMeter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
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
constexpr size_t kReadChunk = 64 * 1024;

// One walk beneath one folder: its own hard-link set and entry count, nothing shared.
// Each open folder's entries are read whole into one stack-shaped buffer before its children are
// visited, so a walk holds one descriptor per level and allocates nothing per entry.
class Walk {
public:
    explicit Walk(const CancelTokenPtr& cancel) : m_cancel(cancel) {}
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    ~Walk()
    {
        for (const Frame& frame : m_stack)
            close(frame.fd);
    }

    // Walks the open folder `rootFd` whose own status is `rootStat`; returns allocated blocks.
    int64_t run(int rootFd, const struct stat& rootStat)
    {
        m_entries = 1; // the folder itself
        m_blocks = rootStat.st_blocks;
        readEntries(rootFd);
        while (!m_stack.empty()) {
            Frame& frame = m_stack.back();
            if (frame.pos >= frame.end) {
                // Leaving a folder is a walk entry too (its post-order visit).
                close(frame.fd);
                m_used = frame.start;
                m_stack.pop_back();
                if (stopHere())
                    break;
                continue;
            }
            const auto* entry = reinterpret_cast<const dirent64*>(m_buffer.get() + frame.pos);
            frame.pos += entry->d_reclen;
            const int parentFd = frame.fd; // `frame` may move once a child is entered
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            if (stopHere() || !visit(parentFd, name, entry->d_type))
                break;
        }
        return m_blocks;
    }

private:
    struct Frame {
        int fd;
        size_t start, pos, end;
    };

    // Counts one walk entry; every 1024th entry looks at the token.
    bool stopHere()
    {
        ++m_entries;
        return m_cancel && m_entries % kCancelCheckInterval == 0 && m_cancel->isCancelled();
    }

    // Adds one entry's blocks; false when the walk must stop. `name` is only valid until a
    // folder is entered (the buffer may grow).
    bool visit(int parentFd, const char* name, unsigned char type)
    {
        // A folder the directory says is one is opened straight away: its status then comes from
        // the open descriptor, one call fewer than stat-then-open.
        if (type == DT_DIR && enter(parentFd, name, nullptr))
            return true;
        struct stat st;
        if (fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return true; // vanished or unreadable: skipped
        if (!S_ISDIR(st.st_mode)) {
            if (st.st_nlink < 2 || m_seen.insert(FileKey{st.st_dev, st.st_ino}).second)
                m_blocks += st.st_blocks;
            return true;
        }
        if (type != DT_DIR && enter(parentFd, name, &st))
            return true;
        // An unreadable folder keeps its own blocks; the failed read is one more entry.
        m_blocks += st.st_blocks;
        return !stopHere();
    }

    // Opens a child folder, adds its own blocks and queues its entries. With `expected`, refuses
    // a folder that is no longer the one stat'ed (swapped between the stat and the open).
    bool enter(int parentFd, const char* name, const struct stat* expected)
    {
        const int fd = openat(parentFd, name, kDirOpenFlags);
        if (fd < 0)
            return false;
        struct stat st;
        if (fstat(fd, &st) != 0 || (expected && (st.st_dev != expected->st_dev || st.st_ino != expected->st_ino))) {
            close(fd);
            return false;
        }
        m_blocks += st.st_blocks;
        readEntries(fd);
        return true;
    }

    // Reads every entry of `fd` onto the top of the buffer and pushes its frame.
    void readEntries(int fd)
    {
        const size_t start = m_used;
        for (;;) {
            reserve(m_used + kReadChunk);
            const ssize_t n = getdents64(fd, m_buffer.get() + m_used, kReadChunk);
            if (n <= 0)
                break; // end, or a read error: keep what was read
            m_used += static_cast<size_t>(n);
        }
        m_stack.push_back(Frame{fd, start, start, m_used});
    }

    void reserve(size_t size)
    {
        if (size <= m_capacity)
            return;
        const size_t capacity = std::max(size, m_capacity * 2);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_used)
            std::memcpy(grown.get(), m_buffer.get(), m_used);
        m_buffer = std::move(grown);
        m_capacity = capacity;
    }

    const CancelTokenPtr& m_cancel;
    std::vector<Frame> m_stack;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
    size_t m_capacity = 0;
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

    const int fd = open(path.c_str(), kDirOpenFlags);
    if (fd < 0)
        return bytesFromBlocks(st.st_blocks); // an unreadable folder still has its own blocks
    struct stat rootStat;
    if (fstat(fd, &rootStat) != 0) {
        close(fd);
        return std::nullopt;
    }
    Walk walk(cancel);
    return bytesFromBlocks(walk.run(fd, rootStat));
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
