/*
 * Judges whether a cache path belongs to something running or holds open files, so that a clean
 * can leave it alone. cacheOwnerId derives an owner id from the path, ownerRunning looks for it in
 * a table of process descriptions, and lsof is asked when that finds nobody.
 * shouldRefuseLiveUserCache treats an unknown answer like a use. The process table, owner answers,
 * bundle ids and lsof mode are cached under m_lock, which is released during the slow system
 * queries. beginBatch starts a new round with a fresh process table.
 */
#include "LiveCacheGuard.h"

#include "AppPaths.h"
#include "FolderListing.h"
#include "PathPolicy.h"
#include "PathText.h"
#include "Unicode.h"
#include "platform/Lsof.h"
#include "platform/ProcessTable.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <unordered_map>

namespace zelvo {

namespace {

constexpr auto kProcessTableLifetime = std::chrono::seconds(10);
// Kept far longer than the process table, as finding the mode can take two lsof runs of up to
// kLsofProbeTimeout each.
constexpr auto kLsofModeLifetime = std::chrono::seconds(600);
constexpr double kLsofProbeTimeout = 3.0;
constexpr double kLsofRunTimeout = 5.0;
// Bounds the walk up the parent processes, so that a loop in the recorded parent ids cannot run
// forever.
constexpr int kMaxAncestry = 64;

// Tools whose processes never enter the table: our own probes and walkers would match every owner.
const std::set<std::string, std::less<>>& excludedTools()
{
    // The transparent comparison lets a string_view be looked up without building a string.
    static const std::set<std::string, std::less<>> tools = {"du", "find", "mdfind", "ps", "grep", "stat", "ls", "rm", "lsof"};
    return tools;
}

std::string effectiveHome() { return std::filesystem::path(AppPaths::home()).string(); }

bool lstatOk(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

bool isAsciiAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isTeamPrefix(std::string_view text)
{
    // Accepts ten capitals or digits followed by a dot, as in "ABCDE12345.com.example.app".
    // Requiring the first dot at index 10 also guarantees that the ten indexes below exist.
    const size_t dot = text.find('.');
    if (dot != 10)
        return false;
    for (size_t i = 0; i < 10; ++i) {
        const char c = text[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// The SQLite base of a path: one trailing "-wal", "-shm" or "-journal" removed.
std::string sqliteBase(std::string_view path)
{
    for (std::string_view suffix : {"-wal", "-shm", "-journal"}) {
        if (PathText::endsWith(path, suffix))
            return std::string(path.substr(0, path.size() - suffix.size()));
    }
    return std::string(path);
}

std::vector<std::string> outputLines(const std::string& out) { return PathText::split(out, '\n'); }

template <typename Counts>
LiveCacheGuard::ProbeState readLsofResult(const Shell::Result& result, Counts lineCounts)
{
    using P = LiveCacheGuard::ProbeState;
    // The order of these tests matters. After a timeout the output may be incomplete, so it proves
    // nothing either way.
    if (result.timedOut)
        return P::unknown;
    if (result.code == 0)
        return P::inUse;
    // lsof also exits with 1 when just some of the requested files were found, so lines that show
    // a use outweigh the exit code.
    if (lineCounts(result.stdout))
        return P::inUse;
    // Idle needs positive evidence: exit code 1 and no output at all, lsof's answer when it finds
    // nothing. Other failures stay unknown.
    if (result.code == 1 && result.stdout.empty())
        return P::idle;
    return P::unknown;
}

bool hasLine(const std::string& out, std::string_view wanted)
{
    for (const auto& line : outputLines(out)) {
        if (line == wanted)
            return true;
    }
    return false;
}

} // namespace

LiveCacheGuard& LiveCacheGuard::shared()
{
    // Created on first use and never destroyed, so it stays usable while other static objects are
    // torn down. With a demo home the fixed table is empty, and no owner appears to be running.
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
    // Owner answers are derived from the process table, so both are dropped together. Bundle ids
    // and the lsof mode stay valid across batches.
    m_processTable.reset();
    m_ownerCache.clear();
}

std::optional<LiveCacheGuard::CacheOwner> LiveCacheGuard::cacheOwnerId(std::string_view path) const
{
    const std::string library = effectiveHome() + "/Library";
    const std::string caches = library + "/Caches/";
    const std::string containers = library + "/Containers/";
    const std::string groups = library + "/Group Containers/";

    // Cuts at the first slash and leaves it on the tail: "com.example.app/Data" gives
    // "com.example.app" and "/Data". Without a slash the tail is empty.
    auto split = [](std::string_view rest) {
        const size_t slash = rest.find('/');
        return slash == std::string_view::npos ? std::pair{rest, std::string_view{}}
                                               : std::pair{rest.substr(0, slash), rest.substr(slash)};
    };

    CacheOwner owner;
    if (PathText::startsWith(path, caches)) {
        owner.id = std::string(split(path.substr(caches.size())).first);
    } else if (PathText::startsWith(path, containers)) {
        auto [id, tail] = split(path.substr(containers.size()));
        // Requires the exact folder or something below it; a sibling such as
        // "/Data/Library/CachesOld" does not match. Container data outside the caches gets no
        // owner.
        if (!(tail == "/Data/Library/Caches" || PathText::startsWith(tail, "/Data/Library/Caches/")))
            return std::nullopt;
        owner.id = std::string(id);
        owner.container = true;
    } else if (PathText::startsWith(path, groups)) {
        auto [id, tail] = split(path.substr(groups.size()));
        if (!(tail == "/Caches" || PathText::startsWith(tail, "/Caches/") || tail == "/Library/Caches"
                || PathText::startsWith(tail, "/Library/Caches/")))
            return std::nullopt;
        owner.id = std::string(id);
        owner.container = true;
    } else {
        return std::nullopt;
    }
    // An id needs a dot inside, so plain folder names such as "pip" have no owner here. The same
    // test rejects an empty id.
    if (owner.id.find('.') == std::string::npos || PathText::startsWith(owner.id, ".")
        || owner.id.find('|') != std::string::npos)
        return std::nullopt;
    return owner;
}

std::optional<std::string> LiveCacheGuard::runningOwner(std::string_view path)
{
    const auto owner = cacheOwnerId(path);
    if (!owner)
        return std::nullopt;
    std::string display = owner->id;
    // Just the shown name is shortened: "group.com.example.app" becomes "com.example.app", and a
    // team prefix loses its ten characters and the dot. The process search below still uses the
    // full id.
    if (PathText::startsWith(PathText::lower(display), "group."))
        display.erase(0, 6);
    if (isTeamPrefix(display))
        display.erase(0, 11);
    // An unknown answer names no owner here, whereas shouldRefuseLiveUserCache refuses on it.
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
        // The neighbours of a hit must not be ASCII letters or digits. "code" is found in
        // "/opt/code-helper" but not in "vscode", where an "s" comes before it.
        const bool before = at > 0 && isAsciiAlnum(static_cast<unsigned char>(haystack[at - 1]));
        const size_t after = at + needle.size();
        const bool behind = after < haystack.size() && isAsciiAlnum(static_cast<unsigned char>(haystack[after]));
        if (!before && !behind)
            return true;
        // Goes on one byte further, since a rejected hit may be followed by a valid one in the
        // same text.
        at = haystack.find(needle, at + 1);
    }
    return false;
}

LiveCacheGuard::ProbeState LiveCacheGuard::ownerRunning(std::string_view ownerId)
{
    const std::string key(ownerId);
    {
        // The lock covers this lookup alone, because loadProcessTable takes m_lock itself.
        std::lock_guard guard(m_lock);
        if (auto it = m_ownerCache.find(key); it != m_ownerCache.end())
            return it->second;
    }
    const auto table = loadProcessTable();
    // Returned without being cached, so the next call tries to read the table again.
    if (!table)
        return ProbeState::unknown;

    ProbeState answer = ProbeState::idle;
    const std::string lowerId = PathText::lower(ownerId);
    for (const auto& entry : *table) {
        // First pass: the whole id anywhere in an entry, ignoring case. Bundle ids that
        // loadProcessTable appends to its entries are matched here.
        if (PathText::lower(entry).find(lowerId) != std::string::npos) {
            answer = ProbeState::inUse;
            break;
        }
    }
    if (answer == ProbeState::idle) {
        // Lengths count characters, not bytes: a two-letter name in another script is still short.
        const auto parts = PathText::split(ownerId, '.');
        // Second pass, for processes that show the parts of an id but not the id.
        // "com.example.Notes" needs "Notes" and "example" as separate words in one entry; "com"
        // has fewer than four characters and is ignored. An id ending in a short part such as
        // "app" skips this pass, because so common a word would match unrelated processes.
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
    // Two threads may work out the same answer at once; the later one simply overwrites the
    // earlier.
    m_ownerCache[key] = answer;
    return answer;
}

bool LiveCacheGuard::shouldRefuseLiveUserCache(std::string_view path)
{
    const auto owner = cacheOwnerId(path);
    if (!owner)
        return false;
    // The process search comes first because it needs no lsof run. Unknown refuses as well, here
    // and in the checks below.
    if (ownerRunning(owner->id) != ProbeState::idle)
        return true;
    // For containers any open file below the path counts; for plain caches just SQLite databases
    // are examined.
    if (owner->container)
        return containerHasOpenFiles(path) != ProbeState::idle;
    if (PathPolicy::isSQLiteDatabasePath(path))
        return sqliteFamilyInUse(path) != ProbeState::idle;

    const std::string folder(path);
    struct stat st {};
    // lstat does not follow links, so a link to a folder ends here, as do a missing path and a
    // plain file.
    if (!lstatOk(folder, st) || !S_ISDIR(st.st_mode))
        return false;
    const std::vector<std::string> names = FolderListing::names(folder);
    std::set<std::string> probed;
    for (const auto& name : names) {
        const std::string full = folder + "/" + name;
        struct stat entrySt {};
        if (!lstatOk(full, entrySt) || !S_ISREG(entrySt.st_mode))
            continue;
        // Side files lead to their database: "x.db-wal" gives "x.db". The lowered copy is for the
        // ending test alone, while the probe needs the real spelling.
        const std::string base = sqliteBase(full);
        const std::string lowerBase = PathText::lower(base);
        if (!(PathText::endsWith(lowerBase, ".db") || PathText::endsWith(lowerBase, ".sqlite")
                || PathText::endsWith(lowerBase, ".sqlite3")))
            continue;
        // "x.db", "x.db-wal" and "x.db-shm" share one base, so the set limits them to a single
        // lsof run.
        if (!probed.insert(base).second)
            continue;
        if (sqliteFamilyInUse(base) != ProbeState::idle)
            return true;
    }
    return false;
}

LiveCacheGuard::ProbeState LiveCacheGuard::containerHasOpenFiles(std::string_view path)
{
    const std::string target(path);
    struct stat st {};
    if (!lstatOk(target, st))
        return ProbeState::idle;
    // "+D" makes lsof search the whole folder tree, while "--" ends the options before a single
    // file. "-F pfn" prints one field per line, marked by its first letter.
    const auto result = runLsof({"-F", "pfn", S_ISDIR(st.st_mode) ? "+D" : "--", target});
    if (!result)
        return ProbeState::unknown;
    return readLsofResult(*result, [](const std::string& out) {
        for (const auto& line : outputLines(out)) {
            // An empty line is allowed: index 0 of an empty std::string is the null character,
            // which matches none of the letters.
            if (line[0] == 'p' || line[0] == 'f' || line[0] == 'n')
                return true;
        }
        return false;
    });
}

LiveCacheGuard::ProbeState LiveCacheGuard::sqliteFamilyInUse(std::string_view path)
{
    const std::string base = sqliteBase(path);
    std::vector<std::string> existing;
    // Side files count too, since a process may hold just one of them open. Names that do not
    // exist are left out, as lsof would report them as errors.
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
    std::vector<std::string> args = {"-F", "n", "--"};
    args.insert(args.end(), paths.begin(), paths.end());
    const auto result = runLsof(args);
    if (!result)
        return ProbeState::unknown;
    // The added line break lets the first output line match as well. In "p412", "f5", "n/tmp/a.db"
    // on separate lines, the "n" line is the one that counts.
    return readLsofResult(*result, [](const std::string& out) { return ("\n" + out).find("\nn") != std::string::npos; });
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

    // Collected in full before the loop below, because a parent may appear later in the list than
    // its child.
    std::unordered_map<int, int> parents;
    for (const auto& record : *records)
        parents[record.pid] = record.parentPid;
    const int self = system->selfPid();

    std::vector<std::string> table;
    for (const auto& record : *records) {
        if (record.pid <= 0)
            continue;
        if (record.pid != 1) {
            // Leave out this program and everything it started (our own probes among them).
            bool ours = false;
            int id = record.pid;
            // Climbs from the process to its ancestors until it meets this program, an unknown
            // parent or one below 2. With self 500, a child 620 and its child 621, the steps 621,
            // 620, 500 mark process 621 as ours.
            for (int compared = 0; compared < kMaxAncestry; ++compared) {
                if (id == self) {
                    ours = true;
                    break;
                }
                auto it = parents.find(id);
                if (it == parents.end() || it->second < 2)
                    break;
                id = it->second;
            }
            if (ours)
                continue;
        }
        const auto executable = system->executablePath(record.pid);
        std::string label;
        // The full command line is preferred, then the executable path, and the short name is the
        // last resort.
        if (auto line = system->commandLine(record.pid))
            label = *line;
        else if (executable)
            label = *executable;
        else
            label = record.shortName;
        if (executable) {
            // The id is added to the text so that ownerRunning can match an owner id that the
            // command line does not mention.
            if (auto id = bundleIdForExecutable(*executable))
                label += " " + *id;
        }
        std::string_view program = label;
        // "/usr/bin/du -sk /tmp" is cut to "/usr/bin/du" and then to "du". The view points into
        // label, so label may be moved only after the test below. The short name is tested as
        // well, since a path containing a space is cut too early.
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

std::optional<std::string> LiveCacheGuard::bundleIdForExecutable(const std::string& executable)
{
    // The first marker selects the outermost bundle, so a helper in
    // "/Applications/A.app/Contents/Frameworks/B.app/Contents/MacOS/B" is credited to
    // "/Applications/A.app".
    const size_t marker = executable.find(".app/Contents/");
    if (marker == std::string::npos)
        return std::nullopt;
    const std::string bundle = executable.substr(0, marker) + ".app";
    {
        std::lock_guard guard(m_lock);
        if (auto it = m_bundleIdCache.find(bundle); it != m_bundleIdCache.end())
            return it->second;
    }
    auto id = platform::ProcessTable::current()->bundleIdentifier(bundle);
    std::lock_guard guard(m_lock);
    // A bundle without an identifier is stored too, so it is not asked again.
    m_bundleIdCache[bundle] = id;
    return id;
}

LiveCacheGuard::LsofMode LiveCacheGuard::detectLsofMode()
{
    {
        std::lock_guard guard(m_lock);
        if (m_lsofMode && Clock::now() - m_lsofModeAt < kLsofModeLifetime)
            return *m_lsofMode;
    }
    const auto runner = platform::Lsof::current();
    LsofMode mode = LsofMode::unavailable;
    if (const auto program = runner->lsofProgram()) {
        // Process 1 belongs to user 0. Seeing both "p1" and "u0" shows that lsof can look at
        // processes beyond the user's own; without that, an empty answer would not mean idle.
        const std::vector<std::string> probe = {"-F", "pu", "-p", "1"};
        const auto direct = runner->run(*program, probe, kLsofProbeTimeout);
        if (direct.code == 0 && !direct.timedOut && hasLine(direct.stdout, "p1") && hasLine(direct.stdout, "u0")) {
            mode = LsofMode::direct;
        } else {
            // With "-n" sudo fails instead of asking for a password, so the probe cannot wait for
            // input.
            std::vector<std::string> viaSudo = {"-n", *program};
            viaSudo.insert(viaSudo.end(), probe.begin(), probe.end());
            const auto sudo = runner->run(runner->sudoProgram(), viaSudo, kLsofProbeTimeout);
            if (sudo.code == 0 && !sudo.timedOut && hasLine(sudo.stdout, "p1") && hasLine(sudo.stdout, "u0"))
                mode = LsofMode::sudo;
        }
    }
    std::lock_guard guard(m_lock);
    // An unavailable lsof is remembered as well, so failed probes are not repeated for every path.
    m_lsofMode = mode;
    m_lsofModeAt = Clock::now();
    return mode;
}

std::optional<Shell::Result> LiveCacheGuard::runLsof(const std::vector<std::string>& args)
{
    const LsofMode mode = detectLsofMode();
    if (mode == LsofMode::unavailable)
        return std::nullopt;
    const auto runner = platform::Lsof::current();
    // Looked up again because the cached mode can be up to kLsofModeLifetime old and the program
    // may have gone since. Callers turn the empty result into unknown.
    const auto program = runner->lsofProgram();
    if (!program)
        return std::nullopt;
    if (mode == LsofMode::direct)
        return runner->run(*program, args, kLsofRunTimeout);
    std::vector<std::string> viaSudo = {"-n", *program};
    viaSudo.insert(viaSudo.end(), args.begin(), args.end());
    return runner->run(runner->sudoProgram(), viaSudo, kLsofRunTimeout);
}

} // namespace zelvo
