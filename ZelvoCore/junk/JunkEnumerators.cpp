#include "junk/JunkEnumerators.h"

#include "base/FolderListing.h"
#include "platform/HomeLayout.h"
#include "platform/MountProbe.h"
#include "platform/SysFiles.h"
#include "store/AppPaths.h"
#include "text/PathText.h"
#include "text/PreferredLanguages.h"
#include "text/Unicode.h"

#include <algorithm>
#include <memory>

#include <dirent.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::JunkEnumerators {

namespace {

// Sorted by composed code points; UTF-8 byte order is code-point order.
void sortNames(std::vector<std::string>& names)
{
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) {
        std::string key = unicode::isAscii(name) ? name : unicode::nfc(name);
        keyed.emplace_back(std::move(key), std::move(name));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    names.clear();
    for (auto& [key, name] : keyed)
        names.push_back(std::move(name));
}

std::vector<std::string> joined(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& name : names)
        out.push_back(folder + "/" + name);
    return out;
}

void append(std::vector<std::string>& out, std::vector<std::string> more)
{
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The named sub-folders of a folder that exist as folders, in list order.
template <size_t N>
void appendFolders(std::vector<std::string>& out, const std::string& folder, const char* const (&names)[N])
{
    if (!isFolder(folder))
        return;
    for (const char* name : names)
        if (std::string path = folder + "/" + name; isFolder(path))
            out.push_back(std::move(path));
}

bool statOk(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool lstatOk(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

// A real folder, not a link to one.
bool isRealFolder(const std::string& path)
{
    struct stat st;
    return lstatOk(path, st) && S_ISDIR(st.st_mode);
}

// The listing without this program's own folders.
std::vector<std::string> listWithoutOwn(const std::string& folder, const HomeLayout& layout)
{
    std::vector<std::string> out = listDirectory(folder);
    std::erase_if(out, [&](const std::string& path) { return isOwnPlace(path, layout); });
    return out;
}

// The revision folders of an installed Snap's home ("~/snap/<name>/<revision>" and "common"),
// without the "current" link, which names one of them again.
std::vector<std::string> snapRevisions(const std::string& snap)
{
    std::vector<std::string> out;
    for (std::string& revision : listDirectory(snap))
        if (!revision.ends_with("/current") && isRealFolder(revision))
            out.push_back(std::move(revision));
    return out;
}

// Cache folders a Chromium or Electron user-data folder keeps, and those of each of its profiles.
constexpr const char* kUserDataCaches[] = {"Cache", "Code Cache", "GPUCache", "DawnCache", "DawnGraphiteCache",
    "DawnWebGPUCache", "GraphiteDawnCache", "GrShaderCache", "ShaderCache", "CachedData", "CachedExtensionVSIXs",
    "CachedProfilesData", "Service Worker/CacheStorage", "Service Worker/ScriptCache", "Crashpad/completed",
    "Crashpad/pending", "Crash Reports/completed", "Crash Reports/pending", "component_crx_cache",
    "extensions_crx_cache", "logs"};
constexpr const char* kProfileCaches[] = {"Cache", "Code Cache", "GPUCache", "DawnCache", "DawnGraphiteCache",
    "DawnWebGPUCache", "Service Worker/CacheStorage", "Service Worker/ScriptCache"};
// Folders only a Chromium-family user-data folder holds; "Cache" alone says nothing.
constexpr const char* kChromiumMarkers[] = {"Code Cache", "GPUCache", "DawnCache", "DawnGraphiteCache", "DawnWebGPUCache",
    "GraphiteDawnCache", "GrShaderCache", "ShaderCache", "CachedData", "Crashpad"};

bool isChromiumUserData(const std::string& folder)
{
    struct stat st;
    if (lstatOk(folder + "/Local State", st) && S_ISREG(st.st_mode))
        return true;
    for (const char* marker : kChromiumMarkers)
        if (isRealFolder(folder + "/" + marker))
            return true;
    return false;
}

bool isProfileName(std::string_view name)
{
    return name == "Default" || name.starts_with("Profile ") || name == "Guest Profile" || name == "System Profile";
}

void appendChromiumCaches(std::vector<std::string>& out, const std::string& userData)
{
    appendFolders(out, userData, kUserDataCaches);
    for (const std::string& entry : listDirectory(userData)) {
        const std::string name = entry.substr(entry.rfind('/') + 1);
        if (isProfileName(name) && isRealFolder(entry))
            appendFolders(out, entry, kProfileCaches);
    }
    // Electron keeps each session partition like a profile.
    for (const std::string& partition : listDirectory(userData + "/Partitions"))
        if (isRealFolder(partition))
            appendFolders(out, partition, kProfileCaches);
}

// The user-data folders among a settings folder's entries and, for a vendor folder, its entries
// ("BraveSoftware/Brave-Browser").
void appendChromiumApps(std::vector<std::string>& out, const std::string& settings, const HomeLayout& layout)
{
    for (const std::string& app : listWithoutOwn(settings, layout)) {
        if (!isRealFolder(app))
            continue;
        if (isChromiumUserData(app)) {
            appendChromiumCaches(out, app);
            continue;
        }
        for (const std::string& inner : listDirectory(app))
            if (isRealFolder(inner) && isChromiumUserData(inner))
                appendChromiumCaches(out, inner);
    }
}

// A Trash folder at a file system's top that belongs to this user, as the Trash specification asks.
bool isOwnVolumeTrash(const std::string& folder, unsigned uid)
{
    struct stat st;
    if (!lstatOk(folder, st) || !S_ISDIR(st.st_mode) || st.st_uid != uid)
        return false;
    const std::string parent = folder.substr(0, folder.rfind('/'));
    if (parent.ends_with("/.Trash") || parent == "/.Trash") {
        struct stat shared;
        return lstatOk(parent, shared) && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX);
    }
    return true;
}

// One Trash folder of this user, as found: its identity and its entries (files/ entries, and
// info/ entries whose item is gone).
struct TrashFolder {
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> entries;
};

std::optional<TrashFolder> readTrashFolder(const std::string& folder)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    TrashFolder trash{folder, st.st_dev, st.st_ino, {}};
    const std::string files = folder + "/files";
    append(trash.entries, listDirectory(files, true));
    // An info file whose item is gone describes nothing: it is junk of its own. Only in the Trash's
    // own info folder: one that is a link leads somewhere else, where no file is the Trash's.
    if (!isRealFolder(folder + "/info"))
        return trash;
    for (std::string& info : listDirectory(folder + "/info", true)) {
        const std::string name = info.substr(info.rfind('/') + 1);
        if (!name.ends_with(".trashinfo") || name.size() == std::string_view(".trashinfo").size())
            continue;
        if (!lstatOk(files + "/" + name.substr(0, name.size() - 10), st))
            trash.entries.push_back(std::move(info));
    }
    return trash;
}

// The logs an application keeps in its state folder: a "log" or "logs" file or folder, and its
// "*.log" files with their rotated copies.
void appendStateLogs(std::vector<std::string>& out, const std::string& app)
{
    for (std::string& entry : listDirectory(app)) {
        struct stat st;
        const std::string name = entry.substr(entry.rfind('/') + 1);
        if (!lstatOk(entry, st))
            continue;
        if ((name == "log" || name == "logs") && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
            out.push_back(std::move(entry));
        else if ((name.ends_with(".log") || name.find(".log.") != std::string::npos) && S_ISREG(st.st_mode))
            out.push_back(std::move(entry));
    }
}

// The crash-report folders of a Mozilla application's profile root ("~/.mozilla/firefox").
void appendMozillaCrashReports(std::vector<std::string>& out, const std::string& profiles)
{
    for (const char* sub : {"Crash Reports/pending", "Crash Reports/submitted"})
        if (const std::string path = profiles + "/" + sub; isRealFolder(path))
            out.push_back(path);
    for (const std::string& profile : listDirectory(profiles))
        if (const std::string dumps = profile + "/minidumps"; isRealFolder(dumps))
            out.push_back(dumps);
}

// A real folder reached from `base` through real folders only: a link on the way could lead
// anywhere, such as a Wine prefix's "Documents" to the user's own.
bool isRealFolderBelow(const std::string& base, std::string_view relative)
{
    std::string path = base;
    for (const std::string& part : PathText::split(relative, '/')) {
        if (part.empty())
            continue;
        path += "/" + part;
        if (!isRealFolder(path))
            return false;
    }
    return true;
}

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The graphics driver's caches in its folder of the home (~/.nv/ComputeCache, GLCache), beside
// its settings.
void appendGraphicsDriverCaches(std::vector<std::string>& out, const HomeLayout& layout)
{
    for (std::string& entry : listDirectory(layout.home + "/.nv"))
        if (nameOf(entry).ends_with("Cache") && isRealFolder(entry))
            out.push_back(std::move(entry));
}

// Steam's installations: a folder with its library ("steamapps") beside its client's caches.
// Where the native, Debian, Flatpak and Snap packages keep it; a link to one of them (~/.steam/steam)
// names the same folder again.
std::vector<std::string> steamRoots(const HomeLayout& layout)
{
    const std::string candidates[] = {layout.dataHome + "/Steam", layout.home + "/.steam/debian-installation",
        layout.flatpakAppData() + "/com.valvesoftware.Steam/.local/share/Steam",
        layout.flatpakAppData() + "/com.valvesoftware.Steam/data/Steam",
        layout.snapUserData() + "/steam/common/.local/share/Steam"};
    std::vector<std::string> out;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const std::string& root : candidates) {
        struct stat st;
        if (isRealFolder(root) && isRealFolder(root + "/steamapps") && ::stat(root.c_str(), &st) == 0
            && seen.insert({st.st_dev, st.st_ino}).second)
            out.push_back(root);
    }
    return out;
}

// The client's caches, its embedded browser's cache, its logs and the shaders it compiled for
// each game; the games, their saves and the client's settings stay.
void appendSteamCaches(std::vector<std::string>& out, const std::vector<std::string>& roots)
{
    for (const std::string& root : roots)
        for (const char* sub : {"appcache", "config/htmlcache", "logs", "steamapps/shadercache"})
            if (isRealFolderBelow(root, sub))
                out.push_back(root + "/" + sub);
}

// A Wine prefix: its registry beside its C: drive.
bool isWinePrefix(const std::string& folder)
{
    struct stat st;
    return isRealFolder(folder + "/drive_c") && lstatOk(folder + "/system.reg", st) && S_ISREG(st.st_mode);
}

// The prefixes below a folder, down to `depth` levels; a prefix is not looked into for others.
void findWinePrefixes(std::vector<std::string>& out, const std::string& folder, int depth)
{
    for (std::string& entry : listDirectory(folder)) {
        if (!isRealFolder(entry))
            continue;
        if (isWinePrefix(entry))
            out.push_back(std::move(entry));
        else if (depth > 1)
            findWinePrefixes(out, entry, depth - 1);
    }
}

// Where Wine and the launchers built on it keep prefixes: ~/.wine (and ~/.wine-<name>), winetricks'
// folder, ~/Games (Lutris's and Heroic's default), PlayOnLinux's folder and each Steam game's
// Proton prefix.
std::vector<std::string> winePrefixes(const HomeLayout& layout, const std::vector<std::string>& steam)
{
    std::vector<std::string> out;
    for (std::string& entry : listDirectory(layout.home, true))
        if (const std::string name = nameOf(entry); (name == ".wine" || name.starts_with(".wine-")) && isWinePrefix(entry))
            out.push_back(std::move(entry));
    findWinePrefixes(out, layout.dataHome + "/wineprefixes", 1);
    findWinePrefixes(out, layout.home + "/.PlayOnLinux/wineprefix", 1);
    findWinePrefixes(out, layout.home + "/Games", 4);
    for (const std::string& root : steam)
        for (const std::string& game : listDirectory(root + "/steamapps/compatdata"))
            if (isRealFolder(game) && isWinePrefix(game + "/pfx"))
                out.push_back(game + "/pfx");
    return out;
}

// What Windows itself treats as temporary or cached in a prefix: the system's and each user's
// temporary folder, the web cache and the graphics shader caches.
void appendWineCaches(std::vector<std::string>& out, const std::vector<std::string>& prefixes)
{
    static const char* const userCaches[] = {"AppData/Local/Temp", "Temp", "AppData/Local/Microsoft/Windows/INetCache",
        "AppData/Local/Microsoft/Windows/Temporary Internet Files", "AppData/Local/D3DSCache", "AppData/Local/NVIDIA/DXCache",
        "AppData/Local/NVIDIA/GLCache", "AppData/Local/AMD/DxCache", "AppData/Local/CrashDumps"};
    for (const std::string& prefix : prefixes) {
        if (isRealFolderBelow(prefix, "drive_c/windows/temp"))
            out.push_back(prefix + "/drive_c/windows/temp");
        for (const std::string& user : listDirectory(prefix + "/drive_c/users")) {
            if (!isRealFolder(user))
                continue;
            for (const char* sub : userCaches)
                if (isRealFolderBelow(user, sub))
                    out.push_back(user + "/" + sub);
        }
    }
}

// Folder names that say what a folder holds: a cache ("cache", "images-cache", "media_cache",
// "Code Cache") or temporary files ("temp", "tmp").
bool isTemporaryName(std::string_view lower) { return lower == "temp" || lower == "tmp"; }

bool isCacheName(std::string_view lower)
{
    if (lower == "cache" || lower == "caches")
        return true;
    for (std::string_view suffix : {"-cache", "_cache", " cache"})
        if (lower.size() > suffix.size() && lower.ends_with(suffix))
            return true;
    return false;
}

// A sandboxed app's own data and settings folders (a Flatpak app's "data" and "config", a Snap's
// ".local/share" and ".config"): the cache folders they hold, and what their temporary folders
// hold, down to a few levels (a Qt app's "<app>/tdata/user_data/cache").
void appendNamedCaches(std::vector<std::string>& out, const std::string& folder, int depth)
{
    for (std::string& entry : listDirectory(folder)) {
        if (!isRealFolder(entry))
            continue;
        const std::string lower = PathText::lower(nameOf(entry));
        if (isTemporaryName(lower))
            append(out, listDirectory(entry, true));
        else if (isCacheName(lower))
            out.push_back(std::move(entry));
        else if (depth > 1)
            appendNamedCaches(out, entry, depth - 1);
    }
}

void appendSandboxedAppCaches(std::vector<std::string>& out, const HomeLayout& layout)
{
    constexpr int kDepth = 4;
    for (const std::string& app : listDirectory(layout.flatpakAppData()))
        for (const char* folder : {"/data", "/config"})
            appendNamedCaches(out, app + folder, kDepth);
    for (const std::string& snap : listDirectory(layout.snapUserData()))
        for (const std::string& revision : snapRevisions(snap))
            for (const char* folder : {"/.local/share", "/.config"})
                appendNamedCaches(out, revision + folder, kDepth);
}

// The logs folder an application keeps in its data folder, directly or below its maker's folder
// (~/.local/share/zed/logs, ~/.local/share/JetBrains/Toolbox/logs).
void appendDataLogs(std::vector<std::string>& out, const HomeLayout& layout)
{
    for (const std::string& app : listWithoutOwn(layout.dataHome, layout)) {
        if (!isRealFolder(app))
            continue;
        if (const std::string logs = app + "/logs"; isRealFolder(logs)) {
            out.push_back(logs);
            continue;
        }
        for (const std::string& inner : listDirectory(app))
            if (const std::string logs = inner + "/logs"; isRealFolder(inner) && isRealFolder(logs))
                out.push_back(logs);
    }
}

} // namespace

std::vector<std::string> listDirectory(const std::string& folder, bool includeHidden)
{
    std::vector<std::string> names = FolderListing::names(folder);
    if (!includeHidden)
        std::erase_if(names, [](const std::string& name) { return name.starts_with('.'); });
    sortNames(names);
    return joined(folder, names);
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::set<std::string> userLanguageCodes()
{
    std::set<std::string> codes{"base", "en"};
    for (const std::string& language : platform::PreferredLanguages::current()->languages()) {
        const std::string code = unicode::lower(language);
        codes.insert(code);
        std::vector<std::string> parts;
        size_t start = 0;
        while (start <= code.size()) {
            const size_t dash = code.find('-', start);
            const size_t end = dash == std::string::npos ? code.size() : dash;
            if (end > start)
                parts.push_back(code.substr(start, end - start));
            if (dash == std::string::npos)
                break;
            start = dash + 1;
        }
        if (!parts.empty())
            codes.insert(parts[0]);
        if (parts.size() >= 2)
            codes.insert(parts[0] + "-" + parts[1]);
    }
    return codes;
}

std::vector<std::string> expandGlob(const std::string& pattern)
{
    if (pattern.find_first_of("*?[") == std::string::npos) {
        struct stat st;
        if (::lstat(pattern.c_str(), &st) == 0)
            return {pattern};
        return {};
    }
    glob_t matches{};
    std::vector<std::string> out;
    if (::glob(pattern.c_str(), 0, nullptr, &matches) == 0)
        for (size_t i = 0; i < matches.gl_pathc; ++i)
            out.emplace_back(matches.gl_pathv[i]);
    ::globfree(&matches);
    return out;
}

std::string globLiteral(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::vector<std::string> enumerateAppCaches(const HomeLayout& layout)
{
    std::vector<std::string> out = listWithoutOwn(layout.cacheHome, layout);
    for (const std::string& app : listDirectory(layout.flatpakAppData()))
        append(out, listDirectory(app + "/cache"));
    for (const std::string& snap : listDirectory(layout.snapUserData()))
        for (const std::string& revision : snapRevisions(snap))
            append(out, listDirectory(revision + "/.cache"));
    appendSandboxedAppCaches(out, layout);
    appendGraphicsDriverCaches(out, layout);
    const auto steam = steamRoots(layout);
    appendSteamCaches(out, steam);
    appendWineCaches(out, winePrefixes(layout, steam));
    return out;
}

std::vector<std::string> enumerateLogs(const HomeLayout& layout)
{
    std::vector<std::string> out;
    const std::string sessionErrors = layout.sessionErrors();
    for (std::string& entry : listDirectory(layout.home, true)) {
        struct stat st;
        if (entry.starts_with(sessionErrors) && lstatOk(entry, st) && S_ISREG(st.st_mode))
            out.push_back(std::move(entry));
    }
    append(out, listDirectory(layout.sessionLogs()));
    // The display manager's log of each session (SDDM keeps it in the user's data folder).
    for (std::string& entry : listDirectory(layout.dataHome + "/sddm")) {
        struct stat st;
        if (nameOf(entry).find(".log") != std::string::npos && lstatOk(entry, st) && S_ISREG(st.st_mode))
            out.push_back(std::move(entry));
    }
    appendDataLogs(out, layout);
    for (const std::string& app : listWithoutOwn(layout.stateHome, layout)) {
        if (isRealFolder(app)) {
            appendStateLogs(out, app);
            continue;
        }
        struct stat st;
        if (app.ends_with(".log") && lstatOk(app, st) && S_ISREG(st.st_mode))
            out.push_back(app);
    }
    for (std::string& entry : listDirectory(layout.systemLogs(), true))
        if (statOk(entry)) // a dangling link is left out
            out.push_back(std::move(entry));
    // The system's crash folder is shared: only this user's own reports are theirs to remove.
    for (std::string& entry : listDirectory(layout.systemCrashReports(), true)) {
        struct stat st;
        if (lstatOk(entry, st) && st.st_uid == ::getuid())
            out.push_back(std::move(entry));
    }
    appendMozillaCrashReports(out, layout.mozillaHome() + "/firefox");
    appendMozillaCrashReports(out, layout.thunderbirdHome());
    for (const std::string& app : listDirectory(layout.flatpakAppData())) {
        appendMozillaCrashReports(out, app + "/.mozilla/firefox");
        appendMozillaCrashReports(out, app + "/.thunderbird");
    }
    for (const std::string& snap : listDirectory(layout.snapUserData()))
        for (const std::string& revision : snapRevisions(snap)) {
            appendMozillaCrashReports(out, revision + "/.mozilla/firefox");
            appendMozillaCrashReports(out, revision + "/.thunderbird");
        }
    return out;
}

std::vector<std::string> enumerateLanguageResources(const HomeLayout&)
{
    return {};
}

TrashFound findTrash(const HomeLayout& layout, const VolumeSearch& search)
{
    TrashFound found;
    std::set<std::pair<dev_t, ino_t>> seen;
    const auto add = [&](const TrashFolder& trash) {
        if (seen.insert({trash.device, trash.inode}).second) {
            found.folders.push_back(trash.folder);
            append(found.entries, trash.entries);
        }
    };
    if (auto home = readTrashFolder(layout.trash()))
        add(*home);

    // Every other file system is looked at on a worker of its own: one that stopped answering
    // keeps its worker, never the scan.
    const auto kernelTypes = platform::sysfiles::read(layout.fileSystemTypes()).value_or("");
    std::vector<platform::MountEntry> volumes;
    for (platform::MountEntry& mount : MountProbe::read(layout.mountTable()))
        if (MountProbe::reachable(mount, search.reach, kernelTypes))
            volumes.push_back(std::move(mount));
    const unsigned uid = ::getuid();
    const std::function<std::vector<TrashFolder>(const platform::MountEntry&)> look = [uid](const platform::MountEntry& mount) {
        std::vector<TrashFolder> out;
        for (const std::string& folder : HomeLayout::volumeTrashFolders(mount.mountPoint, uid))
            if (isOwnVolumeTrash(folder, uid))
                if (auto trash = readTrashFolder(folder))
                    out.push_back(std::move(*trash));
        return out;
    };
    const auto answers = MountProbe::runAll(volumes, look, search.probe);
    for (size_t i = 0; i < volumes.size(); ++i) {
        if (!answers[i]) {
            found.silentVolumes.push_back(volumes[i].mountPoint);
            continue;
        }
        for (const TrashFolder& trash : *answers[i])
            add(trash);
    }
    return found;
}

std::vector<std::string> trashFolders(const HomeLayout& layout) { return findTrash(layout).folders; }

std::vector<std::string> enumerateTrash(const HomeLayout& layout) { return findTrash(layout).entries; }

std::optional<std::string> trashInfoOf(std::string_view entry, const HomeLayout& layout)
{
    const size_t slash = entry.rfind('/');
    if (slash == std::string_view::npos || slash == 0)
        return std::nullopt;
    const std::string_view folder = entry.substr(0, slash);
    const std::string_view name = entry.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || !folder.ends_with("/files"))
        return std::nullopt;
    const std::string trash(folder.substr(0, folder.size() - 6));
    if (!layout.inTrash(entry))
        return std::nullopt;
    return trash + "/info/" + std::string(name) + ".trashinfo";
}

bool isOwnPlace(std::string_view path, const HomeLayout& layout)
{
    for (const std::string& own : AppPaths::ownFolders(layout))
        if (!own.empty() && path.starts_with(own) && (path.size() == own.size() || path[own.size()] == '/'))
            return true;
    return false;
}

std::vector<std::string> enumerateXdgCache(const HomeLayout& layout)
{
    // Go's extracted module sources are read-only by its design and are removed with its own
    // command; its download cache is not.
    const std::string fixed[] = {layout.home + "/.npm/_cacache", layout.dataHome + "/pnpm/store",
        layout.home + "/.gradle/caches", layout.home + "/.cargo/registry", layout.cacheHome + "/go-build",
        layout.home + "/.rustup/downloads", layout.cacheHome + "/pip", layout.home + "/.gradle/wrapper/dists",
        layout.home + "/.cargo/git/db", layout.home + "/.cargo/git/checkouts", layout.home + "/go/pkg/mod/cache/download"};
    std::vector<std::string> candidates(std::begin(fixed), std::end(fixed));
    append(candidates, listWithoutOwn(layout.cacheHome, layout));
    std::vector<std::string> out;
    for (std::string& path : candidates)
        if (isFolder(path))
            out.push_back(std::move(path));
    return out;
}

std::vector<std::string> enumerateAICaches(const HomeLayout& layout)
{
    static const char* const apps[] = {"Claude", "Cursor", "Code", "Continue"};
    static const char* const subfolders[] = {"Cache", "Code Cache", "GPUCache", "CachedData", "CachedExtensionVSIXs"};
    const std::string fixed[] = {layout.cacheHome + "/huggingface", layout.cacheHome + "/lm-studio",
        layout.home + "/.codex/packages", layout.home + "/.codex/cache"};
    std::vector<std::string> out;
    for (const std::string& path : fixed)
        if (isFolder(path))
            out.push_back(path);
    for (const char* app : apps)
        appendFolders(out, layout.configHome + "/" + app, subfolders);
    return out;
}

std::vector<std::string> enumerateAppSupportCaches(const HomeLayout& layout)
{
    std::vector<std::string> out;
    appendChromiumApps(out, layout.configHome, layout);
    for (const std::string& app : listDirectory(layout.flatpakAppData()))
        appendChromiumApps(out, app + "/config", layout);
    for (const std::string& snap : listDirectory(layout.snapUserData()))
        for (const std::string& revision : snapRevisions(snap)) {
            appendChromiumApps(out, revision + "/.config", layout);
            // Some Snaps keep the user-data folder straight in their shared folder.
            if (revision.ends_with("/common"))
                appendChromiumApps(out, revision, layout);
        }
    return out;
}

std::vector<std::string> enumerateBuildOutputs(const HomeLayout& layout)
{
    static const char* const roots[] = {"GitHub", "Developer", "Projects", "code", "Code", "Documents/GitHub",
        "Documents/code", "projects", "src", "git", "repos", "workspace"};
    static const char* const names[] = {"build", ".next", "dist", "target", ".build"};
    std::vector<std::string> out;
    for (const char* root : roots) {
        const std::string dir = layout.home + "/" + root;
        if (!isFolder(dir))
            continue;
        for (const std::string& project : listDirectory(dir)) {
            if (!isFolder(project))
                continue;
            for (const char* name : names) {
                if (out.size() >= kBuildOutputLimit)
                    return out;
                if (const std::string path = project + "/" + name; isFolder(path))
                    out.push_back(path);
            }
        }
    }
    return out;
}

} // namespace zelvo::JunkEnumerators
