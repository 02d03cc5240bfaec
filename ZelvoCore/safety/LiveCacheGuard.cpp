#include "safety/LiveCacheGuard.h"

#include "platform/HomeLayout.h"
#include "platform/OpenFiles.h"
#include "platform/ProcessTable.h"
#include "safety/PathPolicy.h"
#include "store/AppPaths.h"
#include "text/PathText.h"
#include "text/Unicode.h"

#include <sys/stat.h>

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <set>
#include <unordered_map>

namespace zelvo {

namespace {

constexpr auto kProcessTableLifetime = std::chrono::seconds(10);

constexpr int kMaxAncestry = 64;

// Folders whose real place a batch remembers, at most.
constexpr size_t kRealFolderLimit = 4096;

// Tools whose processes never enter the table: our own probes and walkers would match every owner.
const std::set<std::string, std::less<>>& excludedTools()
{
    static const std::set<std::string, std::less<>> tools = {"du", "find", "mdfind", "ps", "grep", "stat", "ls", "rm", "lsof"};
    return tools;
}

bool lstatOk(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

bool isAsciiAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The SQLite base of a path: one trailing "-wal", "-shm" or "-journal" removed.
std::string sqliteBase(std::string_view path)
{
    for (std::string_view suffix : {"-wal", "-shm", "-journal"}) {
        if (PathText::endsWith(path, suffix))
            return std::string(path.substr(0, path.size() - suffix.size()));
    }
    return std::string(path);
}

bool below(std::string_view path, const std::string& folder)
{
    return !folder.empty() && path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// Whether `id` is this program or a process it started, up to kMaxAncestry generations.
template <typename Parents>
bool ours(int pid, int self, const Parents& parents)
{
    int id = pid;
    for (int compared = 0; compared < kMaxAncestry; ++compared) {
        if (id == self)
            return true;
        auto it = parents.find(id);
        if (it == parents.end() || it->second < 2)
            return false;
        id = it->second;
    }
    return false;
}

} // namespace

LiveCacheGuard& LiveCacheGuard::shared()
{
    static LiveCacheGuard* guard = AppPaths::demoHome() ? new LiveCacheGuard(std::vector<std::string>{})
                                                        : new LiveCacheGuard();
    return *guard;
}

LiveCacheGuard::LiveCacheGuard() = default;

LiveCacheGuard::LiveCacheGuard(std::vector<std::string> fixedProcessTable)
    : m_fixedProcessTable(std::move(fixedProcessTable))
{
}

void LiveCacheGuard::beginBatch()
{
    std::lock_guard guard(m_lock);
    m_processTable.reset();
    m_realFolders.clear();
    if (m_heldIndex && Clock::now() - m_heldIndexAt >= m_heldIndexFreshness)
        m_heldIndex.reset();
    m_ownerCache.clear();
}

std::optional<LiveCacheGuard::CacheOwner> LiveCacheGuard::cacheOwnerId(std::string_view path) const
{
    const HomeLayout layout = HomeLayout::current();
    const auto first = [](std::string_view rest) {
        const size_t slash = rest.find('/');
        return slash == std::string_view::npos ? std::pair{rest, std::string_view{}}
                                               : std::pair{rest.substr(0, slash), rest.substr(slash)};
    };
    const auto isCacheTail = [](std::string_view tail, std::string_view folder) {
        return tail == folder || PathText::startsWith(tail, std::string(folder) + "/");
    };

    CacheOwner owner;
    if (below(path, layout.cacheHome)) {
        // The folder an application names after itself in the user's cache folder.
        owner.id = std::string(first(path.substr(layout.cacheHome.size() + 1)).first);
    } else if (below(path, layout.flatpakAppData())) {
        auto [id, tail] = first(path.substr(layout.flatpakAppData().size() + 1));
        if (!isCacheTail(tail, "/cache"))
            return std::nullopt;
        owner.id = std::string(id);
        owner.container = true;
    } else if (below(path, layout.snapUserData())) {
        auto [name, tail] = first(path.substr(layout.snapUserData().size() + 1));
        auto [revision, rest] = first(tail.empty() ? tail : tail.substr(1));
        if (revision.empty() || revision == "current" || !isCacheTail(rest, "/.cache"))
            return std::nullopt;
        // A Snap's processes run from "/snap/<name>/...": "snap" and the name stand there as tokens.
        owner.id = "snap." + std::string(name);
        owner.container = true;
    } else {
        return std::nullopt;
    }
    if (owner.id.find('.') == std::string::npos || PathText::startsWith(owner.id, ".")
        || owner.id.find('|') != std::string::npos)
        return std::nullopt;
    return owner;
}

std::optional<std::string> LiveCacheGuard::runningOwner(std::string_view path)
{
    std::string holder;
    if (heldUnder(path, &holder) == ProbeState::inUse)
        return holder;
    const auto owner = cacheOwnerId(path);
    if (!owner)
        return std::nullopt;
    std::string display = owner->id;
    if (PathText::startsWith(display, "snap."))
        display.erase(0, 5);
    if (ownerRunning(owner->id) == ProbeState::inUse)
        return display;
    return std::nullopt;
}

bool LiveCacheGuard::containsToken(std::string_view text, std::string_view token)
{
    if (token.empty())
        return false;
    const std::string haystack = PathText::lower(text);
    const std::string needle = PathText::lower(token);
    size_t at = haystack.find(needle);
    while (at != std::string::npos) {
        const bool before = at > 0 && isAsciiAlnum(static_cast<unsigned char>(haystack[at - 1]));
        const size_t after = at + needle.size();
        const bool behind = after < haystack.size() && isAsciiAlnum(static_cast<unsigned char>(haystack[after]));
        if (!before && !behind)
            return true;
        at = haystack.find(needle, at + 1);
    }
    return false;
}

LiveCacheGuard::ProbeState LiveCacheGuard::ownerRunning(std::string_view ownerId)
{
    const std::string key(ownerId);
    {
        std::lock_guard guard(m_lock);
        if (auto it = m_ownerCache.find(key); it != m_ownerCache.end())
            return it->second;
    }
    const auto table = loadProcessTable();
    if (!table)
        return ProbeState::unknown;

    ProbeState answer = ProbeState::idle;
    const std::string lowerId = PathText::lower(ownerId);
    for (const auto& entry : *table) {
        if (PathText::lower(entry).find(lowerId) != std::string::npos) {
            answer = ProbeState::inUse;
            break;
        }
    }
    if (answer == ProbeState::idle) {
        // Lengths count characters, not bytes: a two-letter name in another script is still short.
        const auto parts = PathText::split(ownerId, '.');
        if (!parts.empty() && parts.back() != ownerId && unicode::graphemeCount(parts.back()) >= 4) {
            std::vector<std::string> distinctive;
            for (size_t i = 0; i + 1 < parts.size(); ++i) {
                if (unicode::graphemeCount(parts[i]) >= 4)
                    distinctive.push_back(parts[i]);
            }
            if (!distinctive.empty()) {
                for (const auto& entry : *table) {
                    if (!containsToken(entry, parts.back()))
                        continue;
                    bool found = false;
                    for (const auto& piece : distinctive)
                        found = found || containsToken(entry, piece);
                    if (found) {
                        answer = ProbeState::inUse;
                        break;
                    }
                }
            }
        }
    }
    std::lock_guard guard(m_lock);
    m_ownerCache[key] = answer;
    return answer;
}

bool LiveCacheGuard::shouldRefuseLiveUserCache(std::string_view path)
{
    // A file held anywhere in the path keeps it, whatever kind of folder it is: a running
    // browser's cache, a session's open log.
    if (heldUnder(path) != ProbeState::idle)
        return true;
    const auto owner = cacheOwnerId(path);
    return owner && ownerRunning(owner->id) != ProbeState::idle;
}

void LiveCacheGuard::setHeldIndexFreshness(std::chrono::steady_clock::duration freshness)
{
    std::lock_guard guard(m_lock);
    m_heldIndexFreshness = freshness;
}

std::vector<std::string> LiveCacheGuard::placesOf(std::string_view path)
{
    std::vector<std::string> places{std::string(path)};
    const std::string normalized = PathPolicy::normalize(path);
    const size_t slash = normalized.rfind('/');
    if (normalized.empty() || normalized.front() != '/' || slash == std::string::npos || slash + 1 >= normalized.size())
        return places;
    const std::string folder = slash == 0 ? "/" : normalized.substr(0, slash);
    std::optional<std::string> real;
    {
        std::lock_guard guard(m_lock);
        if (const auto it = m_realFolders.find(folder); it != m_realFolders.end())
            real = it->second;
    }
    if (!real) {
        char* resolved = ::realpath(folder.c_str(), nullptr);
        real = resolved ? std::string(resolved) : folder;
        std::free(resolved);
        std::lock_guard guard(m_lock);
        if (m_realFolders.size() >= kRealFolderLimit)
            m_realFolders.clear();
        m_realFolders.emplace(folder, *real);
    }
    std::string place = (*real == "/" ? std::string() : *real) + normalized.substr(slash);
    if (place != places.front())
        places.push_back(std::move(place));
    return places;
}

LiveCacheGuard::ProbeState LiveCacheGuard::heldUnder(std::string_view path, std::string* holder)
{
    const auto index = loadHeldIndex();
    if (!index)
        return ProbeState::unknown;
    const HeldIndex& held = **index;
    // The kernel names what a process holds by where it really is, so the path is looked for there
    // too: a cache folder or a home reached through a link holds what lies behind the link.
    for (const std::string& key : placesOf(path)) {
        // Sorted by path: the path itself and everything below it ("<path>/...") follow one another
        // from the first entry not below the path. Names that sort between ("<path> x", "<path>-x")
        // are skipped over.
        for (auto it = std::lower_bound(held.begin(), held.end(), std::pair<std::string, std::string>{key, {}});
             it != held.end() && it->first.starts_with(key); ++it) {
            if (it->first.size() == key.size() || it->first[key.size()] == '/') {
                if (holder)
                    *holder = it->second;
                return ProbeState::inUse;
            }
        }
    }
    return ProbeState::idle;
}

LiveCacheGuard::ProbeState LiveCacheGuard::containerHasOpenFiles(std::string_view path)
{
    const std::string target(path);
    struct stat st {};
    if (!lstatOk(target, st))
        return ProbeState::idle;
    return heldUnder(target);
}

LiveCacheGuard::ProbeState LiveCacheGuard::sqliteFamilyInUse(std::string_view path)
{
    const std::string base = sqliteBase(path);
    std::vector<std::string> existing;
    for (const std::string& candidate : {base, base + "-wal", base + "-shm"}) {
        struct stat st {};
        if (lstatOk(candidate, st))
            existing.push_back(candidate);
    }
    if (existing.empty())
        return ProbeState::idle;
    return pathsHaveOpenHandle(existing);
}

LiveCacheGuard::ProbeState LiveCacheGuard::pathsHaveOpenHandle(const std::vector<std::string>& paths)
{
    if (AppPaths::demoHome())
        return ProbeState::idle;
    if (paths.empty())
        return ProbeState::idle;
    const auto index = loadHeldIndex();
    if (!index)
        return ProbeState::unknown;
    const HeldIndex& held = **index;
    for (const std::string& given : paths)
        for (const std::string& path : placesOf(given)) {
            const auto it = std::lower_bound(held.begin(), held.end(), std::pair<std::string, std::string>{path, {}});
            if (it != held.end() && it->first == path)
                return ProbeState::inUse;
        }
    return ProbeState::idle;
}

std::optional<std::shared_ptr<const LiveCacheGuard::HeldIndex>> LiveCacheGuard::loadHeldIndex()
{
    {
        std::lock_guard guard(m_lock);
        if (m_heldIndex && Clock::now() - m_heldIndexAt < kProcessTableLifetime)
            return m_heldIndex;
    }
    const auto snapshot = platform::OpenFiles::current()->snapshot();
    if (!snapshot)
        return std::nullopt;
    std::unordered_map<int, int> parents;
    for (const auto& process : snapshot->processes)
        parents[process.pid] = process.parentPid;
    std::unordered_map<int, const platform::HoldingProcess*> counted;
    for (const auto& process : snapshot->processes) {
        // This program and its own probes, and the tools that only look at files, hold nothing.
        if (process.pid <= 0 || (process.pid != 1 && ours(process.pid, snapshot->selfPid, parents)))
            continue;
        if (excludedTools().count(process.shortName))
            continue;
        counted[process.pid] = &process;
    }
    auto index = std::make_shared<HeldIndex>();
    for (const auto& file : snapshot->files)
        if (const auto it = counted.find(file.pid); it != counted.end())
            index->emplace_back(file.path, it->second->name);
    std::sort(index->begin(), index->end());
    std::lock_guard guard(m_lock);
    m_heldIndex = index;
    m_heldIndexAt = Clock::now();
    return std::shared_ptr<const HeldIndex>(index);
}

std::optional<std::vector<std::string>> LiveCacheGuard::loadProcessTable()
{
    if (m_fixedProcessTable)
        return m_fixedProcessTable;
    {
        std::lock_guard guard(m_lock);
        if (m_processTable && Clock::now() - m_processTableAt < kProcessTableLifetime)
            return m_processTable;
    }
    const auto system = platform::ProcessTable::current();
    const auto records = system->list();
    if (!records)
        return std::nullopt;

    std::unordered_map<int, int> parents;
    for (const auto& record : *records)
        parents[record.pid] = record.parentPid;
    const int self = system->selfPid();

    std::vector<std::string> table;
    for (const auto& record : *records) {
        if (record.pid <= 0)
            continue;
        // Leave out this program and everything it started (our own probes among them).
        if (record.pid != 1 && ours(record.pid, self, parents))
            continue;
        const auto executable = system->executablePath(record.pid);
        std::string label;
        if (auto line = system->commandLine(record.pid))
            label = *line;
        else if (executable)
            label = *executable;
        else
            label = record.shortName;
        // The desktop entry a process was started from names its application, whatever its program.
        if (auto id = system->launchedFrom(record.pid))
            label += " " + *id;
        std::string_view program = label;
        program = program.substr(0, program.find(' '));
        if (const size_t slash = program.rfind('/'); slash != std::string_view::npos)
            program = program.substr(slash + 1);
        if (excludedTools().count(program) || excludedTools().count(record.shortName))
            continue;
        table.push_back(std::move(label));
    }
    std::lock_guard guard(m_lock);
    m_processTable = table;
    m_processTableAt = Clock::now();
    return table;
}

} // namespace zelvo
