#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// Tells whether a cache is live: its owning application runs, or a process of this user holds one
// of its files open, maps one into its memory or runs from it (as /proc shows them). A probe that
// cannot give a usable answer says `unknown`, and every caller treats that as in use, so no
// deletion ever passes because a probe failed.
class LiveCacheGuard {
public:
    enum class ProbeState { inUse, idle, unknown };

    // The owner id of a cache path and whether it is the cache of an app's own home (Flatpak, Snap).
    struct CacheOwner {
        std::string id;
        bool container = false;
        bool operator==(const CacheOwner&) const = default;
    };

    // The process-wide guard. With a demo home (capture mode) no process ever counts as running.
    static LiveCacheGuard& shared();

    LiveCacheGuard();
    // A guard whose process table is the given list; the system's table is never read.
    explicit LiveCacheGuard(std::vector<std::string> fixedProcessTable);
    LiveCacheGuard(const LiveCacheGuard&) = delete;
    LiveCacheGuard& operator=(const LiveCacheGuard&) = delete;

    // Starts a batch: the process table is read again and owners are asked again; what processes
    // hold is read again unless the last reading is younger than the freshness below.
    void beginBatch();
    // How long a reading of what processes hold serves the batches that follow (1 s unless set):
    // batches of one path each, a page removing items one by one, would otherwise read every
    // process's open files and mappings once per path.
    void setHeldIndexFreshness(std::chrono::steady_clock::duration freshness);

    // The name of what keeps the path in use: the process holding a file there (its desktop entry
    // id, else its command name), else the cache's owner when it is running.
    std::optional<std::string> runningOwner(std::string_view path);
    ProbeState ownerRunning(std::string_view ownerId);
    bool shouldRefuseLiveUserCache(std::string_view path);
    // A SQLite database together with its -wal and -shm files.
    ProbeState sqliteFamilyInUse(std::string_view path);
    ProbeState pathsHaveOpenHandle(const std::vector<std::string>& paths);
    // Whether a process holds the path or anything below it, and which one.
    ProbeState heldUnder(std::string_view path, std::string* holder = nullptr);

    std::optional<CacheOwner> cacheOwnerId(std::string_view path) const;
    ProbeState containerHasOpenFiles(std::string_view path);
    // Whether the token stands in the text with no ASCII letter or digit right beside it.
    static bool containsToken(std::string_view text, std::string_view token);

    // One line per running process, this program and its descendants left out; none when the
    // table cannot be read.
    std::optional<std::vector<std::string>> loadProcessTable();

private:
    using Clock = std::chrono::steady_clock;
    // Every held file, sorted by path, with the name of a process that holds it.
    using HeldIndex = std::vector<std::pair<std::string, std::string>>;

    // The held files of this user's processes other than this program and what it started; none
    // when /proc cannot be read. Rebuilt like the process table.
    std::optional<std::shared_ptr<const HeldIndex>> loadHeldIndex();

    // The path as given and, when it differs, where it really is: its folder with every link
    // resolved, and its own name (a link itself is not followed).
    std::vector<std::string> placesOf(std::string_view path);

    std::mutex m_lock; // a leaf: held only for short reads and writes of the fields below
    std::optional<std::vector<std::string>> m_processTable;
    Clock::time_point m_processTableAt{};
    std::map<std::string, ProbeState> m_ownerCache;
    std::shared_ptr<const HeldIndex> m_heldIndex;
    Clock::time_point m_heldIndexAt{};
    Clock::duration m_heldIndexFreshness = std::chrono::seconds(1);
    const std::optional<std::vector<std::string>> m_fixedProcessTable;
    std::map<std::string, std::string> m_realFolders; // folder -> its real place, for one batch
};

} // namespace zelvo
