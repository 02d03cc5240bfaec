#include "base/FolderWalk.h"
#include "base/Parallel.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace zelvo {
// Outside the anonymous namespace: the walk's nodes, which have linkage, hold it.
namespace folder_walk {

// An open folder's descriptor, kept while subfolders still have to be opened relative to it.
struct Handle {
    int fd;
    explicit Handle(int f) : fd(f) {}
    ~Handle() { ::close(fd); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

} // namespace folder_walk

namespace {

using folder_walk::Handle;

constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr size_t kBufferBytes = 64 * 1024;
// Subfolders are handed to the other workers in small batches, so they start before a big folder
// is read to its end.
constexpr size_t kFlushEvery = 8;
// A walk starts helper threads only after this many entries: measuring a small folder is cheaper
// than starting a thread.
constexpr int64_t kShareAfter = 512;
// Listings an ordered walk may read ahead of its caller.
constexpr size_t kWindowPerThread = 32;

size_t defaultThreads()
{
    return std::clamp<size_t>(usableCores(), 1, 8);
}

// Helper threads of all walks in the process together, so walks run side by side (a batch of
// measurements) do not multiply the pool.
std::atomic<int>& helperBudget()
{
    static std::atomic<int> budget(static_cast<int>(defaultThreads()) - 1);
    return budget;
}

bool takeHelperSlot()
{
    int free = helperBudget().load(std::memory_order_relaxed);
    while (free > 0)
        if (helperBudget().compare_exchange_weak(free, free - 1, std::memory_order_acq_rel))
            return true;
    return false;
}

std::string joinPath(const std::string& dir, std::string_view name)
{
    std::string out;
    out.reserve(dir.size() + 1 + name.size());
    out = dir;
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

} // namespace

struct FolderWalk::Folder::Node {
    enum class State { queued, running, done };
    struct Child {
        size_t at;
        std::unique_ptr<Node> node;
    };

    std::shared_ptr<Handle> parent; // until this folder is opened
    std::shared_ptr<Handle> self;   // while this folder is listed
    std::string name;
    std::string path;
    std::vector<uint32_t> key; // the folder's place in depth-first order
    bool hasExpected = false;
    struct stat expected {};
    State state = State::queued;
    uint32_t entered = 0;
    std::unique_ptr<Listing> listing;
    std::vector<Child> children; // ordered walks keep them; others hand them to the queue
};

struct FolderWalk::Shared {
    struct DepthFirst {
        bool operator()(const Node* a, const Node* b) const
        {
            return std::lexicographical_compare(a->key.begin(), a->key.end(), b->key.begin(), b->key.end());
        }
    };

    std::mutex lock;
    std::condition_variable workReady;
    std::condition_variable nodeDone;
    std::set<Node*, DepthFirst> pending;
    size_t running = 0;
    size_t ahead = 0; // ordered: taken and not yet consumed
    size_t idle = 0;
    bool finished = false;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> entriesSeen{0};
    std::atomic<bool> sharing{false}; // helpers were started
    size_t threads = 1;
    size_t window = 0;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::thread> helpers;
    std::exception_ptr error;

    void fail(std::exception_ptr e)
    {
        std::lock_guard guard(lock);
        if (!error)
            error = std::move(e);
        stop.store(true);
        workReady.notify_all();
        nodeDone.notify_all();
    }
};

bool FolderWalk::Worker::tick()
{
    ++m_entries;
    const int64_t interval = m_walk.m_options.cancelInterval;
    return interval > 0 && m_entries % interval == 0 ? readToken() : !stopped();
}

bool FolderWalk::Worker::goOn()
{
    // Only a walk that reads the token at every entry: the others' partial totals are defined by
    // the entries counted at their marks.
    return m_walk.m_options.cancelInterval == 1 ? readToken() : !stopped();
}

bool FolderWalk::Worker::readToken()
{
    if (isCancelled(m_walk.m_options.cancel))
        m_walk.m_shared->stop.store(true, std::memory_order_relaxed);
    return !stopped();
}

bool FolderWalk::Worker::stopped() const
{
    return m_walk.m_shared->stop.load(std::memory_order_relaxed);
}

FolderWalk::Folder::Folder(FolderWalk& walk, Worker& worker, Node& node, int fd, const struct stat& status)
    : m_walk(walk), m_worker(worker), m_node(node), m_fd(fd), m_path(node.path), m_status(status)
{
}

bool FolderWalk::Folder::next(Entry& entry)
{
    for (;;) {
        if (m_pos >= m_end) {
            if (m_eof)
                return false;
            if (!m_worker.goOn()) {
                m_eof = true;
                return false;
            }
            auto& buffer = m_worker.m_buffer;
            if (!buffer)
                buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
            const ssize_t n = ::getdents64(m_fd, buffer.get(), kBufferBytes);
            if (n <= 0) { // the end, or a read error: keep what was read
                m_eof = true;
                return false;
            }
            m_pos = 0;
            m_end = static_cast<size_t>(n);
        }
        const auto* d = reinterpret_cast<const dirent64*>(m_worker.m_buffer.get() + m_pos);
        m_pos += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        entry = Entry{name, d->d_type};
        ++m_read;
        return true;
    }
}

void FolderWalk::Folder::enter(std::string_view name, size_t at, const struct stat* expected)
{
    if (m_worker.stopped())
        return;
    auto child = std::make_unique<Node>();
    child->parent = m_node.self;
    child->name = name;
    child->path = joinPath(m_path, name);
    child->key.reserve(m_node.key.size() + 1);
    child->key = m_node.key;
    child->key.push_back(m_node.entered++);
    if (expected) {
        child->hasExpected = true;
        child->expected = *expected;
    }
    m_node.children.push_back(Node::Child{at, std::move(child)});
    if (++m_unflushed >= kFlushEvery)
        flush();
}

void FolderWalk::Folder::flush()
{
    Shared& s = *m_walk.m_shared;
    const int64_t seen = s.entriesSeen.fetch_add(m_read - m_reported, std::memory_order_relaxed) + m_read - m_reported;
    m_reported = m_read;
    if (m_unflushed == 0) {
        // Folders queued earlier may be waiting for a walk that has only now grown big enough to share.
        if (!s.sharing.load(std::memory_order_relaxed) && seen >= kShareAfter) {
            std::lock_guard guard(s.lock);
            m_walk.maybeStartHelpers();
        }
        return;
    }
    auto& children = m_node.children;
    const bool ordered = m_walk.m_options.ordered;
    {
        std::lock_guard guard(s.lock);
        for (size_t i = children.size() - m_unflushed; i < children.size(); ++i)
            s.pending.insert(ordered ? children[i].node.get() : children[i].node.release());
        m_walk.maybeStartHelpers();
    }
    if (!ordered)
        children.clear();
    m_unflushed = 0;
    s.workReady.notify_all();
}

FolderWalk::FolderWalk(Visitor& visitor, Options options)
    : m_visitor(visitor), m_options(std::move(options)), m_shared(std::make_unique<Shared>())
{
    Shared& s = *m_shared;
    s.threads = m_options.threads ? m_options.threads : defaultThreads();
    s.window = kWindowPerThread * s.threads;
    s.workers.push_back(std::unique_ptr<Worker>(new Worker(*this, 0)));
}

FolderWalk::~FolderWalk() = default;

void FolderWalk::stop()
{
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->stop.store(true);
    }
    m_shared->workReady.notify_all();
    m_shared->nodeDone.notify_all();
}

size_t FolderWalk::threadCount() const
{
    return m_shared->threads;
}

int FolderWalk::openFolder(int parentFd, const char* name)
{
    return ::openat(parentFd, name, kDirOpenFlags);
}

// Under the lock.
void FolderWalk::maybeStartHelpers()
{
    Shared& s = *m_shared;
    if (s.stop.load(std::memory_order_relaxed) || s.entriesSeen.load(std::memory_order_relaxed) < kShareAfter)
        return;
    while (s.workers.size() < s.threads && s.pending.size() > s.idle) {
        if (!takeHelperSlot())
            return;
        const size_t index = s.workers.size();
        s.workers.push_back(std::unique_ptr<Worker>(new Worker(*this, index)));
        Worker& worker = *s.workers.back();
        try {
            s.helpers.emplace_back([this, &worker] {
                try {
                    work(worker);
                } catch (...) {
                    m_shared->fail(std::current_exception());
                }
            });
        } catch (const std::system_error&) {
            s.workers.pop_back(); // out of threads: the running ones share the work
            helperBudget().fetch_add(1);
            return;
        }
        ++s.idle; // counted until it takes its first folder, so one batch starts one helper per folder
        s.sharing.store(true, std::memory_order_relaxed);
    }
}

void FolderWalk::process(Worker& worker, Node& node)
{
    if (!worker.goOn()) {
        node.parent.reset();
        return;
    }
    const int fd = openFolder(node.parent->fd, node.name.c_str());
    struct stat st {};
    bool opened = fd >= 0 && ::fstat(fd, &st) == 0;
    if (opened && node.hasExpected && (st.st_dev != node.expected.st_dev || st.st_ino != node.expected.st_ino))
        opened = false;
    if (!opened) {
        if (fd >= 0)
            ::close(fd);
        m_visitor.unopened(worker, node.parent->fd, node.name.c_str(), node.hasExpected ? &node.expected : nullptr);
        node.parent.reset();
        return;
    }
    node.parent.reset();
    list(worker, node, fd, st);
}

void FolderWalk::list(Worker& worker, Node& node, int fd, const struct stat& status)
{
    node.self = std::make_shared<Handle>(fd);
    Folder folder(*this, worker, node, fd, status);
    node.listing = m_visitor.list(folder);
    folder.flush();
    node.self.reset();
}

void FolderWalk::work(Worker& worker)
{
    Shared& s = *m_shared;
    std::unique_lock lk(s.lock);
    bool counted = worker.index() != 0; // a new helper is counted idle until it takes a folder
    for (;;) {
        if (s.stop.load(std::memory_order_relaxed) || s.finished)
            break;
        Node* node = nullptr;
        if (!s.pending.empty() && (!m_options.ordered || s.ahead < s.window)) {
            node = *s.pending.begin();
            s.pending.erase(s.pending.begin());
        }
        if (!node) {
            if (s.pending.empty() && s.running == 0) {
                s.finished = true;
                break;
            }
            if (!counted)
                ++s.idle;
            counted = true;
            s.workReady.wait(lk);
            continue;
        }
        if (counted)
            --s.idle;
        counted = false;
        node->state = Node::State::running;
        ++s.running;
        if (m_options.ordered)
            ++s.ahead;
        lk.unlock();
        std::exception_ptr error;
        try {
            process(worker, *node);
        } catch (...) {
            error = std::current_exception();
        }
        if (!m_options.ordered) {
            delete node;
            node = nullptr;
        }
        if (error)
            s.fail(error);
        lk.lock();
        --s.running;
        if (node) {
            node->state = Node::State::done;
            s.nodeDone.notify_all();
        }
    }
    if (counted)
        --s.idle;
    s.workReady.notify_all();
    s.nodeDone.notify_all();
}

void FolderWalk::consumeInOrder(Worker& worker, Node& root)
{
    Shared& s = *m_shared;
    struct Frame {
        Node* node;
        size_t child = 0;
        size_t pos = 0;
    };
    std::vector<Frame> stack{Frame{&root}};
    while (!stack.empty()) {
        if (s.stop.load(std::memory_order_relaxed))
            return;
        Frame& frame = stack.back();
        Node& node = *frame.node;
        if (frame.child >= node.children.size()) {
            if (node.listing)
                m_visitor.consume(*node.listing, frame.pos, npos);
            stack.pop_back();
            if (!stack.empty()) {
                Frame& parent = stack.back();
                parent.node->children[parent.child - 1].node.reset();
                std::lock_guard guard(s.lock);
                --s.ahead;
            }
            s.workReady.notify_all();
            continue;
        }
        Node::Child& child = node.children[frame.child++];
        if (node.listing)
            m_visitor.consume(*node.listing, frame.pos, child.at);
        frame.pos = child.at;
        Node& next = *child.node;
        std::unique_lock lk(s.lock);
        if (next.state == Node::State::queued) {
            // Nobody has taken the folder needed next: read it here rather than wait.
            s.pending.erase(&next);
            next.state = Node::State::running;
            ++s.running;
            ++s.ahead;
            lk.unlock();
            process(worker, next);
            lk.lock();
            --s.running;
            next.state = Node::State::done;
        } else {
            // While a helper reads the folder needed next, this thread reads one that waits, as a
            // helper would: with two threads a caller that only waited left one to do the listing.
            while (next.state != Node::State::done && !s.stop.load()) {
                if (s.pending.empty() || s.ahead >= s.window) {
                    s.nodeDone.wait(lk);
                    continue;
                }
                Node& other = **s.pending.begin();
                s.pending.erase(s.pending.begin());
                other.state = Node::State::running;
                ++s.running;
                ++s.ahead;
                lk.unlock();
                process(worker, other);
                lk.lock();
                --s.running;
                other.state = Node::State::done;
                s.nodeDone.notify_all();
            }
        }
        if (s.pending.empty() && s.running == 0)
            s.workReady.notify_all(); // no more work for idle helpers
        lk.unlock();
        stack.push_back(Frame{&next});
    }
}

bool FolderWalk::run(int fd, const struct stat& status, std::string path)
{
    Shared& s = *m_shared;
    Worker& caller = *s.workers.front();
    caller.m_entries = m_options.firstEntries;
    Node root;
    root.path = std::move(path);
    {
        std::lock_guard guard(s.lock);
        s.running = 1;
        root.state = Node::State::running;
    }
    try {
        list(caller, root, fd, status);
        {
            // Helpers started while the root was read may be listing folders of their own now:
            // only the root's share of the count ends here.
            std::lock_guard guard(s.lock);
            --s.running;
            root.state = Node::State::done;
        }
        s.workReady.notify_all();
        if (m_options.ordered)
            consumeInOrder(caller, root);
        else
            work(caller);
    } catch (...) {
        s.fail(std::current_exception());
    }
    {
        std::lock_guard guard(s.lock);
        s.finished = true;
    }
    s.workReady.notify_all();
    s.nodeDone.notify_all();
    for (std::thread& helper : s.helpers)
        helper.join();
    helperBudget().fetch_add(static_cast<int>(s.helpers.size()));
    s.helpers.clear();
    if (!m_options.ordered)
        for (Node* node : s.pending)
            delete node;
    s.pending.clear();
    root.children.clear();
    if (s.error)
        std::rethrow_exception(s.error);
    return !s.stop.load();
}

} // namespace zelvo
