#pragma once

#include "base/CancelToken.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zelvo {

// A walk below one open folder that spreads its folders over a bounded pool of threads. Every
// folder is opened relative to its parent's descriptor without following a link; entries are read
// with getdents64 and the visitor stats only what the entry type does not already answer. Mount
// points are entered like any folder: a visitor that must stay on one volume says so itself.
//
// The caller's thread always takes part, so a walk finishes even where no helper thread can be
// started. Helpers are started only once a walk has shown enough work to share, and all walks of a
// process share one budget of them. Pending folders are taken depth first, so memory grows with the
// pool and the depth of the tree, not with its size.
//
// An ordered walk hands every folder's listing back on the caller's thread, in the exact order of a
// sequential depth-first walk that enters each subfolder where its entry is met; workers read at
// most a bounded window of folders ahead of it, and the caller's thread reads waiting folders too
// while another worker reads the one it needs next.
class FolderWalk {
public:
    struct Options {
        // Threads that may list folders at once, the caller's included; 0 means one per core, at most 8.
        size_t threads = 0;
        CancelTokenPtr cancel;
        // Each worker reads the token at every multiple of this many of its entries (1: every entry,
        // and also before it opens a folder or reads more of one).
        int64_t cancelInterval = 1024;
        // Entries the caller's worker has counted before the walk starts (the root folder itself).
        int64_t firstEntries = 0;
        bool ordered = false;
    };

    // The walk as seen by one of its threads.
    class Worker {
    public:
        // Counts one walk entry and reads the token when the count reaches the interval; false once
        // the walk has stopped, whoever stopped it.
        bool tick();
        // Below the walk's thread count; lets a visitor keep per-thread totals without locks.
        size_t index() const { return m_index; }
        bool stopped() const;

    private:
        friend class FolderWalk;
        // False once the walk has stopped; where the token is read at every entry, reads it now.
        // Called before each call that may wait on the disk, so a stop waits for one such call
        // per thread at most.
        bool goOn();
        // Reads the token; false once the walk has stopped.
        bool readToken();
        Worker(FolderWalk& walk, size_t index) : m_walk(walk), m_index(index) {}
        FolderWalk& m_walk;
        size_t m_index;
        int64_t m_entries = 0;
        std::unique_ptr<char[]> m_buffer;
    };

    struct Entry {
        const char* name;
        unsigned char type; // d_type: DT_UNKNOWN where the file system does not tell
    };

    // One open folder while a worker lists it.
    class Folder {
    public:
        int fd() const { return m_fd; }
        const std::string& path() const { return m_path; }
        const struct stat& status() const { return m_status; }
        Worker& worker() { return m_worker; }
        // The next entry, "." and ".." left out; false at the end or when the folder cannot be read
        // further. The name stays valid until the next call.
        bool next(Entry& entry);
        // Walks the subfolder `name` of this folder later, on some worker. `at` places it among this
        // folder's output for an ordered walk. With `expected`, a folder that is no longer that one
        // (swapped after it was stat'ed) is not entered.
        void enter(std::string_view name, size_t at = 0, const struct stat* expected = nullptr);

    private:
        friend class FolderWalk;
        struct Node;
        Folder(FolderWalk& walk, Worker& worker, Node& node, int fd, const struct stat& status);
        void flush();
        FolderWalk& m_walk;
        Worker& m_worker;
        Node& m_node;
        int m_fd;
        const std::string& m_path;
        const struct stat& m_status;
        size_t m_pos = 0, m_end = 0;
        bool m_eof = false;
        size_t m_unflushed = 0;
        int64_t m_read = 0, m_reported = 0;
    };

    // What a visitor keeps of one folder for the caller's thread (ordered walks).
    struct Listing {
        virtual ~Listing() = default;
    };

    class Visitor {
    public:
        virtual ~Visitor() = default;
        // On any worker: reads one opened folder. The listing is handed to consume() later; none is fine.
        virtual std::unique_ptr<Listing> list(Folder& folder) = 0;
        // On any worker: a folder passed to enter() could not be opened as that folder. `parentFd`
        // is its parent, still open.
        virtual void unopened(Worker& worker, int parentFd, const char* name, const struct stat* expected)
        {
            (void)worker, (void)parentFd, (void)name, (void)expected;
        }
        // Ordered walks, on the caller's thread: the part of a listing from position `from` up to
        // `to` (npos: its end), given before the subfolder entered at `to` is walked.
        virtual void consume(Listing& listing, size_t from, size_t to) { (void)listing, (void)from, (void)to; }
    };

    static constexpr size_t npos = static_cast<size_t>(-1);

    FolderWalk(Visitor& visitor, Options options);
    ~FolderWalk();
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    // Walks the folder open at `fd` (the walk closes it), whose status is `status` and whose path
    // text is `path`. Blocks until every worker has finished; false when the walk was stopped.
    // An exception thrown by the visitor stops the walk and is thrown again here.
    bool run(int fd, const struct stat& status, std::string path);

    // Stops the walk as a cancelled token would; safe from any thread, visitors included.
    void stop();

    // Threads the walk may use, the caller's included; Worker::index() stays below it.
    size_t threadCount() const;

    // Opens a folder for run() the way every folder of a walk is opened; -1 on failure.
    static int openFolder(int parentFd, const char* name);

private:
    struct Shared;
    using Node = Folder::Node;

    void work(Worker& worker);
    void process(Worker& worker, Node& node);
    void list(Worker& worker, Node& node, int fd, const struct stat& status);
    void consumeInOrder(Worker& worker, Node& root);
    void finishNode(Node& node);
    void maybeStartHelpers();

    Visitor& m_visitor;
    Options m_options;
    std::unique_ptr<Shared> m_shared;
};

} // namespace zelvo
