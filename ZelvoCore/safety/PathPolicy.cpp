/*
 * Judges whether one absolute path may be deleted, working from its text, from the file system and
 * from what running processes hold. A path is normalised and also written in an aliased form with
 * "/private"; a symbolic link's target, the place its parent folders really lead to, and then the
 * path itself are each sorted into a zone that picks which tables apply. What passes those tables
 * goes on to the live-cache guard, which is asked about the unaliased form. Root tables and
 * account homes are gathered once, at first use, and stay fixed for the life of the process. The
 * list of ordinary folders is the state here that changes later, and a mutex guards it.
 */
#include "safety/PathPolicy.h"

#include "platform/HomeLayout.h"
#include "safety/LiveCacheGuard.h"
#include "safety/ProtectionList.h"
#include "store/AppPaths.h"
#include "text/I18n.h"
#include "text/PathText.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

namespace zelvo::PathPolicy {

namespace {

using PathText::endsWith;
using PathText::startsWith;

// The identity of a file-system object, to recognise a root reached through another form of its path.
struct FileID {
    // Inode numbers repeat between file systems, so the device belongs to the identity.
    dev_t dev;
    ino_t ino;
    // This is the one comparison offered; code that needs equality tests that neither side is less
    // than the other.
    bool operator<(const FileID& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// The zone decides which checks a path meets: `other` gets both the system roots and the
// protection list, `localSoftware` just the list, `trashChild` just the system roots, and the
// remaining zones have rules of their own in validate().
enum class PathZone { other, temp, systemLogs, receipts, symbolicationData, localSoftware, trashChild };

// Folders refused themselves while their contents are judged separately: "/opt" matches here,
// "/opt/tool" does not.
const std::vector<std::string> kExactProtectedRoots = {"/", "/Applications", "/Library", "/Library/Application Support",
    "/Users", "/Users/Shared", "/Volumes", "/Network", "/cores", "/home", "/net", "/opt", "/opt/homebrew", "/private",
    "/private/tmp", "/private/var", "/private/var/tmp", "/private/var/folders"};

// Here the whole tree below each folder is refused as well. Zones are sorted out first, so
// "/usr/local/x" is local software and never meets the "/usr" entry in validate().
const std::vector<std::string> kCriticalRoots = {"/System", "/bin", "/sbin", "/usr", "/dev", "/private/etc",
    "/private/var/db", "/private/var/audit", "/private/var/root", "/Library/Apple", "/Library/Extensions",
    "/Library/Keychains", "/Applications/Finder.app", "/Applications/Safari.app", "/Users/Guest"};

// This platform's folders in the same roles: the folder itself, or the folder and all below it.
// The aliased "/private/var" form stands for this platform's "/var", since paths reach the zone
// test aliased; its temporary and log folders are zones of their own and never reach it.
const std::vector<std::string> kLinuxExactRoots = {"/", "/home", "/root"};
// An aliased "/etc/fstab" arrives as "/private/etc/fstab" and is caught by "/private/etc" in the
// table above; the plain "/etc" here serves unaliased callers and the identity lookup.
const std::vector<std::string> kLinuxCriticalRoots = {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib64", "/proc",
    "/run", "/sbin", "/srv", "/sys", "/usr", "/var", "/private/var"};

// The trailing slash keeps the folders themselves out of the zone: "/private/tmp" falls through to
// `other` and is refused as an exact root, while "/private/tmp/x" counts as temporary.
const std::vector<std::string> kTempRoots = {"/private/tmp/", "/private/var/tmp/", "/private/var/folders/"};
// The system's crash folder is this platform's shared place for crash reports: a user may remove
// their own reports there, so it is judged like the log folders, not as a critical root.
const std::vector<std::string> kSystemLogRoots = {"/private/var/log/", "/private/var/crash/", "/private/var/db/diagnostics/",
    "/private/var/db/DiagnosticPipeline/", "/private/var/db/powerlog/", "/private/var/db/reportmemoryexception/"};

constexpr std::string_view kSymbolicationData = "/System/Library/Caches/com.apple.coresymbolicationd/data";
constexpr std::string_view kPowerlogDatabase
    = "/private/var/db/powerlog/Library/PerfPowerTelemetry/BackgroundProcessing/CurrentBackgroundProcessingDB.BGSQL";

// Uses stat, which follows links, so a link to a protected root yields that root's identity. A
// path that cannot be examined has no identity, and callers then rely on the text comparison
// alone.
std::optional<FileID> fileID(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileID{st.st_dev, st.st_ino};
}

// Every account's home folder, as the user database lists it.
const std::vector<std::string>& accountHomes()
{
    // getpwent walks one cursor shared by the whole process, so the walk is done once inside the
    // static initialiser. Accounts added afterwards are not seen until the next start.
    static const std::vector<std::string> homes = [] {
        std::vector<std::string> out;
        setpwent();
        while (struct passwd* entry = getpwent()) {
            if (entry->pw_dir && entry->pw_dir[0] == '/')
                out.emplace_back(entry->pw_dir);
        }
        endpwent();
        return out;
    }();
    return homes;
}

// Each role is held twice, as lower-case text and as file identity. Exact roots sit in a set for
// whole-path lookup; critical ones stay a list because each is also tried as a prefix.
struct RootSets {
    std::set<std::string> exactLower;
    std::vector<std::string> criticalLower;
    std::set<FileID> exactIDs;
    std::set<FileID> criticalIDs;
    std::vector<FileID> homeParentIDs; // "/Users" and "/home"
};

// Identities are read at first use. A root that does not exist at that moment is recognised by its
// text alone from then on.
const RootSets& rootSets()
{
    static const RootSets sets = [] {
        RootSets s;
        std::vector<std::string> exact = kExactProtectedRoots;
        exact.insert(exact.end(), kLinuxExactRoots.begin(), kLinuxExactRoots.end());
        for (const auto& home : accountHomes())
            exact.push_back(normalize(home));
        for (const auto& root : exact) {
            s.exactLower.insert(PathText::lower(root));
            // An account home such as "/var/lib/svc" must also match when a path arrives as
            // "/private/var/lib/svc".
            s.exactLower.insert(PathText::lower(privateAlias(root)));
            if (auto id = fileID(root))
                s.exactIDs.insert(*id);
        }
        std::vector<std::string> critical = kCriticalRoots;
        critical.insert(critical.end(), kLinuxCriticalRoots.begin(), kLinuxCriticalRoots.end());
        for (const auto& root : critical) {
            s.criticalLower.push_back(PathText::lower(root));
            if (auto id = fileID(root))
                s.criticalIDs.insert(*id);
        }
        for (const char* folder : {"/Users", "/home"}) {
            if (auto id = fileID(folder))
                s.homeParentIDs.push_back(*id);
        }
        return s;
    }();
    return sets;
}

std::string effectiveHome() { return AppPaths::home(); }

std::mutex g_ordinaryLock;
std::vector<std::string> g_ordinaryFolders; // aliased, each ending in "/"

// The added slash lets the folder itself match as well as its contents: with "/private/tmp/w/"
// registered, "/private/tmp/w" matches and "/private/tmp/w2" does not.
bool inOrdinaryFolder(const std::string& path)
{
    std::lock_guard lock(g_ordinaryLock);
    for (const auto& folder : g_ordinaryFolders)
        if (startsWith(path + "/", folder))
            return true;
    return false;
}

// Expects an aliased path, since the roots are listed with "/private". None of the roots contains
// another, so the first match settles the answer.
bool inTemporaryFolder(const std::string& path)
{
    for (const auto& root : kTempRoots)
        if (startsWith(path, root))
            return !inOrdinaryFolder(path);
    return false;
}

// The effective home folder as the protection tables name it, and in its aliased form.
std::string namedHome() { return normalize(effectiveHome()); }

// A path inside the effective home folder written the way the home is named (the protection
// tables are built against that name), whether it came with or without "/private"; none outside.
std::optional<std::string> inHomeAsNamed(const std::string& path)
{
    // With the home named "/tmp/demo", the path "/private/tmp/demo/a" fits the second form; its 17
    // characters are cut off and "/tmp/demo/a" comes back. The home folder itself gives none,
    // because a slash must follow it.
    const std::string home = namedHome();
    for (const std::string& form : {home, privateAlias(home)})
        if (form.size() > 1 && startsWith(path, form + "/"))
            return home + path.substr(form.size());
    return std::nullopt;
}

// The protection list on an aliased path, and on the same path as the home names it.
bool isProtected(const std::string& aliased)
{
    if (ProtectionList::hit(aliased))
        return true;
    // A home outside "/tmp", "/var" and "/etc" has the same name in both forms, and the list is
    // then not asked twice.
    const auto named = inHomeAsNamed(aliased);
    return named && *named != aliased && ProtectionList::hit(*named);
}

// The first matching zone wins, so the order is part of the rules. The path must already be
// normalised and aliased.
PathZone classifyZone(const std::string& path)
{
    if (path == kSymbolicationData || startsWith(path, std::string(kSymbolicationData) + "/"))
        return PathZone::symbolicationData;
    // Tested before the Trash, so a Trash inside a temporary home is judged by the
    // temporary-folder rules unless that folder is registered as ordinary.
    if (inTemporaryFolder(path))
        return PathZone::temp;
    for (const auto& root : kSystemLogRoots) {
        if (startsWith(path, root))
            return PathZone::systemLogs;
    }
    // Receipts qualify directly inside this folder and with these two endings. A deeper path has a
    // further slash, drops to `other` and is refused as lying below "/private/var/db".
    constexpr std::string_view receipts = "/private/var/db/receipts/";
    if (startsWith(path, receipts) && path.find('/', receipts.size()) == std::string::npos
        && (endsWith(path, ".bom") || endsWith(path, ".plist")))
        return PathZone::receipts;
    if (startsWith(path, "/usr/local/") || startsWith(path, "/opt/homebrew/"))
        return PathZone::localSoftware;
    // An entry of this user's Trash, judged as the user sees it (temporary folders carry "/private").
    const HomeLayout layout = HomeLayout::current();
    // The 8 characters dropped are "/private", because the layout knows its Trash by the unaliased
    // name.
    if (layout.isTrashEntry(path) || (startsWith(path, "/private/") && layout.isTrashEntry(std::string_view(path).substr(8))))
        return PathZone::trashChild;
    return PathZone::other;
}

bool hasControlCharacter(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up are parts of UTF-8 sequences and pass here, so names in any script
        // are accepted; the space, 0x20, passes too.
        if (c < 0x20 || c == 0x7F)
            return true;
        // U+0080..U+009F are encoded as C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

std::optional<std::string> realPath(const std::string& path)
{
    // With a null buffer realpath allocates the result, which has to be released with free. It
    // fails when any component is missing, and the callers choose their own fallback.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// lstat examines the link and not its target. A path that cannot be examined counts as no link and
// goes on to be judged by its text.
bool isSymlink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Tests the given folder too and climbs until "/" is reached. A folder that does not exist gives
// false.
bool hasSymlinkedAncestor(const std::string& directory)
{
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || directory.size() <= 1)
        return false;
    std::string current = directory;
    while (current.size() >= 2) {
        if (isSymlink(current))
            return true;
        current = parentOf(current);
    }
    return false;
}

// Covers the database with its -wal and -shm companions, ignoring case, because the three files
// make up one database.
bool isSystemServiceDatabase(const std::string& path)
{
    const std::string lower = PathText::lower(path);
    const std::string db = PathText::lower(kPowerlogDatabase);
    return lower == db || lower == db + "-wal" || lower == db + "-shm";
}

bool isTamperSensitiveTempItem(const std::string& path)
{
    if (!inTemporaryFolder(path))
        return false;
    // Each component is tried, not just the last, so a file deep inside a matching folder is
    // covered as well.
    for (const auto& component : PathText::lowerComponents(path)) {
        for (const auto& prefix : ProtectionList::tamperSensitivePrefixes()) {
            if (startsWith(component, prefix))
                return true;
        }
    }
    return false;
}

// Concerns direct children of the Downloads folder: "Downloads/a.part" qualifies and
// "Downloads/set/a.part" does not. The path is first put into the home's own spelling because the
// prefix is built from that.
bool isPartialDownload(const std::string& given)
{
    const std::string path = inHomeAsNamed(given).value_or(given);
    const std::string downloads = effectiveHome() + "/Downloads/";
    if (!startsWith(path, downloads) || path.find('/', downloads.size()) != std::string::npos)
        return false;
    return endsWith(path, ".download") || endsWith(path, ".crdownload") || endsWith(path, ".part");
}

std::optional<std::string> readLinkTarget(const std::string& path)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    // A full buffer may be a cut-off target; judging a cut-off target would judge the wrong path.
    if (n < 0 || static_cast<size_t>(n) >= sizeof buf)
        return std::nullopt;
    // readlink writes no terminating NUL, so the length has to come from its return value.
    return std::string(buf, static_cast<size_t>(n));
}

// A relative target counts from the folder where the link really lies. If "/home/u/l" leads to
// "/data/d", a link "/home/u/l/x" to "../y" means "/data/y"; collapsing ".." on the written path
// would give "/home/u/y".
std::string resolveLinkTarget(const std::string& normalized, const std::string& link)
{
    if (startsWith(link, "/"))
        return PathText::lexicallyNormal(link);
    const std::string parent = parentOf(normalized);
    const std::string base = realPath(parent).value_or(parent);
    return PathText::lexicallyNormal(base + "/" + link);
}

// Log, temporary, receipt and local-software zones lie below critical roots, "/private/var" or
// "/usr" for example, so the system-zone test would refuse everything in them. These two helpers
// name the zones where each table applies.
bool zoneIsOtherOrTrash(PathZone z) { return z == PathZone::other || z == PathZone::trashChild; }
bool zoneIsOtherOrLocal(PathZone z) { return z == PathZone::other || z == PathZone::localSoftware; }

// The effective home folder (a demo home too) or any account's home, by text or by identity.
bool isHomeFolder(const std::string& path)
{
    // Temporary, log and receipt paths skip systemZone(), so this test is what keeps a home folder
    // placed there from being deleted.
    const std::string lower = PathText::lower(path);
    const std::string home = normalize(effectiveHome());
    if (lower == PathText::lower(home) || lower == PathText::lower(privateAlias(home)))
        return true;
    for (const auto& account : accountHomes())
        if (lower == PathText::lower(normalize(account)) || lower == PathText::lower(privateAlias(normalize(account))))
            return true;
    const auto id = fileID(path);
    const auto homeID = fileID(home);
    return id && homeID && !(*id < *homeID) && !(*homeID < *id);
}

Verdict rejectUnsafe(std::string_view text) { return Verdict::rejected(PathRejectionReason::unsafe, L(text)); }
Verdict rejectInUse(std::string_view text) { return Verdict::rejected(PathRejectionReason::inUse, L(text)); }
// Kept by the protection list: not in use, but not to be removed.
Verdict rejectProtected(std::string_view text) { return Verdict::rejected(PathRejectionReason::protectedData, L(text)); }

// The in-use checks: system databases, protected temporary items, then the live-cache guard.
// The aliased form places a path in the tables; the guard's probes (open files, running owners)
// ask the system about `real`, the path as this system names it (it has no "/private").
Verdict inUseChecks(const std::string& aliased, const std::string& real, LiveCacheGuard* guardContext)
{
    // The two table lookups come first because they need no look at running processes.
    if (isSystemServiceDatabase(aliased))
        return rejectInUse("系统服务正在使用的数据库");
    if (isTamperSensitiveTempItem(aliased))
        return rejectInUse("安全软件的受保护缓存");
    LiveCacheGuard& guard = guardContext ? *guardContext : LiveCacheGuard::shared();
    if (guard.shouldRefuseLiveUserCache(real))
        return rejectInUse("正在使用或受安全策略保护");
    // Comparing with `idle` makes an `unknown` answer count as in use.
    if (isSQLiteDatabasePath(aliased) && guard.sqliteFamilyInUse(real) != LiveCacheGuard::ProbeState::idle)
        return rejectInUse("数据库正在使用");
    // An unfinished download may be deleted once no process has it open, as one left behind by an
    // aborted transfer; otherwise the refusal says the download is still going on.
    if (isPartialDownload(aliased)) {
        if (guard.pathsHaveOpenHandle({real}) == LiveCacheGuard::ProbeState::idle)
            return Verdict::allowed();
        return rejectInUse("下载尚未完成");
    }
    return Verdict::allowed();
}

} // namespace

// The root must end at a component border: "/var/log" becomes "/private/var/log", but "/variable"
// stays as it is. Applying it twice changes nothing, since no root here starts with "/private".
std::string privateAlias(std::string_view path)
{
    for (std::string_view root : {"/tmp", "/var", "/etc"}) {
        if (path == root || (startsWith(path, root) && path.size() > root.size() && path[root.size()] == '/'))
            return "/private" + std::string(path);
    }
    return std::string(path);
}

// Compares text first and file identities afterwards, so a protected folder is found even under
// another spelling or through a link.
bool systemZone(std::string_view rawPath)
{
    const std::string path(rawPath);
    const RootSets& sets = rootSets();
    const std::string lower = PathText::lower(path);
    if (sets.exactLower.count(lower))
        return true;
    // The effective home folder itself (the demo home in capture mode).
    const std::string home = normalize(effectiveHome());
    // The effective home is read on each call and is not part of the cached root sets.
    if (lower == PathText::lower(home) || lower == PathText::lower(privateAlias(home)))
        return true;
    for (const auto& root : sets.criticalLower) {
        if (lower == root || startsWith(lower, root + "/"))
            return true;
    }
    // Direct children of the two folders are home folders, whether or not an account lists them:
    // "/home/u" matches, "/home/u/x" does not.
    for (std::string_view homes : {"/users/", "/home/"}) {
        if (startsWith(lower, homes) && lower.find('/', homes.size()) == std::string::npos)
            return true;
    }
    if (auto id = fileID(path); id && sets.exactIDs.count(*id))
        return true;
    if (path == "/")
        return false;
    // Climbs from the path to its top-level folder and compares each step with the critical roots,
    // since anything below one of them is refused too. A step that does not exist has no identity
    // and is passed over.
    std::string current = path;
    bool first = true;
    while (true) {
        if (auto id = fileID(current); id && sets.criticalIDs.count(*id))
            return true;
        // Done for the path's own parent alone: a direct child of "/home" is a home folder, while
        // deeper descendants are ordinary user files.
        if (first) {
            first = false;
            if (auto parentID = fileID(parentOf(path))) {
                for (const auto& homesID : sets.homeParentIDs) {
                    if (!(homesID < *parentID) && !(*parentID < homesID))
                        return true;
                }
            }
        }
        const std::string parent = parentOf(current);
        if (parent == "/")
            break;
        current = parent;
    }
    return false;
}

// Answers the system-root question alone; links, the protection list and use by processes are left
// to validate().
bool isCriticalDeletionPath(std::string_view path)
{
    const std::string aliased = privateAlias(normalize(path));
    const PathZone zone = classifyZone(aliased);
    return zoneIsOtherOrTrash(zone) && systemZone(aliased);
}

bool isSignedAppResource(std::string_view path) { return PathText::containsIgnoringCase(path, ".app/Contents/"); }

bool isLanguageResource(std::string_view path)
{
    const std::string lower = PathText::lower(path);
    const size_t at = lower.find(".app/contents/");
    if (at == std::string::npos)
        return false;
    // The 14 is the length of ".app/contents/", so the language folder has to come after the
    // bundle's contents folder.
    return lower.find(".lproj", at + 14) != std::string::npos;
}

// Goes by the name and opens nothing. One companion suffix is taken off first, so "a.db-wal" is
// tested as "a.db".
bool isSQLiteDatabasePath(std::string_view path)
{
    std::string_view base = path;
    for (std::string_view suffix : {"-wal", "-shm", "-journal"}) {
        if (endsWith(base, suffix)) {
            base.remove_suffix(suffix.size());
            break;
        }
    }
    const std::string lower = PathText::lower(base);
    return endsWith(lower, ".db") || endsWith(lower, ".sqlite") || endsWith(lower, ".sqlite3");
}

bool exists(std::string_view path)
{
    const std::string text(path);
    // A NUL would end the C string early, and lstat would then answer for a shorter path.
    if (text.find('\0') != std::string::npos)
        return false;
    struct stat st {};
    return ::lstat(text.c_str(), &st) == 0;
}

Verdict validate(std::string_view path, LiveCacheGuard* guardContext)
{
    if (path.empty())
        return rejectUnsafe("空路径");
    if (path.front() != '/')
        return rejectUnsafe("必须是绝对路径");
    {
        // Looks at the text as given, before it is normalised. Whole components are compared, so a
        // name like "..data" passes.
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string_view::npos)
                end = path.size();
            if (path.substr(start, end - start) == "..")
                return rejectUnsafe("不允许路径遍历");
            start = end + 1;
        }
    }
    // Also keeps a NUL byte from ever reaching a system call.
    if (hasControlCharacter(path))
        return rejectUnsafe("路径包含控制字符");

    // Two forms go through the rest: `normalized` for system calls, `aliased` for the tables.
    const std::string normalized = normalize(path);
    const std::string aliased = privateAlias(normalized);

    if (isSignedAppResource(aliased))
        return Verdict::rejected(PathRejectionReason::signedAppResource, L("应用自身的文件，删除会损坏应用"));

    // A link is refused when its target would be, and passing here is not enough: the link's own
    // path still goes through all the checks below.
    if (isSymlink(normalized)) {
        const auto link = readLinkTarget(normalized);
        if (!link)
            return rejectUnsafe("无法读取符号链接");
        const std::string target = privateAlias(normalize(resolveLinkTarget(normalized, *link)));
        const PathZone zone = classifyZone(target);
        if (zoneIsOtherOrTrash(zone) && systemZone(target))
            return rejectUnsafe("符号链接指向受保护的系统路径");
        if (zoneIsOtherOrLocal(zone) && isProtected(target))
            return rejectProtected("解析后落入受保护路径");
    }

    const std::string parent = parentOf(normalized);
    if (hasSymlinkedAncestor(parent)) {
        if (auto resolvedParent = realPath(parent); resolvedParent && *resolvedParent != parent) {
            // The last name is joined back unresolved, because a deletion acts on that entry and
            // not on what it may link to.
            const std::string last = normalized.substr(normalized.rfind('/') + 1);
            const std::string resolved = privateAlias(normalize(*resolvedParent + "/" + last));
            const PathZone zone = classifyZone(resolved);
            if (zoneIsOtherOrTrash(zone) && systemZone(resolved))
                return rejectUnsafe("解析后落入系统关键路径");
            if (zoneIsOtherOrLocal(zone) && isProtected(resolved))
                return rejectProtected("解析后落入受保护路径");
        }
    }

    switch (classifyZone(aliased)) {
    case PathZone::symbolicationData:
        // Allowed at once, without the in-use checks the other zones end with.
        return Verdict::allowed();
    case PathZone::other:
        if (systemZone(aliased))
            return rejectUnsafe("系统关键路径");
        if (isProtected(aliased))
            return rejectProtected("受保护的系统或应用数据");
        break;
    case PathZone::localSoftware:
        // No system-zone test here, since "/usr/local" lies below the critical "/usr" and
        // everything in it would be refused.
        if (isProtected(aliased))
            return rejectProtected("受保护的系统或应用数据");
        break;
    case PathZone::trashChild:
        // The protection list is not asked, so data of a protected application can be removed once
        // it is in the Trash.
        if (systemZone(aliased))
            return rejectUnsafe("系统关键路径");
        break;
    case PathZone::temp:
    case PathZone::systemLogs:
    case PathZone::receipts:
        // A home folder kept in a temporary folder (a demo home, say) keeps its protection: the
        // folder itself is never deletable, nor are the protected trees inside it.
        if (isHomeFolder(aliased))
            return rejectUnsafe("系统关键路径");
        if (const auto inHome = inHomeAsNamed(normalized); inHome && ProtectionList::hit(*inHome))
            return rejectProtected("受保护的系统或应用数据");
        break;
    }
    return inUseChecks(aliased, normalized, guardContext);
}

// The folder is stored aliased and with a closing slash, the form inOrdinaryFolder() compares
// with.
ScopedOrdinaryFolder::ScopedOrdinaryFolder(std::string_view folder) : m_folder(privateAlias(normalize(folder)) + "/")
{
    std::lock_guard lock(g_ordinaryLock);
    g_ordinaryFolders.push_back(m_folder);
}

ScopedOrdinaryFolder::~ScopedOrdinaryFolder()
{
    std::lock_guard lock(g_ordinaryLock);
    // Takes out one equal entry, so two objects on the same folder can overlap and the folder
    // stays ordinary until the last is gone.
    const auto it = std::find(g_ordinaryFolders.begin(), g_ordinaryFolders.end(), m_folder);
    if (it != g_ordinaryFolders.end())
        g_ordinaryFolders.erase(it);
}

} // namespace zelvo::PathPolicy
