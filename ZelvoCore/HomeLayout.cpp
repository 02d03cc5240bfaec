/*
 * Works out where a user's and the system's folders are, as plain path strings, without touching
 * the disk. A layout is resolved once from a home folder and an environment lookup into a few base
 * fields, and the path methods then join fixed suffixes to those fields. System paths also carry
 * systemRoot, which lets a demo home hold its own copy of the system tree. List methods return
 * folders in order, and most of them drop repeats.
 */
#include "HomeLayout.h"

#include "AppPaths.h"
#include "platform/Folders.h"

#include <algorithm>
#include <cstdlib>

namespace zelvo {

namespace {

// "/home/ada/" and "/home/ada" name one folder; scans join and compare these as text.
std::string trimmed(std::string path)
{
    // The size test keeps the root itself: "/" stays "/", and "///" is cut down to "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An unset, empty or relative variable gives the fallback, since a relative path would depend on
// the working directory.
std::string absoluteOr(const HomeLayout::Environment& env, std::string_view name, std::string fallback)
{
    if (auto value = env(name); value && !value->empty() && value->front() == '/')
        return trimmed(*value);
    return fallback;
}

// A colon-separated list of absolute folders; relative entries are dropped, duplicates kept once.
std::vector<std::string> folderList(const HomeLayout::Environment& env, std::string_view name,
    std::vector<std::string> fallback)
{
    auto value = env(name);
    if (!value || value->empty())
        return fallback;
    std::vector<std::string> out;
    size_t start = 0;
    // The "<=" allows one last pass at the end of the text. For "/a:" the second pass starts at 2,
    // finds an empty entry, drops it and moves start to 3, which ends the loop.
    while (start <= value->size()) {
        size_t colon = value->find(':', start);
        if (colon == std::string::npos)
            colon = value->size();
        std::string entry = value->substr(start, colon - start);
        if (!entry.empty() && entry.front() == '/') {
            // Trimming comes before the duplicate test, so "/usr/share/:/usr/share" gives one
            // entry.
            entry = trimmed(std::move(entry));
            if (std::find(out.begin(), out.end(), entry) == out.end())
                out.push_back(std::move(entry));
        }
        start = colon + 1;
    }
    // A list with nothing usable in it, such as "share:lib", counts as unset.
    return out.empty() ? fallback : out;
}

// A repeated folder keeps its first position, so callers add folders in order of preference.
void addOnce(std::vector<std::string>& list, std::string folder)
{
    if (std::find(list.begin(), list.end(), folder) == list.end())
        list.push_back(std::move(folder));
}

} // namespace

// Paths built on dataHome or configHome follow the XDG variables, while those built on home do
// not. With XDG_DATA_HOME set to /data, the trash is /data/Trash but userApplications stays under
// home.
std::string HomeLayout::trash() const { return dataHome + "/Trash"; }
std::string HomeLayout::userApplications() const { return home + "/Applications"; }
std::string HomeLayout::desktopEntries() const { return dataHome + "/applications"; }
std::string HomeLayout::autostart() const { return configHome + "/autostart"; }
std::string HomeLayout::userUnits() const { return configHome + "/systemd/user"; }
std::string HomeLayout::icons() const { return dataHome + "/icons"; }
std::string HomeLayout::flatpakUser() const { return dataHome + "/flatpak"; }
std::string HomeLayout::flatpakAppData() const { return home + "/.var/app"; }
std::string HomeLayout::snapUserData() const { return home + "/snap"; }
std::string HomeLayout::sessionLogs() const { return dataHome + "/xorg"; }
std::string HomeLayout::sessionErrors() const { return home + "/.xsession-errors"; }
std::string HomeLayout::mozillaHome() const { return home + "/.mozilla"; }
std::string HomeLayout::thunderbirdHome() const { return home + "/.thunderbird"; }
std::string HomeLayout::flatpakCache(std::string_view appId) const { return flatpakAppData() + "/" + std::string(appId) + "/cache"; }
std::string HomeLayout::flatpakConfig(std::string_view appId) const { return flatpakAppData() + "/" + std::string(appId) + "/config"; }
std::string HomeLayout::flatpakUserEntries() const { return flatpakUser() + "/exports/share/applications"; }
std::string HomeLayout::gnomeShellAppState() const { return dataHome + "/gnome-shell/application_state"; }

// Every fixed system path from here on starts with systemRoot. In a demo home of /tmp/demo,
// systemLogs gives /tmp/demo/.system/var/log, so the machine's own logs are not read.
std::string HomeLayout::flatpakSystem() const { return systemRoot + "/var/lib/flatpak"; }
std::string HomeLayout::snapInstallations() const { return systemRoot + "/snap"; }
std::string HomeLayout::systemLogs() const { return systemRoot + "/var/log"; }
std::string HomeLayout::systemCrashReports() const { return systemRoot + "/var/crash"; }
std::string HomeLayout::mountTable() const { return systemRoot + "/proc/self/mountinfo"; }
std::string HomeLayout::fileSystemTypes() const { return systemRoot + "/proc/filesystems"; }
std::string HomeLayout::flatpakSystemEntries() const { return flatpakSystem() + "/exports/share/applications"; }
std::string HomeLayout::snapDesktopEntries() const { return systemRoot + "/var/lib/snapd/desktop/applications"; }
std::string HomeLayout::snapPackages() const { return systemRoot + "/var/lib/snapd/snaps"; }
std::string HomeLayout::dpkgInfo() const { return systemRoot + "/var/lib/dpkg/info"; }
std::string HomeLayout::dpkgStatus() const { return systemRoot + "/var/lib/dpkg/status"; }
std::string HomeLayout::systemOpt() const { return systemRoot + "/opt"; }

// The user's own entries come first, then dataDirs in their given order. The Flatpak and Snap
// folders go last and are skipped if dataDirs already named them.
std::vector<std::string> HomeLayout::applicationFolders() const
{
    std::vector<std::string> out{desktopEntries()};
    for (const std::string& dir : dataDirs)
        addOnce(out, dir + "/applications");
    // Flatpak and Snap put their exports on XDG_DATA_DIRS through a login script; a session started
    // without it still has the apps.
    addOnce(out, flatpakUserEntries());
    addOnce(out, flatpakSystemEntries());
    addOnce(out, snapDesktopEntries());
    return out;
}

std::vector<std::string> HomeLayout::autostartFolders() const
{
    std::vector<std::string> out{autostart()};
    for (const std::string& dir : configDirs)
        addOnce(out, dir + "/autostart");
    return out;
}

std::vector<std::string> HomeLayout::userUnitFolders() const
{
    return {userUnits(), dataHome + "/systemd/user"};
}

std::vector<std::string> HomeLayout::systemUserUnitFolders() const
{
    std::vector<std::string> out;
    for (const char* dir : {"/etc/systemd/user", "/usr/local/lib/systemd/user", "/usr/lib/systemd/user"})
        addOnce(out, systemRoot + dir);
    return out;
}

// All icons folders come before the pixmaps folders, which is why dataDirs is walked twice.
std::vector<std::string> HomeLayout::iconFolders() const
{
    std::vector<std::string> out{icons(), home + "/.icons"};
    for (const std::string& dir : dataDirs)
        addOnce(out, dir + "/icons");
    addOnce(out, flatpakUser() + "/exports/share/icons");
    addOnce(out, flatpakSystem() + "/exports/share/icons");
    for (const std::string& dir : dataDirs)
        addOnce(out, dir + "/pixmaps");
    return out;
}

// Gives both per-user trash places for a mount: "/media/usb/" with uid 1000 gives
// "/media/usb/.Trash/1000" and "/media/usb/.Trash-1000". Neither is checked for existence.
std::vector<std::string> HomeLayout::volumeTrashFolders(std::string_view mountPoint, unsigned uid)
{
    // The root file system's top is "/", whose trash folders are "/.Trash/<uid>" and "/.Trash-<uid>".
    const std::string top = trimmed(std::string(mountPoint)) == "/" ? std::string() : trimmed(std::string(mountPoint));
    const std::string id = std::to_string(uid);
    return {top + "/.Trash/" + id, top + "/.Trash-" + id};
}

// Joins every base field into one string that identifies the layout. A path cannot contain a NUL
// byte, so ending each field with one keeps "/a" + "/bc" apart from "/ab" + "/c". A new base field
// must be added here too, or layouts that differ only in it would share a key.
std::string HomeLayout::key() const
{
    std::string out;
    for (const std::string* field : {&home, &cacheHome, &configHome, &dataHome, &stateHome, &binHome, &runtimeDir, &systemRoot}) {
        out += *field;
        out += '\0';
    }
    for (const auto* list : {&dataDirs, &configDirs}) {
        for (const std::string& dir : *list) {
            out += dir;
            out += ':';
        }
        // Closes the list, so a folder moving from dataDirs to configDirs changes the key.
        out += '\0';
    }
    return out;
}

std::vector<std::string> HomeLayout::userIconFolders() const { return {icons(), home + "/.icons"}; }

std::vector<std::string> HomeLayout::userProgramFolders() const { return {binHome, home + "/bin"}; }

std::vector<std::string> HomeLayout::userAppFolders() const
{
    return {userApplications(), home + "/.local/opt", home + "/opt"};
}

// The user's program folders come before the system ones; only the fixed system folders get the
// systemRoot prefix.
std::vector<std::string> HomeLayout::programFolders() const
{
    std::vector<std::string> out = userProgramFolders();
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin", "/usr/local/games", "/usr/games", "/snap/bin"})
        addOnce(out, systemRoot + dir);
    return out;
}

std::vector<std::string> HomeLayout::systemUnitFolders() const
{
    std::vector<std::string> out;
    for (const char* dir : {"/etc/systemd/system", "/usr/local/lib/systemd/system", "/usr/lib/systemd/system",
             "/lib/systemd/system"})
        addOnce(out, systemRoot + dir);
    return out;
}

// Home is trimmed first because the defaults below are built from it. binHome is always derived
// from home, with no variable consulted, and systemRoot is left at its default.
HomeLayout HomeLayout::resolve(std::string home, const Environment& env)
{
    HomeLayout layout;
    layout.home = trimmed(std::move(home));
    const std::string& h = layout.home;
    layout.cacheHome = absoluteOr(env, "XDG_CACHE_HOME", h + "/.cache");
    layout.configHome = absoluteOr(env, "XDG_CONFIG_HOME", h + "/.config");
    layout.dataHome = absoluteOr(env, "XDG_DATA_HOME", h + "/.local/share");
    layout.stateHome = absoluteOr(env, "XDG_STATE_HOME", h + "/.local/state");
    layout.binHome = h + "/.local/bin";
    layout.runtimeDir = absoluteOr(env, "XDG_RUNTIME_DIR", "");
    layout.dataDirs = folderList(env, "XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
    layout.configDirs = folderList(env, "XDG_CONFIG_DIRS", {"/etc/xdg"});
    return layout;
}

HomeLayout HomeLayout::forDemoHome(std::string home)
{
    // The lookup answers nothing for every name, so XDG variables of the real session cannot point
    // the demo at real folders.
    HomeLayout layout = resolve(std::move(home), [](std::string_view) { return std::nullopt; });
    layout.systemRoot = layout.home + "/.system";
    // dataDirs and configDirs are used elsewhere without systemRoot, so the prefix has to be put
    // into the entries themselves: /usr/share becomes <home>/.system/usr/share.
    for (std::string& dir : layout.dataDirs)
        dir = layout.systemRoot + dir;
    for (std::string& dir : layout.configDirs)
        dir = layout.systemRoot + dir;
    return layout;
}

HomeLayout HomeLayout::current()
{
    // A demo home wins outright; the real home and environment are then not consulted. Nothing is
    // cached here, so each call resolves afresh.
    if (auto demo = AppPaths::demoHome())
        return forDemoHome(*demo);
    return resolve(platform::Folders::current()->home(), processEnvironment());
}

HomeLayout::Environment HomeLayout::processEnvironment()
{
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise, hence the
        // temporary. The value is copied out because a later change to the environment may
        // invalidate the pointer.
        if (const char* value = std::getenv(std::string(name).c_str()))
            return std::string(value);
        return std::nullopt;
    };
}

} // namespace zelvo
