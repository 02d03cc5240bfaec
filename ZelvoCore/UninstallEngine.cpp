/*
 * Finds installed applications and data left behind by absent ones, and uninstalls the chosen
 * entries. A scan lists bundles, measures them, collects orphans and stores both path sets as the
 * issued targets. A later run admits paths against those sets, plans each application again, quits
 * it, deletes, and judges the result by looking at the disk. The steps of a run share one Run
 * object and depend on their order, because later steps read what earlier ones filled. The issued
 * sets, the enforcement flag and the metadata cache are shared between threads under m_lock.
 */
#include "UninstallEngine.h"

#include "AppPaths.h"
#include "AppQuitter.h"
#include "CancelToken.h"
#include "Deletability.h"
#include "DockCleaner.h"
#include "FolderListing.h"
#include "Format.h"
#include "I18n.h"
#include "LiveCacheGuard.h"
#include "LogStore.h"
#include "Parallel.h"
#include "PathText.h"
#include "SafeDelete.h"
#include "SizeMeter.h"
#include "SystemMetrics.h"
#include "Unicode.h"
#include "Uuid.h"
#include "platform/AppMetadata.h"
#include "platform/Folders.h"
#include "platform/Plist.h"
#include "platform/RunningApps.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <thread>

#include <sys/stat.h>

namespace zelvo {

namespace {

using Clock = UninstallEngine::Clock;

constexpr std::string_view kAppEnding = ".app";

using PathText::endsWith;
using PathText::startsWith;

std::string lower(std::string_view text) { return unicode::lower(text); }

// Trailing slashes are dropped first, so "/Applications/Foo.app/" gives "Foo.app" and not an empty
// string. The root "/" itself gives an empty string.
std::string lastComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The dot-separated parts of a name, empty parts dropped.
std::vector<std::string> dotParts(std::string_view name) { return PathText::split(name, '.'); }

// Uses lstat, so a symbolic link whose target is gone still counts as present. A path is reported
// as removed only once the entry itself has disappeared.
bool lexists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Seconds and nanoseconds are folded into one integer, so two changes within the same second still
// give different values. An entry that can't be read gives nullopt, not zero, which would be a
// valid time.
std::optional<int64_t> mtimeNanos(const std::string& path, bool follow)
{
    struct stat st {};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return std::nullopt;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The name of a bundle without a display name: its folder name without a ".app" ending.
std::string nameFromBundlePath(const std::string& path)
{
    std::string component = lastComponent(path);
    if (component.size() >= 4 && lower(component.substr(component.size() - 4)) == ".app")
        component.resize(component.size() - 4);
    return component;
}

// One path component that names a folder of its own: nothing that climbs or descends.
bool isPlainComponent(std::string_view name)
{
    // The name comes from application metadata and is appended to a Library folder to form a
    // deletion target. Without this test, ".." after "Application Support/" would select the whole
    // Library folder, and an empty name would select the folder itself.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

// Too short to tell one application's data from another's, or the system's own.
bool selectsByPrefix(std::string_view bundleId)
{
    // An identifier needs three parts before it may claim everything below it: "com.foo.app"
    // qualifies, while "com.foo" would also claim "com.foo.other". Identifiers under com.apple
    // never qualify, whatever their length.
    const std::string id = lower(bundleId);
    if (id == "com.apple" || startsWith(id, "com.apple."))
        return false;
    return dotParts(id).size() >= 3;
}

void report(const UninstallEngine::ProgressCallback& onProgress, std::string phase, int64_t percent,
    std::optional<std::string> detail = std::nullopt)
{
    if (onProgress)
        onProgress(UninstallProgress(std::move(phase), percent, std::move(detail)));
}

const std::vector<std::string>& strippedEndings()
{
    // The endings are tried once each, in this order, by isOrphanCandidateName.
    // "com.foo.bar.txt.log" therefore loses both endings, while "com.foo.bar.log.txt" loses just
    // ".txt".
    static const std::vector<std::string> endings = {".log", ".txt", ".json", ".out", ".err"};
    return endings;
}

const std::set<std::string>& genericStoreNames()
{
    // Entries must stay lower case, since they are looked up with a lowered key.
    static const std::set<std::string> names = {"default.store", "default.store-wal", "default.store-shm", "data.store",
        "cache.store", "db.sqlite", "database.sqlite"};
    return names;
}

} // namespace

// MARK: engine

UninstallEngine& UninstallEngine::shared()
{
    // Allocated once and never destroyed, so code that runs during program exit can still use the
    // engine. Enforcement of issued targets is on except in capture mode.
    static UninstallEngine* engine = new UninstallEngine(Options{AppPaths::home(), !AppPaths::isCaptureMode(), nullptr, {}});
    return *engine;
}

// The flag is read from m_options and not from the parameter, which has been moved from by then.
// This needs m_options to be declared before m_enforceIssuedTargets, because members are
// initialised in declaration order.
UninstallEngine::UninstallEngine(Options options)
    : m_options(std::move(options)), m_enforceIssuedTargets(m_options.enforceIssuedTargets)
{
}

bool UninstallEngine::enforceIssuedTargets() const
{
    std::lock_guard guard(m_lock);
    return m_enforceIssuedTargets;
}

void UninstallEngine::setEnforceIssuedTargets(bool enforce)
{
    std::lock_guard guard(m_lock);
    m_enforceIssuedTargets = enforce;
}

// Replaces both sets outright, as the end of a scan does, so admitTargets can be exercised without
// scanning.
void UninstallEngine::setIssuedTargetsForTest(const std::vector<std::string>& apps, const std::vector<std::string>& orphans)
{
    std::lock_guard guard(m_lock);
    m_issuedApps = std::set<std::string>(apps.begin(), apps.end());
    m_issuedOrphans = std::set<std::string>(orphans.begin(), orphans.end());
}

// Utilities needs its own entry because enumerateBundles looks just one level deep. With a demo
// home, the system folders are left out and nothing outside that home is listed.
std::vector<std::string> UninstallEngine::appRoots() const
{
    if (AppPaths::demoHome())
        return {home() + "/Applications"};
    return {"/Applications", home() + "/Applications", "/Applications/Utilities"};
}

std::vector<std::string> UninstallEngine::enumerateBundles() const
{
    std::vector<std::string> bundles;
    for (const auto& root : appRoots()) {
        for (const auto& entry : FolderListing::names(root)) {
            if (!endsWith(entry, kAppEnding))
                continue;
            const std::string path = root + "/" + entry;
            struct stat st {};
            // A linked bundle is skipped, since its target may be listed under its own path too,
            // and removing the link would not remove the application.
            if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
                continue;
            if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                continue;
            bundles.push_back(path);
        }
    }
    return bundles;
}

// The bundle's Info.plist is read first and the system's metadata record second, so the record's
// display name wins when it has one. A missing or unreadable source leaves its fields unset, and
// callers then fall back, for example to the folder name.
UninstallEngine::AppMeta UninstallEngine::readAppMeta(const std::string& bundlePath) const
{
    AppMeta meta;
    auto info = platform::Plist::readFile(bundlePath + "/Contents/Info.plist");
    if (info && info->dict()) {
        auto text = [&](const char* key) -> const std::string* {
            const auto* v = info->find(key);
            return v ? v->string() : nullptr;
        };
        if (const auto* id = text("CFBundleIdentifier"))
            meta.bundleId = *id;
        // The short version is preferred. If it is missing or empty, the build number is used,
        // even when that is itself empty.
        if (const auto* v = text("CFBundleShortVersionString"); v && !v->empty())
            meta.version = *v;
        else if (const auto* build = text("CFBundleVersion"))
            meta.version = *build;
        if (const auto* name = text("CFBundleDisplayName"))
            meta.displayName = *name;
        else if (const auto* name = text("CFBundleName"))
            meta.displayName = *name;
    }
    if (auto record = platform::AppMetadata::current()->lookup(bundlePath)) {
        if (record->displayName && !record->displayName->empty()) {
            std::string name = *record->displayName;
            // The metadata name can carry the ".app" ending. It is cut off here because the name
            // is shown to the user and also looked up as a folder name in leftovers.
            if (endsWith(name, kAppEnding))
                name.resize(name.size() - kAppEnding.size());
            meta.displayName = name;
        }
        meta.lastUsed = record->lastUsed;
        meta.added = record->added;
    }
    return meta;
}

UninstallEngine::AppMeta UninstallEngine::appMeta(const std::string& bundlePath)
{
    // Two times are needed: a folder's own time changes when entries directly inside it are added
    // or removed, so an edit to Contents/Info.plist would go unnoticed with the bundle's time
    // alone. A missing file is keyed as -1.
    const MetaKey key{bundlePath, mtimeNanos(bundlePath, true).value_or(-1),
        mtimeNanos(bundlePath + "/Contents/Info.plist", true).value_or(-1)};
    {
        std::lock_guard guard(m_lock);
        if (auto it = m_metaCache.find(key); it != m_metaCache.end())
            return it->second;
    }
    // The files are read without the lock, so the parallel workers in scan don't wait for each
    // other. Two threads may read the same bundle at once; the later one then replaces the earlier
    // entry.
    AppMeta meta = readAppMeta(bundlePath);
    std::lock_guard guard(m_lock);
    // Entries of a bundle that has since changed are of no further use.
    std::erase_if(m_metaCache, [&](const auto& entry) { return entry.first.path == bundlePath; });
    m_metaCache[key] = meta;
    return meta;
}

std::optional<int64_t> UninstallEngine::daysSince(std::optional<Clock::time_point> date, Clock::time_point now)
{
    if (!date)
        return std::nullopt;
    // A date at or before the start of 1970 is treated as unknown, so a zeroed timestamp doesn't
    // turn into many thousands of days.
    const double since1970 = std::chrono::duration<double>(date->time_since_epoch()).count();
    if (!(since1970 > 0))
        return std::nullopt;
    const double seconds = std::chrono::duration<double>(now - *date).count();
    // Rounds towards zero: 36 hours ago gives 1 and 23 hours ago gives 0. A date in the future
    // gives 0 within the first day and a negative count after that.
    return static_cast<int64_t>(std::trunc(seconds / 86400.0));
}

// An empty except differs from each path, so nothing is left out then. The exclusion is by path
// and not by identifier, so a second copy of the same application stays in the list, and leftovers
// relies on that.
std::vector<std::string> UninstallEngine::installedBundleIds(const std::optional<std::string>& except)
{
    std::vector<std::string> ids;
    for (const auto& bundle : enumerateBundles())
        if (bundle != except)
            if (auto id = appMeta(bundle).bundleId)
                ids.push_back(lower(*id));
    return ids;
}

// Steps run in the order of the reported percentages, with orphanPhase adding its own report at
// 90. The installed identifiers have to be complete before the orphan step, or data of an
// installed application could be taken for an orphan.
UninstallScanResult UninstallEngine::scan(const ProgressCallback& onProgress)
{
    const auto start = Clock::now();
    report(onProgress, L("枚举应用"), 6);
    const auto bundles = enumerateBundles();
    report(onProgress, L("读取应用信息"), 24, Lp("{0} 个应用", static_cast<int64_t>(bundles.size())));

    std::vector<AppMeta> metas(bundles.size());
    // The vector has its full size beforehand and each worker writes just its own slot, so the
    // results need no lock and keep the order of bundles.
    parallelFor(bundles.size(), std::thread::hardware_concurrency(), [&](size_t i) { metas[i] = appMeta(bundles[i]); });

    report(onProgress, L("统计应用体积"), 48);
    const auto sizes = SizeMeter::measureMany(bundles, kMeasureWidth);
    const auto now = Clock::now();

    std::vector<InstalledApp> apps;
    apps.reserve(bundles.size());
    for (size_t i = 0; i < bundles.size(); ++i) {
        const auto& meta = metas[i];
        InstalledApp app;
        app.name = meta.displayName ? *meta.displayName : nameFromBundlePath(bundles[i]);
        app.path = bundles[i];
        app.bundleId = meta.bundleId;
        app.version = meta.version;
        // A bundle that couldn't be measured keeps sizeKnown unset, which tells it apart from one
        // that really holds zero bytes.
        if (auto it = sizes.find(bundles[i]); it != sizes.end()) {
            app.sizeBytes = it->second;
            app.sizeKnown = true;
        }
        app.lastUsedDays = daysSince(meta.lastUsed, now);
        app.installedDays = daysSince(meta.added, now);
        // The last use decides when it is known; the install date stands in for it with a limit
        // twice as long. Used 200 days ago is idle, installed 200 days ago with no recorded use is
        // not. With neither date known, the application is not idle.
        if (app.lastUsedDays)
            app.idle = *app.lastUsedDays >= 180;
        else
            app.idle = app.installedDays && *app.installedDays >= 360;
        apps.push_back(std::move(app));
    }
    std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a.sizeBytes > b.sizeBytes; });

    report(onProgress, L("扫描孤儿残留"), 76);
    std::vector<std::string> installed;
    for (const auto& app : apps)
        if (app.bundleId)
            installed.push_back(lower(*app.bundleId));
    auto orphans = orphanPhase(now, installed, onProgress);

    report(onProgress, L("完成"), 100);
    {
        // Both sets are replaced together, so an execution on another thread never sees
        // applications from one scan and orphans from another. Paths from an earlier scan lose
        // their validity here. Orphans counted as locked or lacking permission are not in the list
        // and so are not issued.
        std::lock_guard guard(m_lock);
        m_issuedApps.clear();
        for (const auto& app : apps)
            m_issuedApps.insert(app.path);
        m_issuedOrphans.clear();
        for (const auto& orphan : orphans.orphans)
            m_issuedOrphans.insert(orphan.path);
    }

    UninstallScanResult result;
    result.scannedAt = Clock::now();
    result.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(result.scannedAt - start).count();
    // The sums are taken before the lists are moved into the result; afterwards the local lists
    // must not be read.
    for (const auto& app : apps)
        result.totalAppBytes += app.sizeBytes;
    result.apps = std::move(apps);
    for (const auto& orphan : orphans.orphans)
        result.orphanBytes += orphan.sizeBytes;
    result.orphans = std::move(orphans.orphans);
    result.orphanLockedCount = orphans.lockedCount;
    result.orphanLockedBytes = orphans.lockedBytes;
    result.orphanPermissionCount = orphans.permissionCount;
    result.orphanPermissionBytes = orphans.permissionBytes;
    return result;
}

// MARK: leftover rules

bool UninstallEngine::matchesLeftover(std::string_view name, std::string_view bundleId, bool prefix, std::string_view suffix)
{
    // An empty identifier has to match nothing. In prefix mode it would otherwise match each name
    // that starts with a dot.
    if (bundleId.empty())
        return false;
    const std::string n = lower(name);
    const std::string id = lower(bundleId);
    // The added dot keeps the match on a part boundary: "com.foo.app" claims "com.foo.app.helper"
    // but not "com.foo.apple". The suffix plays no part in this mode.
    if (prefix)
        return n == id || startsWith(n, id + ".");
    return n == id + lower(suffix);
}

// The one table of places to look, shared by the leftover search and the orphan search. A folder
// added here becomes a source of deletion targets for both. Prefix rules accept names that extend
// the identifier; the other rules accept just the identifier plus the given ending.
std::vector<UninstallEngine::LeftoverRule> UninstallEngine::leftoverRules() const
{
    const std::string lib = home() + "/Library";
    const MatchMode prefix{true, ""};
    return {
        {lib + "/Caches", LeftoverKind::cache, prefix},
        {lib + "/Preferences", LeftoverKind::preferences, {false, ".plist"}},
        {lib + "/Application Support", LeftoverKind::applicationSupport, prefix},
        {lib + "/Application Support/CrashReporter", LeftoverKind::logs, prefix},
        {lib + "/Containers", LeftoverKind::containers, prefix},
        {lib + "/Logs", LeftoverKind::logs, prefix},
        {lib + "/Saved Application State", LeftoverKind::savedState, {false, ".savedState"}},
        {lib + "/LaunchAgents", LeftoverKind::launchAgent, prefix},
        {lib + "/WebKit", LeftoverKind::cache, prefix},
        {lib + "/HTTPStorages", LeftoverKind::cache, prefix},
        {lib + "/Cookies", LeftoverKind::cache, prefix},
    };
}

std::vector<std::string> UninstallEngine::leftovers(const std::string& bundleId, const std::string& name,
    const std::vector<std::string>& otherInstalledIds) const
{
    const std::string id = lower(bundleId);
    // Installed applications whose identifiers extend this one own the entries named after them.
    std::vector<std::string> moreSpecific;
    for (const auto& other : otherInstalledIds) {
        const std::string o = lower(other);
        // Another copy of this very application still uses all of its data.
        if (!id.empty() && o == id)
            return {};
        // If "com.foo.app.pro" is also installed while "com.foo.app" is being removed, the prefix
        // rule would claim the other's folders. Remembering the longer identifier lets the loop
        // below leave "com.foo.app.pro.cache" alone and still take "com.foo.app.cache".
        if (startsWith(o, id + "."))
            moreSpecific.push_back(o);
    }
    // An identifier that is too short or belongs to the system skips the prefix rules but keeps
    // the exact ones. For "com.foo" that leaves "com.foo.plist" and "com.foo.savedState" to find.
    const bool byPrefix = selectsByPrefix(bundleId);

    std::vector<std::string> paths;
    // The same folder can be found twice, by its identifier and by the display name when the two
    // are equal. The set keeps each path once, and the vector keeps the order of discovery.
    std::set<std::string> taken;
    auto take = [&](const std::string& path) {
        if (taken.insert(path).second)
            paths.push_back(path);
    };
    for (const auto& rule : leftoverRules()) {
        if (rule.mode.prefix && !byPrefix)
            continue;
        for (const auto& entry : FolderListing::names(rule.dir)) {
            if (!matchesLeftover(entry, bundleId, rule.mode.prefix, rule.mode.suffix))
                continue;
            const bool othersEntry = std::any_of(moreSpecific.begin(), moreSpecific.end(), [&](const auto& o) {
                return matchesLeftover(entry, o, rule.mode.prefix, rule.mode.suffix);
            });
            if (!othersEntry)
                take(rule.dir + "/" + entry);
        }
    }
    // Some applications name their folders after themselves and not after the identifier. These
    // two places are checked for exactly that name, without any prefix match, and even when the
    // identifier was too short for the prefix rules.
    if (isPlainComponent(name)) {
        for (const char* folder : {"/Library/Application Support/", "/Library/Caches/"}) {
            const std::string path = home() + folder + name;
            if (lexists(path))
                take(path);
        }
    }
    return paths;
}

std::vector<std::string> UninstallEngine::leftovers(const std::string& bundleId, const std::string& name,
    const std::optional<std::string>& bundlePath)
{
    // With a path, just that bundle is left out, so another copy with the same identifier still
    // protects the shared data and the result is empty. Without a path it is unknown which bundle
    // is meant, so equal identifiers are removed to keep that rule from applying.
    auto others = installedBundleIds(bundlePath);
    if (!bundlePath)
        std::erase(others, lower(bundleId));
    return leftovers(bundleId, name, others);
}

// Compares with the folder plus a slash, so the path must lie inside the folder; the first
// matching rule decides.
LeftoverKind UninstallEngine::leftoverKind(const std::string& path) const
{
    for (const auto& rule : leftoverRules())
        if (startsWith(path, rule.dir + "/"))
            return rule.kind;
    return LeftoverKind::other;
}

// MARK: orphans

bool UninstallEngine::isOrphanCandidateName(std::string_view name)
{
    // Both patterns are compiled once, on first use, since this test runs for each entry of each
    // rule's folder.
    static const std::regex storeFile("\\.(store|sqlite|db)(-wal|-shm)?$");
    // Demands at least three dot-separated parts, so "com.foo.bar" passes and "foo.bar" or a plain
    // word does not. Names without that shape can't be tied to an application and are never
    // offered as orphans.
    static const std::regex bundleIdPattern("^[a-z0-9][a-z0-9-]*(\\.[a-z0-9][a-z0-9_-]*){2,}$", std::regex::icase);
    std::string stripped(name);
    for (const auto& ending : strippedEndings())
        if (endsWith(lower(stripped), ending))
            stripped.resize(stripped.size() - ending.size());
    const std::string key = lower(stripped);
    if (genericStoreNames().contains(key))
        return false;
    // A short database name can look like an identifier: "app.data.sqlite" has three parts and is
    // rejected. "com.foo.bar.sqlite" has four and goes on to the pattern below.
    if (std::regex_search(key, storeFile) && dotParts(key).size() <= 3)
        return false;
    return std::regex_match(stripped, bundleIdPattern);
}

// Both arguments must already be lower case. The relation is tested both ways: with "com.foo.app"
// installed, "com.foo.app.helper" is protected as its extension and "com.foo" as a parent it may
// share with others.
bool UninstallEngine::isAppleOrInstalled(std::string_view lowerName, const std::vector<std::string>& installedIds)
{
    const std::string name(lowerName);
    if (name == "com.apple" || startsWith(name, "com.apple."))
        return true;
    return std::any_of(installedIds.begin(), installedIds.end(), [&](const std::string& id) {
        return name == id || startsWith(name, id + ".") || startsWith(id, name + ".");
    });
}

// Collects what background jobs use, from the user's and the system's folders, so that orphanPhase
// leaves their data alone even though no installed application matches it.
UninstallEngine::LaunchdJobs UninstallEngine::launchdJobLabels() const
{
    LaunchdJobs jobs;
    for (const std::string& folder : {home() + "/Library/LaunchAgents", std::string("/Library/LaunchAgents"),
             std::string("/Library/LaunchDaemons")}) {
        for (const auto& entry : FolderListing::names(folder)) {
            if (!endsWith(entry, ".plist"))
                continue;
            auto plist = platform::Plist::readFile(folder + "/" + entry, platform::Plist::kReadLimit, platform::Plist::Links::followed);
            const bool readable = plist && plist->dict();
            const auto* label = readable ? plist->find("Label") : nullptr;
            // A plist without a usable label, or one that can't be read at all, still counts under
            // its file name less the six characters of ".plist". Dropping it would leave that
            // job's data unprotected. Labels are lowered for comparison, while log paths are kept
            // as written.
            jobs.labels.push_back(lower(label && label->string() ? *label->string() : entry.substr(0, entry.size() - 6)));
            if (!readable)
                continue;
            for (const char* key : {"StandardOutPath", "StandardErrorPath"})
                if (const auto* v = plist->find(key); v && v->string())
                    jobs.logPaths.insert(*v->string());
        }
    }
    return jobs;
}

bool UninstallEngine::recentlyModified(const std::string& path, Clock::time_point now, int64_t windowSeconds)
{
    // The comparison is strict and in whole seconds. With now at 10000 and a window of 3600, the
    // threshold is 6400: a time of 6400 is old, 6401 is recent.
    const int64_t threshold = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() - windowSeconds;
    auto modifiedAfter = [&](const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 && static_cast<int64_t>(st.st_mtim.tv_sec) > threshold;
    };
    if (modifiedAfter(path))
        return true;
    // A folder's own time doesn't change when a file already in it is rewritten, so its direct
    // entries are checked too. Deeper levels are not examined, and the number of entries is capped
    // to bound the cost.
    for (const auto& entry : FolderListing::names(path, kRecencyEntryLimit))
        if (modifiedAfter(path + "/" + entry))
            return true;
    return false;
}

// Works in three passes: filter names against anything that may still use them, measure the
// survivors, then sort out what can't be deleted. When an owner can't be ruled out, the entry is
// dropped.
UninstallEngine::OrphanPhase UninstallEngine::orphanPhase(Clock::time_point now, const std::vector<std::string>& installedIds,
    const ProgressCallback& onProgress)
{
    const auto jobs = launchdJobLabels();
    LiveCacheGuard guard;

    struct Candidate {
        std::string path;
        std::string name;
        LeftoverKind kind;
    };
    std::vector<Candidate> candidates;
    for (const auto& rule : leftoverRules()) {
        for (const auto& entry : FolderListing::names(rule.dir)) {
            std::string name = entry;
            // Cuts the rule's ending so that the rest can be compared as an identifier:
            // "com.foo.app.plist" becomes "com.foo.app". The path below is still built from the
            // full entry name.
            if (!rule.mode.prefix && endsWith(entry, rule.mode.suffix))
                name.resize(entry.size() - rule.mode.suffix.size());
            if (!isOrphanCandidateName(name))
                continue;
            const std::string lowerName = lower(name);
            if (isAppleOrInstalled(lowerName, installedIds))
                continue;
            const std::string path = rule.dir + "/" + entry;
            // A log file may have a name unrelated to the job's label, so the exact output paths
            // are checked apart from the labels.
            if (jobs.logPaths.contains(path))
                continue;
            const bool jobData = std::any_of(jobs.labels.begin(), jobs.labels.end(), [&](const std::string& label) {
                return label == lowerName || startsWith(label, lowerName + ".") || startsWith(lowerName, label + ".");
            });
            if (jobData)
                continue;
            // Requires a definite idle answer. Any other state, not just a running owner, keeps
            // the entry out.
            if (guard.ownerRunning(name) != LiveCacheGuard::ProbeState::idle)
                continue;
            if (recentlyModified(path, now, kRecencyWindowSeconds))
                continue;
            candidates.push_back({path, name, rule.kind});
        }
    }

    std::vector<std::string> paths;
    for (const auto& c : candidates)
        paths.push_back(c.path);
    const auto sizes = SizeMeter::measureMany(paths, kMeasureWidth);

    std::vector<OrphanItem> items;
    for (const auto& c : candidates) {
        OrphanItem item;
        const auto parts = dotParts(c.name);
        item.name = parts.empty() ? c.name : parts.back();
        item.bundleId = c.name;
        item.path = c.path;
        auto it = sizes.find(c.path);
        // An entry without a measured size counts as zero bytes and is then held to the same size
        // floor as the rest.
        item.sizeBytes = it == sizes.end() ? 0 : it->second;
        item.kind = c.kind;
        if (item.sizeBytes > kOrphanSizeFloor)
            items.push_back(std::move(item));
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.sizeBytes > b.sizeBytes; });

    report(onProgress, L("校验可清理性"), 90);
    std::vector<std::string> itemPaths;
    for (const auto& item : items)
        itemPaths.push_back(item.path);
    const auto checked = Deletability::checkMany(itemPaths);

    // A callback in the options takes the place of the system query, so the permission can be
    // fixed from outside.
    const bool fullDiskAccess = m_options.fullDiskAccess ? m_options.fullDiskAccess()
                                                         : SystemMetrics::permissions().fullDiskAccess;
    const std::string containers = home() + "/Library/Containers/";
    OrphanPhase phase;
    for (auto& item : items) {
        // This test comes first, so an entry that is both locked and inside Containers is counted
        // once, as locked. Such entries appear in the totals but not in the list, and can't be
        // chosen for deletion.
        if (!checked.allowed.contains(item.path)) {
            ++phase.lockedCount;
            phase.lockedBytes += item.sizeBytes;
            continue;
        }
        if (!fullDiskAccess && startsWith(item.path, containers)) {
            ++phase.permissionCount;
            phase.permissionBytes += item.sizeBytes;
            continue;
        }
        // The items are already sorted by size, so the cap keeps the largest ones. Those beyond it
        // are dropped without being counted.
        if (phase.orphans.size() < kOrphanCap)
            phase.orphans.push_back(std::move(item));
    }
    return phase;
}

// MARK: planning and execution

UninstallPlan UninstallEngine::plan(const std::string& appPath)
{
    // Reads and measures but changes nothing on disk, so it can serve a preview as well as the
    // analysis step of a run.
    const AppMeta meta = appMeta(appPath);
    const auto bundleSize = SizeMeter::measure(appPath);
    const std::string name = meta.displayName ? *meta.displayName : nameFromBundlePath(appPath);
    std::vector<std::string> paths;
    // Without an identifier no leftovers are sought, not even by name, and the plan covers just
    // the bundle.
    if (meta.bundleId)
        paths = leftovers(*meta.bundleId, name, appPath);
    const auto sizes = SizeMeter::measureMany(paths, kMeasureWidth);

    UninstallPlan plan;
    for (const auto& path : paths) {
        AppLeftover leftover;
        leftover.path = path;
        auto it = sizes.find(path);
        leftover.sizeKnown = it != sizes.end();
        leftover.sizeBytes = leftover.sizeKnown ? it->second : 0;
        leftover.kind = leftoverKind(path);
        plan.leftovers.push_back(std::move(leftover));
    }
    std::stable_sort(plan.leftovers.begin(), plan.leftovers.end(),
        [](const auto& a, const auto& b) { return a.sizeBytes > b.sizeBytes; });
    const auto now = Clock::now();
    plan.app.name = name;
    plan.app.path = appPath;
    plan.app.bundleId = meta.bundleId;
    plan.app.version = meta.version;
    plan.app.sizeBytes = bundleSize.value_or(0);
    plan.app.sizeKnown = bundleSize.has_value();
    plan.app.lastUsedDays = daysSince(meta.lastUsed, now);
    plan.app.installedDays = daysSince(meta.added, now);
    plan.app.idle = false;
    // Leftovers of unknown size add zero, so the total is a lower bound when sizeKnown is unset
    // for one of them.
    for (const auto& leftover : plan.leftovers)
        plan.leftoverBytes += leftover.sizeBytes;
    return plan;
}

// Either sign is enough: the identifier catches another copy of this program stored elsewhere, and
// the path catches the running bundle when its identifier can't be read.
bool UninstallEngine::isSelf(const std::string& path, const std::optional<std::string>& bundleId)
{
    if (bundleId && *bundleId == selfBundleId)
        return true;
    const auto own = platform::RunningApps::current()->selfBundlePath();
    return own && *own == path;
}

// The order of the tests matters: a bundle still on disk, or a failed quit, means failed whatever
// else was removed. With the bundle gone, one remaining path or a process still running makes it
// partial.
AppUninstallStatus UninstallEngine::decideStatus(AppQuitStatus quit, bool bundleRemoved, bool stillRunning, int64_t remaining)
{
    if (!bundleRemoved || quit == AppQuitStatus::failed)
        return AppUninstallStatus::failed;
    if (remaining > 0 || stillRunning)
        return AppUninstallStatus::partial;
    return AppUninstallStatus::complete;
}

// Nested folders are accepted, so "/Applications/Utilities/Foo.app" passes. The path must end in
// ".app" exactly, without a trailing slash, and must exist as a folder at the time of the call.
bool UninstallEngine::isAllowedAppBundle(const std::string& path) const
{
    if (!endsWith(path, kAppEnding))
        return false;
    if (!startsWith(path, "/Applications/") && !startsWith(path, home() + "/Applications/"))
        return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The state of one uninstall run, filled step by step.
struct UninstallEngine::Run {
    struct Analysed {
        std::string path;
        // The bundle itself comes first, followed by its leftovers, largest first.
        std::vector<std::string> targets;
        std::optional<std::string> bundleId;
        std::string name;
        // Stays empty for this program's own bundle, which is refused without being asked to quit.
        std::optional<AppQuitStatus> quit;
    };

    CancelTokenPtr token;
    // A reference to the caller's callback, so a Run must not outlive the call to execute.
    const ProgressCallback& onProgress;
    std::vector<std::string> appTargets{};
    std::vector<std::string> orphanTargets{};
    std::vector<CleanFailure> rejections{};   // not issued or not allowed
    std::vector<Analysed> analysed{};
    std::vector<std::string> deletionTargets{}; // every target once, in analysis order
    std::vector<CleanFailure> refusals{};     // applications not uninstalled at all
    int64_t refusedApps = 0;
    std::set<std::string> skipped{};          // the targets of refused applications
    SafeDelete::Outcome deleted{};
    std::vector<CleanFailure> failures{};
    std::vector<AppUninstallOutcome> outcomes{};
    int dockCount = 0;
    bool dockLeftAsIs = false;
};

void UninstallEngine::admitTargets(Run& run, const std::vector<std::string>& input) const
{
    std::vector<std::string> paths;
    {
        // Keeps the first occurrence of each path and the order of the input, so a repeated path
        // is neither processed nor counted twice.
        std::set<std::string> seen;
        for (const auto& p : input)
            if (seen.insert(p).second)
                paths.push_back(p);
    }
    std::set<std::string> issuedApps, issuedOrphans;
    bool enforce = true;
    {
        // The sets are copied so that the disk checks below run without the lock, and a scan
        // finishing meanwhile can't change the rules halfway through.
        std::lock_guard guard(m_lock);
        issuedApps = m_issuedApps;
        issuedOrphans = m_issuedOrphans;
        enforce = m_enforceIssuedTargets;
    }
    for (const auto& path : paths) {
        // While enforcement is on, a path must come from the latest scan. An issued application is
        // checked again, since it may have vanished since then. With enforcement off, the path
        // alone decides: an allowed bundle is an application, anything else is handled as an
        // orphan.
        if (enforce) {
            if (issuedApps.contains(path)) {
                if (isAllowedAppBundle(path))
                    run.appTargets.push_back(path);
                else
                    run.rejections.push_back({path, L("不在允许目录中的应用，已拒绝卸载")});
            } else if (issuedOrphans.contains(path)) {
                run.orphanTargets.push_back(path);
            } else {
                run.rejections.push_back({path, L("未由本次扫描签发，已拒绝卸载")});
            }
        } else if (isAllowedAppBundle(path)) {
            run.appTargets.push_back(path);
        } else {
            run.orphanTargets.push_back(path);
        }
    }
}

void UninstallEngine::analyseApps(Run& run)
{
    // Two applications can claim the same leftover. It is deleted once, while each application
    // keeps it in its own targets and reports on it.
    std::set<std::string> inDeletion;
    auto addTarget = [&](const std::string& p) {
        if (inDeletion.insert(p).second)
            run.deletionTargets.push_back(p);
    };
    const int64_t appCount = static_cast<int64_t>(run.appTargets.size());
    for (int64_t k = 1; k <= appCount; ++k) {
        // Cancelling ends the analysis early. Applications not reached add no targets and get no
        // outcome; the orphans are still added below, and the deletion receives the same token.
        if (isCancelled(run.token))
            break;
        const std::string& bundle = run.appTargets[static_cast<size_t>(k - 1)];
        // Dividing by one more than the count keeps this stage below 40: two applications report
        // 13 and 26.
        UninstallProgress progress(L("分析关联文件"),
            static_cast<int64_t>(static_cast<double>(k) / static_cast<double>(appCount + 1) * 40.0), lastComponent(bundle));
        if (run.onProgress)
            run.onProgress(progress);
        // The plan is made afresh and not taken from the caller, so the leftovers match the disk
        // as it is now. It has to happen before deletion, because the identifier is read from
        // inside the bundle.
        const UninstallPlan plan = this->plan(bundle);
        Run::Analysed a{bundle, {bundle}, plan.app.bundleId, plan.app.name, std::nullopt};
        for (const auto& leftover : plan.leftovers)
            a.targets.push_back(leftover.path);
        for (const auto& t : a.targets)
            addTarget(t);
        run.analysed.push_back(std::move(a));
    }
    for (const auto& orphan : run.orphanTargets)
        addTarget(orphan);
}

// Runs through all applications before anything is deleted, so no bundle is removed from under a
// process that refused to end.
void UninstallEngine::quitApps(Run& run)
{
    for (auto& a : run.analysed) {
        std::optional<std::string> reason;
        if (isSelf(a.path, a.bundleId)) {
            reason = L("不能卸载「钧禾 Zov iz」自身");
        } else {
            const auto quit = AppQuitter::quit(a.bundleId, a.path, 3, 2);
            a.quit = quit.status;
            if (quit.status == AppQuitStatus::failed)
                reason = Lp("无法结束应用（仍有 {0} 个进程），未执行卸载", quit.remaining);
        }
        if (reason) {
            run.refusals.push_back({a.path, *reason});
            ++run.refusedApps;
            // All targets of a refused application are held back, so it keeps its data as well as
            // its bundle. A leftover it shares with another application stays too, and that one
            // then ends as partial.
            run.skipped.insert(a.targets.begin(), a.targets.end());
        }
    }
}

void UninstallEngine::deleteTargets(Run& run)
{
    const int64_t T = static_cast<int64_t>(run.deletionTargets.size());
    const int64_t R = static_cast<int64_t>(run.rejections.size());
    // Rejected paths are part of the total, so they count as done and failed from the start.
    int64_t done = R, failed = R, removedBytes = 0;
    std::vector<RecentPath> recent;
    std::vector<std::string> deletion;
    for (const auto& t : run.deletionTargets)
        if (!run.skipped.contains(t))
            deletion.push_back(t);
    run.deleted = SafeDelete::deletePaths(deletion, run.token, [&](const SafeDelete::Event& event) {
        ++done;
        if (event.ok)
            removedBytes += event.bytes;
        else
            ++failed;
        // Newest first; the oldest falls off the end once the limit is passed.
        recent.insert(recent.begin(), RecentPath{event.path, event.ok});
        if (recent.size() > kRecentPathLimit)
            recent.pop_back();
        // This stage covers 60 to 90. With 8 targets and 2 rejections, three finished deletions
        // make 5 of 10 done, which reports 75.
        UninstallProgress progress(L("执行卸载"),
            60 + static_cast<int64_t>(static_cast<double>(done) / static_cast<double>(std::max<int64_t>(T + R, 1)) * 30.0),
            event.path);
        progress.doneItems = done;
        progress.totalItems = T + R;
        progress.recentPaths = recent;
        progress.removedBytes = removedBytes;
        progress.failedItems = failed;
        if (run.onProgress)
            run.onProgress(progress);
    });
}

void UninstallEngine::checkOutcomes(Run& run)
{
    run.failures = run.rejections;
    run.failures.insert(run.failures.end(), run.deleted.failed.begin(), run.deleted.failed.end());
    // emplace keeps the first reason for a path, so a later failure of the same path doesn't
    // replace it.
    std::map<std::string, std::string> reasonOf;
    for (const auto& f : run.failures)
        reasonOf.emplace(f.path, f.reason);

    for (const auto& a : run.analysed) {
        AppUninstallOutcome o;
        o.appPath = a.path;
        o.bundleId = a.bundleId;
        o.appName = a.name;
        // An application that was never asked to quit is recorded as not running.
        o.quitStatus = a.quit.value_or(AppQuitStatus::notRunning);
        // Judged by the disk and not by what the deletion reported. An entry that disappeared by
        // other means counts as removed, and one that is still there counts as remaining.
        o.bundleRemoved = !lexists(a.path);
        o.stillRunning = !AppQuitter::runningApps(a.bundleId, a.path).empty();
        for (const auto& t : a.targets) {
            if (!lexists(t)) {
                o.removedPaths.push_back(t);
                continue;
            }
            // Targets without a recorded failure, such as those held back for a refused
            // application, get a general reason.
            auto it = reasonOf.find(t);
            o.remainingPaths.push_back({t, it != reasonOf.end() ? it->second : L("仍存在")});
        }
        o.status = decideStatus(o.quitStatus, o.bundleRemoved, o.stillRunning, static_cast<int64_t>(o.remainingPaths.size()));
        run.outcomes.push_back(std::move(o));
    }
}

// Icons are removed just for bundles confirmed gone, so it must follow checkOutcomes. When none is
// gone, the Dock settings are not touched at all.
void UninstallEngine::cleanDock(Run& run)
{
    std::vector<DockCleaner::RemovedApp> gone;
    for (const auto& o : run.outcomes)
        if (o.bundleRemoved)
            gone.push_back({o.appPath, o.bundleId});
    if (gone.empty())
        return;
    const auto dock = DockCleaner::clean(gone);
    run.dockCount = dock.removed;
    run.dockLeftAsIs = dock.leftAsIs;
}

// Expects failures to hold the refusals already, as execute arranges, so that the failed count and
// the listed reasons include them.
std::string UninstallEngine::recordUninstall(const Run& run) const
{
    const int64_t appCount = static_cast<int64_t>(run.appTargets.size());
    CleanLogEntry entry;
    entry.id = newLowerUuid();
    // Milliseconds since 1970, with the fraction kept.
    entry.time = std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
    entry.kind = LogKind::uninstall;
    entry.releasedBytes = static_cast<double>(run.deleted.releasedBytes);
    entry.failedCount = static_cast<int>(run.failures.size());
    {
        std::vector<std::string> parts;
        if (appCount > 0)
            parts.push_back(Lp("{0} 个应用", appCount));
        if (!run.orphanTargets.empty())
            parts.push_back(Lp("{0} 项残留", static_cast<int64_t>(run.orphanTargets.size())));
        // Joins the parts with a plus sign, or falls back to a fixed text when no target was
        // admitted.
        std::string what;
        for (const auto& p : parts)
            what += (what.empty() ? "" : " + ") + p;
        if (what.empty())
            what = L("无可执行目标");
        entry.summary = L("{0} · {1} · 释放 {2}", appCount > 0 ? L("应用卸载") : L("残留清理"), what,
            Format::bytes(run.deleted.releasedBytes, 2));
        if (run.refusedApps > 0)
            entry.summary += Lp(" · 未执行 {0} 个应用", run.refusedApps);
    }
    for (const auto& o : run.outcomes) {
        const std::string verdict = o.status == AppUninstallStatus::complete ? L("完整卸载")
            : o.status == AppUninstallStatus::partial                        ? L("部分完成")
                                                                             : L("未执行");
        std::string parts = text(o.quitStatus) + L("，") + (o.bundleRemoved ? L("程序文件已删") : L("程序文件仍在"));
        if (!o.remainingPaths.empty())
            parts += L("，") + Lp("残留 {0} 项", static_cast<int64_t>(o.remainingPaths.size()));
        entry.details.push_back(L("{0}：{1}（{2}）", o.appName, verdict, parts));
    }
    // Lists the admitted applications, including those a cancelled analysis never reached, so the
    // entry shows what was asked for as well as what was done.
    for (const auto& app : run.appTargets)
        entry.details.push_back(L("应用 {0}", lastComponent(app)));
    for (const auto& orphan : run.orphanTargets)
        entry.details.push_back(L("残留 {0}", lastComponent(orphan)));
    if (run.dockCount > 0)
        entry.details.push_back(Lp("已从停靠栏或收藏夹移除 {0} 个图标", static_cast<int64_t>(run.dockCount)));
    if (run.dockLeftAsIs)
        entry.details.push_back(L("收藏夹设置里有无法原样保存的值，图标未作改动"));
    // Ten reasons at most are written out, to keep the entry short; failedCount still holds the
    // full number.
    for (size_t i = 0; i < run.failures.size() && i < 10; ++i)
        entry.details.push_back("✗ " + run.failures[i].path + " — " + run.failures[i].reason);
    (m_options.log ? *m_options.log : LogStore::shared()).append(entry);
    return entry.id;
}

UninstallResult UninstallEngine::execute(const std::vector<std::string>& input, const ProgressCallback& onProgress)
{
    auto& registry = TaskRegistry::shared();
    // The token registered here lets a cancel request reach the analysis and the deletion. The
    // matching end call before the return closes the task.
    Run run{registry.begin(TaskKind::uninstall), onProgress};

    admitTargets(run, input);
    analyseApps(run);
    {
        // Sent before quitting starts, as that can take a while. It sets the totals the deletion
        // step continues from, with rejections already counted as done and failed.
        const int64_t T = static_cast<int64_t>(run.deletionTargets.size());
        const int64_t R = static_cast<int64_t>(run.rejections.size());
        UninstallProgress progress(L("执行卸载"), 60, Lp("{0} 个路径", T));
        progress.doneItems = R;
        progress.totalItems = T + R;
        progress.recentPaths = std::vector<RecentPath>{};
        progress.removedBytes = 0;
        progress.failedItems = R;
        if (onProgress)
            onProgress(progress);
    }
    quitApps(run);
    deleteTargets(run);
    report(onProgress, L("写入日志"), 92);
    checkOutcomes(run);
    cleanDock(run);
    // Must come after checkOutcomes, which builds failures anew and would discard these entries,
    // and before the log is written. The refusals are copied here because they are moved into the
    // result further down.
    run.failures.insert(run.failures.end(), run.refusals.begin(), run.refusals.end());
    const std::string logId = recordUninstall(run);
    report(onProgress, L("完成"), 100);

    UninstallResult result;
    result.removed = run.deleted.removed;
    result.releasedBytes = run.deleted.releasedBytes;
    // The listed failures are capped, while failedCount below is taken from the whole list, so a
    // caller can tell that some were left out.
    result.failed.assign(run.failures.begin(),
        run.failures.begin() + static_cast<std::ptrdiff_t>(std::min(run.failures.size(), kListedFailureLimit)));
    // The outcomes are moved out last, after the Dock step and the log have read them.
    result.apps = std::move(run.outcomes);
    result.quitFailures = std::move(run.refusals);
    result.failedCount = static_cast<int64_t>(run.failures.size());
    result.logId = logId;
    registry.end(TaskKind::uninstall, run.token);
    return result;
}

} // namespace zelvo
