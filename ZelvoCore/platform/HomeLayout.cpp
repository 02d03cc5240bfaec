/*
 * Works out where a user's data, caches, configuration and programs lie, and builds folder names
 * from that. resolve() takes a home and an environment lookup, finds the user's own folders first,
 * then accepts or refuses the values of the XDG home variables against them; a refused value is
 * recorded and replaced by the default. The path methods are text joins on the resulting fields,
 * so they touch no disk and follow later changes to a field. forDemoHome() runs resolve() with an
 * empty environment and moves the system side below the demo home. current() keeps one resolved
 * layout behind a mutex and hands out copies.
 */
#include "platform/HomeLayout.h"

#include "base/FileIO.h"
#include "base/RunMode.h"
#include "platform/Folders.h"
#include "platform/SysFiles.h"
#include "text/I18n.h"
#include "text/PathText.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

namespace {

// "/home/ada/" and "/home/ada" name one folder; scans join and compare these as text.
std::string trimmed(std::string path)
{
    // Stopping at one character keeps the root: "//" becomes "/", not an empty string.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The root is handled apart because it holds every path. The test is on text alone, so both sides
// must already be in the same form, normalised and without a trailing slash.
bool isSameOrBelow(std::string_view path, std::string_view folder)
{
    return path == folder || folder == "/" || PathText::isBelow(path, folder);
}

bool allDigits(std::string_view text)
{
    // An empty text is no number, so a bare ".Trash-" is not taken for a trash folder with a uid.
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The English names xdg-user-dirs gives the user's folders, and the keys of user-dirs.dirs.
constexpr std::pair<std::string_view, std::string_view> kUserDirs[] = {{"DESKTOP", "Desktop"},
    {"DOCUMENTS", "Documents"}, {"DOWNLOAD", "Downloads"}, {"MUSIC", "Music"}, {"PICTURES", "Pictures"},
    {"PUBLICSHARE", "Public"}, {"TEMPLATES", "Templates"}, {"VIDEOS", "Videos"}};
// user-dirs.dirs is a few lines; anything larger is no such file.
constexpr size_t kUserDirsLimit = 64 * 1024;

// user-dirs.dirs as xdg-user-dirs writes it: XDG_<NAME>_DIR="$HOME/<folder>" or an absolute path.
std::vector<std::string> readUserDirs(const std::string& file, const std::string& home)
{
    std::vector<std::string> out;
    // O_NONBLOCK keeps the open from hanging when, say, a FIFO stands in the file's place. When
    // nothing can be read the list stays empty and userFoldersOf() goes on with the English names.
    const auto text = fileio::readFile(file, kUserDirsLimit, fileio::OverLimit::fail, O_NONBLOCK);
    if (!text)
        return out;
    for (std::string line : PathText::split(*text, '\n')) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        line = line.substr(start);
        const size_t eq = line.find('=');
        // The key is tested for its form, not looked up in kUserDirs:
        // XDG_DOWNLOAD_DIR="$HOME/Laden" passes, while a line without "=" or with another prefix
        // is skipped.
        if (eq == std::string::npos || !PathText::startsWith(line, "XDG_") || !PathText::endsWith(line.substr(0, eq), "_DIR"))
            continue;
        std::string value = line.substr(eq + 1);
        // Trailing blanks go first, along with the CR of a CRLF file; otherwise the closing quote
        // would not be the last character and the quotes would stay in the path.
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        // Two characters are needed, so that a lone quote is not taken for both the opening and
        // the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With the home /home/ada, "$HOME/Bilder" loses its first five characters and becomes
        // "/home/ada/Bilder". No other variable is expanded, so a value starting with one is
        // dropped below as relative.
        if (PathText::startsWith(value, "$HOME"))
            value = home + value.substr(5);
        if (value.empty() || value.front() != '/')
            continue;
        // Normalised before the comparisons below, which are on text and would miss another
        // spelling of the home or of a folder already listed.
        value = PathText::lexicallyNormal(value);
        // A folder set to the home is switched off: it names nothing of its own.
        if (value == home || value == "/")
            continue;
        if (std::find(out.begin(), out.end(), value) == out.end())
            out.push_back(std::move(value));
    }
    return out;
}

// The user folders that the user-dirs.dirs of any of `configHomes` names, then the English names.
std::vector<std::string> userFoldersOf(const std::string& home, const std::vector<std::string>& configHomes)
{
    std::vector<std::string> out;
    for (const auto& config : configHomes)
        for (auto& folder : readUserDirs(config + "/user-dirs.dirs", home))
            if (std::find(out.begin(), out.end(), folder) == out.end())
                out.push_back(std::move(folder));
    // The English names are added even when the file names others: with "$HOME/Dokumente" listed,
    // /home/ada/Documents is in the result as well.
    for (const auto& [key, name] : kUserDirs) {
        std::string folder = home + "/" + std::string(name);
        if (std::find(out.begin(), out.end(), folder) == out.end())
            out.push_back(std::move(folder));
    }
    return out;
}

// A path that realPath() cannot resolve is compared as written, so the checks still work for it.
std::string realOr(const std::string& path) { return platform::sysfiles::realPath(path).value_or(path); }

// Why a value of an XDG variable cannot be used as one of the user's base directories, if it cannot.
std::optional<HomeLayout::Misplaced> misplaced(const std::string& value, const std::string& home,
    const std::vector<std::string>& userFolders)
{
    using M = HomeLayout::Misplaced;
    if (value.empty() || value.front() != '/')
        return M::relative;
    const std::string path = PathText::lexicallyNormal(value);
    if (path == "/")
        return M::root;
    // A symbolic link can lead to the user's files under an unrelated name, so the value is judged
    // both as written and resolved: /data/cache linked to /home/ada/Music is refused by its real
    // form.
    const std::string real = realOr(path);
    const std::string realHome = realOr(home);
    for (const auto& [form, homeForm] : {std::pair{path, home}, std::pair{real, realHome}}) {
        if (form == "/")
            return M::root;
        // The question is whether the home lies in the value, not the reverse. For the home
        // /home/ada, "/home" and "/home/ada" are refused, while "/home/ada/.cache" passes.
        if (isSameOrBelow(homeForm, form))
            return M::home;
    }
    for (const auto& folder : userFolders)
        if (isSameOrBelow(path, folder) || isSameOrBelow(real, realOr(folder)))
            return M::userFolder;
    struct stat st {};
    // A folder that does not exist yet passes: stat() fails and there is no owner to compare.
    if (::stat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid())
        return M::notOwned;
    return std::nullopt;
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
    while (start <= value->size()) {
        size_t colon = value->find(':', start);
        if (colon == std::string::npos)
            colon = value->size();
        std::string entry = value->substr(start, colon - start);
        // Given "/usr/share/:share:/usr/share", the first entry is kept without its slash, "share"
        // is dropped as relative, and the last one is found to be a duplicate once trimmed, which
        // leaves one folder.
        if (!entry.empty() && entry.front() == '/') {
            entry = trimmed(std::move(entry));
            if (std::find(out.begin(), out.end(), entry) == out.end())
                out.push_back(std::move(entry));
        }
        // After the last entry this is size() + 1, which ends the loop; a trailing colon yields
        // one more, empty entry that is dropped.
        start = colon + 1;
    }
    // A list with nothing usable in it is treated like an unset variable.
    return out.empty() ? fallback : out;
}

// A repeated folder keeps its first position. The lists built with this put the user's folders
// before the system's, so a folder named by both stays in the user's place.
void addOnce(std::vector<std::string>& list, std::string folder)
{
    if (std::find(list.begin(), list.end(), folder) == list.end())
        list.push_back(std::move(folder));
}

} // namespace

// These paths are computed at each call and not stored, so changing dataHome on a layout moves its
// trash, icons and Flatpak folders along with it.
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
// The app id is inserted as given: "org.example.App" leads to ~/.var/app/org.example.App/cache.
std::string HomeLayout::flatpakCache(std::string_view appId) const { return flatpakAppData() + "/" + std::string(appId) + "/cache"; }
std::string HomeLayout::flatpakConfig(std::string_view appId) const { return flatpakAppData() + "/" + std::string(appId) + "/config"; }
std::string HomeLayout::flatpakUserEntries() const { return flatpakUser() + "/exports/share/applications"; }
std::string HomeLayout::gnomeShellAppState() const { return dataHome + "/gnome-shell/application_state"; }

// systemRoot goes directly before a path that starts with a slash: empty, it gives
// "/var/lib/flatpak"; in a demo layout it gives "<home>/.system/var/lib/flatpak".
std::string HomeLayout::flatpakSystem() const { return systemRoot + "/var/lib/flatpak"; }
std::string HomeLayout::snapInstallations() const { return systemRoot + "/snap"; }
std::string HomeLayout::systemLogs() const { return systemRoot + "/var/log"; }
std::string HomeLayout::systemCrashReports() const { return systemRoot + "/var/crash"; }
std::string HomeLayout::mountTable() const { return systemRoot + "/proc/self/mountinfo"; }
std::string HomeLayout::fileSystemTypes() const { return systemRoot + "/proc/filesystems"; }
std::string HomeLayout::flatpakSystemEntries() const { return flatpakSystem() + "/exports/share/applications"; }
std::string HomeLayout::snapDesktopEntries() const { return systemRoot + "/var/lib/snapd/desktop/applications"; }
std::string HomeLayout::snapPackages() const { return systemRoot + "/var/lib/snapd/snaps"; }
std::string HomeLayout::systemOpt() const { return systemRoot + "/opt"; }

std::vector<std::string> HomeLayout::applicationFolders() const
{
    // The data dirs are used without systemRoot, because forDemoHome() has already put it in front
    // of them; adding it here would prefix them twice.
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
    // These are fixed paths, so unlike the entries of configDirs they still need systemRoot in
    // front.
    std::vector<std::string> out;
    for (const char* dir : {"/etc/systemd/user", "/usr/local/lib/systemd/user", "/usr/lib/systemd/user"})
        addOnce(out, systemRoot + dir);
    return out;
}

std::vector<std::string> HomeLayout::iconFolders() const
{
    std::vector<std::string> out{icons(), home + "/.icons"};
    for (const std::string& dir : dataDirs)
        addOnce(out, dir + "/icons");
    addOnce(out, flatpakUser() + "/exports/share/icons");
    addOnce(out, flatpakSystem() + "/exports/share/icons");
    // Pixmaps get a second pass so that every icons folder comes before them: with the default
    // data dirs, /usr/share/icons precedes /usr/local/share/pixmaps.
    for (const std::string& dir : dataDirs)
        addOnce(out, dir + "/pixmaps");
    return out;
}

std::vector<std::string> HomeLayout::volumeTrashFolders(std::string_view mountPoint, unsigned uid)
{
    // The root file system's top is "/", whose trash folders are "/.Trash/<uid>" and "/.Trash-<uid>".
    const std::string top = trimmed(std::string(mountPoint)) == "/" ? std::string() : trimmed(std::string(mountPoint));
    const std::string id = std::to_string(uid);
    // For "/media/usb/" and uid 1000 this gives "/media/usb/.Trash/1000" and
    // "/media/usb/.Trash-1000". The root was turned into an empty top above, or its names would
    // begin with two slashes.
    return {top + "/.Trash/" + id, top + "/.Trash-" + id};
}

bool HomeLayout::inTrash(std::string_view path) const
{
    if (PathText::isBelow(path, trash()))
        return true;
    // "<top>/.Trash-<uid>/..." or "<top>/.Trash/<uid>/...": something inside, not the folder itself.
    const std::vector<std::string> parts = PathText::components(path);
    // Stopping one part short of the end demands something after the trash folder:
    // /mnt/.Trash-1000/files is inside, /mnt/.Trash-1000 is not.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.starts_with(".Trash-") && allDigits(std::string_view(part).substr(7)))
            return true;
        // This form needs two more parts, the uid and something in its folder:
        // /mnt/.Trash/1000/files matches, /mnt/.Trash/1000 does not.
        if (part == ".Trash" && i + 2 < parts.size() && allDigits(parts[i + 1]))
            return true;
    }
    return false;
}

bool HomeLayout::isTrashEntry(std::string_view path) const
{
    // The path is taken apart from its end: "/mnt/.Trash-1000/files/a.txt" gives the entry
    // "a.txt", the kind "files" and the trash folder "/mnt/.Trash-1000". Something deeper, such as
    // files/dir/b, is no entry, because its parent is "dir". A path with a trailing slash has no
    // last name and is refused too.
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash + 1 >= path.size())
        return false;
    const std::string_view folder = path.substr(0, slash);
    const size_t inner = folder.rfind('/');
    if (inner == std::string_view::npos)
        return false;
    const std::string_view kind = folder.substr(inner + 1);
    if (kind != "files" && kind != "info")
        return false;
    const std::string_view trash = folder.substr(0, inner);
    if (trash == this->trash())
        return true;
    const size_t top = trash.rfind('/');
    if (top == std::string_view::npos)
        return false;
    const std::string_view name = trash.substr(top + 1);
    if (name.starts_with(".Trash-") && allDigits(name.substr(7)))
        return true;
    // In /mnt/.Trash/1000 the last part is the uid, so the name is looked for one level up. The
    // slash in the comparison keeps out a folder such as "my.Trash".
    return allDigits(name) && trash.substr(0, top).ends_with("/.Trash");
}

std::string HomeLayout::key() const
{
    std::string out;
    // A NUL ends each field because a path cannot contain one; without it "/a" followed by "/b/c"
    // would give the same text as "/a/b" followed by "/c".
    for (const std::string* field : {&home, &cacheHome, &configHome, &dataHome, &stateHome, &binHome, &runtimeDir, &systemRoot}) {
        out += *field;
        out += '\0';
    }
    // The terminator is written for an empty list too, so a folder that moves from one list to the
    // next changes the key.
    for (const auto* list : {&dataDirs, &configDirs, &userFolders}) {
        for (const std::string& dir : *list) {
            out += dir;
            out += ':';
        }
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

std::vector<std::string> HomeLayout::programFolders() const
{
    // The user's folders stand first, so a search in list order finds a program in ~/.local/bin
    // before its namesake in /usr/bin.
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

HomeLayout HomeLayout::resolve(std::string home, const Environment& env)
{
    HomeLayout layout;
    layout.home = home.empty() ? std::string() : PathText::lexicallyNormal(home);
    // Refers to the normalised home inside the layout, which the defaults and checks below are
    // built on.
    const std::string& h = layout.home;
    // The user folders are named in the configuration folder, which may itself be misplaced (set to
    // ~/Dokumente, which only the default folder's list names): they are read where the variable
    // says and at the default, and a folder either names is the user's.
    const auto configValue = env("XDG_CONFIG_HOME");
    // Take XDG_CONFIG_HOME=/home/ada/Dokumente, with Dokumente named in the default folder's
    // user-dirs.dirs. Both configuration folders are read, base() then refuses the value as a user
    // folder, and configHome becomes /home/ada/.config. That differs from the first entry here, so
    // the user folders are read once more from the default alone.
    std::vector<std::string> configs;
    // No user folders are known yet, hence the empty list; base() judges the same value again once
    // they are.
    if (configValue && !configValue->empty() && configValue->front() == '/' && !misplaced(*configValue, h, {}))
        configs.push_back(PathText::lexicallyNormal(*configValue));
    configs.push_back(h + "/.config");
    layout.userFolders = userFoldersOf(h, configs);
    // Unset and empty both mean the default and are not recorded; a refused value is recorded and
    // replaced. It checks against userFolders, so it must not run before they are filled in.
    auto base = [&](std::string_view name, std::string fallback) {
        const auto value = env(name);
        if (!value || value->empty())
            return fallback;
        if (const auto why = misplaced(*value, h, layout.userFolders)) {
            layout.ignoredVariables.push_back({std::string(name), *value, *why});
            return fallback;
        }
        return PathText::lexicallyNormal(*value);
    };
    layout.cacheHome = base("XDG_CACHE_HOME", h + "/.cache");
    layout.configHome = base("XDG_CONFIG_HOME", h + "/.config");
    layout.dataHome = base("XDG_DATA_HOME", h + "/.local/share");
    layout.stateHome = base("XDG_STATE_HOME", h + "/.local/state");
    layout.binHome = h + "/.local/bin";
    // There is no default here: empty means unset or refused, and sharedFolders() then leaves it
    // out.
    layout.runtimeDir = base("XDG_RUNTIME_DIR", "");
    // A configuration folder not used is not read.
    if (layout.configHome != configs.front())
        layout.userFolders = userFoldersOf(h, {layout.configHome});
    // The system's lists may lie anywhere and belong to root, so misplaced() is not applied to
    // them.
    layout.dataDirs = folderList(env, "XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
    layout.configDirs = folderList(env, "XDG_CONFIG_DIRS", {"/etc/xdg"});
    return layout;
}

std::string HomeLayout::ignoredText(const IgnoredVariable& ignored) const
{
    std::string where;
    switch (ignored.why) {
    case Misplaced::relative: where = L("相对路径"); break;
    case Misplaced::root: where = L("根目录"); break;
    case Misplaced::home: where = L("主文件夹或其上层文件夹"); break;
    case Misplaced::userFolder: where = L("用户自己的文件夹"); break;
    case Misplaced::notOwned: where = L("不属于当前用户的文件夹"); break;
    }
    // For a refused variable the field holds the default that resolve() put there, so it can be
    // shown as the replacement. XDG_RUNTIME_DIR has none and gets the shorter sentence.
    std::string fallback;
    if (ignored.name == "XDG_CACHE_HOME")
        fallback = cacheHome;
    else if (ignored.name == "XDG_CONFIG_HOME")
        fallback = configHome;
    else if (ignored.name == "XDG_DATA_HOME")
        fallback = dataHome;
    else if (ignored.name == "XDG_STATE_HOME")
        fallback = stateHome;
    if (fallback.empty())
        return L("环境变量 {0} 指向{1}（{2}），扫描时不使用", ignored.name, where, ignored.value);
    return L("环境变量 {0} 指向{1}（{2}），扫描时改用默认位置 {3}", ignored.name, where, ignored.value, fallback);
}

std::optional<std::string> HomeLayout::userFolderOf(std::string_view path) const
{
    // The first match in list order wins, which decides the answer when one user folder lies
    // inside another; resolve() puts the folders from user-dirs.dirs before the English names.
    for (const auto& folder : userFolders)
        if (isSameOrBelow(path, folder))
            return folder;
    return std::nullopt;
}

std::vector<std::string> HomeLayout::sharedFolders() const
{
    std::vector<std::string> out;
    // An entry stands for that folder itself, so nested levels are named one by one: ~/.var and
    // ~/.var/app, the Trash and its files and info.
    for (const std::string& folder : {cacheHome, configHome, dataHome, stateHome, binHome, home + "/.local",
             home + "/.var", flatpakAppData(), snapUserData(), trash(), trash() + "/files", trash() + "/info",
             desktopEntries(), autostart(), icons(), home + "/.icons", flatpakUser(), flatpakUser() + "/app",
             configHome + "/systemd", dataHome + "/systemd"})
        addOnce(out, folder);
    for (const auto& list : {userUnitFolders(), userProgramFolders(), userAppFolders()})
        for (const auto& folder : list)
            addOnce(out, folder);
    // An empty runtimeDir would otherwise become an entry that names no folder.
    if (!runtimeDir.empty())
        addOnce(out, runtimeDir);
    return out;
}

HomeLayout HomeLayout::forDemoHome(std::string home)
{
    // The lookup answers "unset" for every variable, so the defaults apply; a user-dirs.dirs in
    // the demo home's .config is still read.
    HomeLayout layout = resolve(std::move(home), [](std::string_view) { return std::nullopt; });
    layout.systemRoot = layout.home + "/.system";
    // resolve() filled in the machine's own paths, so they are moved here: /usr/share becomes
    // <home>/.system/usr/share.
    for (std::string& dir : layout.dataDirs)
        dir = layout.systemRoot + dir;
    for (std::string& dir : layout.configDirs)
        dir = layout.systemRoot + dir;
    return layout;
}

HomeLayout HomeLayout::current()
{
    // Asked for at every path a deletion judges: read again only when something it reads changed.
    static std::mutex lock;
    static std::string keptKey;
    static HomeLayout kept;
    const auto demo = RunMode::demoHome();
    std::string key = demo ? "demo\0" + *demo : platform::Folders::current()->home();
    const Environment env = processEnvironment();
    if (!demo)
        for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                 "XDG_RUNTIME_DIR", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
            key += std::string("\0") + name + "=" + env(name).value_or("\1");
    for (const std::string& config : {std::string(demo ? *demo : key.substr(0, key.find('\0'))) + "/.config",
             std::string(std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "")}) {
        struct stat st {};
        if (!config.empty() && ::stat((config + "/user-dirs.dirs").c_str(), &st) == 0)
            key += "\0" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) + "."
                + std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_size);
    }
    // Held through the comparison, the rebuild and the copy made by the return, so no thread sees
    // a half-written layout. A thread that waited here with the same key reuses the result just
    // built.
    std::lock_guard guard(lock);
    if (key != keptKey) {
        kept = demo ? forDemoHome(*demo) : resolve(platform::Folders::current()->home(), env);
        keptKey = std::move(key);
    }
    // Returned by value: a later rebuild does not alter a layout already handed out.
    return kept;
}

HomeLayout::Environment HomeLayout::processEnvironment()
{
    // getenv() needs a terminated string and a string_view need not be one, hence the copy. A
    // variable set to nothing gives an empty string, not nullopt.
    return [](std::string_view name) -> std::optional<std::string> {
        if (const char* value = std::getenv(std::string(name).c_str()))
            return std::string(value);
        return std::nullopt;
    };
}

} // namespace zelvo
