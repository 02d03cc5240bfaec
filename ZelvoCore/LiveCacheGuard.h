#pragma once

#include "Shell.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// Tells whether a cache is live: its owning application runs, or a process holds one of its files
// open. A probe that cannot give a usable answer says `unknown`, and every caller treats that as
// in use, so no deletion ever passes because a probe failed.
class LiveCacheGuard {
public:
    enum class ProbeState { inUse, idle, unknown };

    // How the open-file lister is run.
    enum class LsofMode { direct, sudo, unavailable };

    // The owner id of a cache path and whether it is a sandbox container's cache.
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

    // Starts a batch: the process table is read again and owners are asked again.
    void beginBatch();

    // The display form of the cache's owner when that owner is running.
    std::optional<std::string> runningOwner(std::string_view path);
    ProbeState ownerRunning(std::string_view ownerId);
    bool shouldRefuseLiveUserCache(std::string_view path);
    // A SQLite database together with its -wal and -shm files.
    ProbeState sqliteFamilyInUse(std::string_view path);
    ProbeState pathsHaveOpenHandle(const std::vector<std::string>& paths);

    std::optional<CacheOwner> cacheOwnerId(std::string_view path) const;
    ProbeState containerHasOpenFiles(std::string_view path);
    // Whether the token stands in the text with no ASCII letter or digit right beside it.
    static bool containsToken(std::string_view text, std::string_view token);

    // One line per running process, this program and its descendants left out; none when the
    // table cannot be read.
    std::optional<std::vector<std::string>> loadProcessTable();
    LsofMode detectLsofMode();
    // None when the lister cannot be used.
    std::optional<Shell::Result> runLsof(const std::vector<std::string>& args);

private:
    using Clock = std::chrono::steady_clock;

    std::optional<std::string> bundleIdForExecutable(const std::string& executable);

    std::mutex m_lock; // a leaf: held only for short reads and writes of the fields below
    std::optional<std::vector<std::string>> m_processTable;
    Clock::time_point m_processTableAt{};
    std::map<std::string, ProbeState> m_ownerCache;
    std::optional<LsofMode> m_lsofMode;
    Clock::time_point m_lsofModeAt{};
    const std::optional<std::vector<std::string>> m_fixedProcessTable;
    std::map<std::string, std::optional<std::string>> m_bundleIdCache;
};

} // namespace zelvo
