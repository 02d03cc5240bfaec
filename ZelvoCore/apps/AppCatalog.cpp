#include "apps/AppCatalog.h"

#include "apps/DesktopEntry.h"
#include "apps/DpkgDatabase.h"
#include "base/FileIO.h"
#include "base/FolderListing.h"
#include "base/Parallel.h"
#include "platform/MountProbe.h"
#include "platform/SysFiles.h"
#include "platform/VolumeProbe.h"
#include "safety/DeletionGuard.h"
#include "safety/PathPolicy.h"
#include "safety/RealPaths.h"
#include "text/PathText.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

namespace {

using platform::sysfiles::isDirectory;
using platform::sysfiles::realPath;
using PathText::isBelow;

bool lexists(const std::string& path) { return PathPolicy::exists(path); }
bool isInside(const std::string& path, const std::string& folder) { return isBelow(path, folder); }

using Clock = std::chrono::system_clock;
using PathText::endsWith;
using PathText::startsWith;

constexpr std::string_view kDesktopEnding = DesktopEntries::kEnding;
// Applications folders hold ids in subfolders ("kde4/app.desktop"); none nests deeper than this.
constexpr int kEntryDepth = 3;

std::string lower(std::string_view text) { return PathText::lower(text); }

std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isSameOrInside(const std::string& path, const std::string& folder) { return path == folder || isInside(path, folder); }

std::optional<Clock::time_point> fromTimespec(int64_t seconds, int64_t nanos)
{
    if (seconds <= 0)
        return std::nullopt;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos)));
}

// When the file came onto the disk: its birth time where the file system keeps one.
std::optional<Clock::time_point> birthTime(const std::string& path)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return std::nullopt;
    return fromTimespec(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
}

std::string stripEnding(std::string name, std::string_view ending)
{
    if (name.size() > ending.size() && lower(name.substr(name.size() - ending.size())) == ending)
        name.resize(name.size() - ending.size());
    return name;
}

// "Tool-1.2.3-x86_64" -> "Tool": a release file's name without its version and machine.
std::string releaseStem(const std::string& name)
{
    for (size_t i = 1; i + 1 < name.size(); ++i)
        if ((name[i] == '-' || name[i] == '_') && (std::isdigit(static_cast<unsigned char>(name[i + 1])) || name[i + 1] == 'v'))
            if (name[i + 1] != 'v' || (i + 2 < name.size() && std::isdigit(static_cast<unsigned char>(name[i + 2]))))
                return name.substr(0, i);
    for (std::string_view machine : {"-x86_64", "_x86_64", "-amd64", "_amd64", "-aarch64", "-arm64", "-linux"})
        if (endsWith(lower(name), machine))
            return name.substr(0, name.size() - machine.size());
    return name;
}

// The names a program file gives: its own, without a script or package ending, and its release stem.
void addProgramNames(AppNames& out, const std::string& program)
{
    auto& names = out.names;
    const std::string base = baseName(program);
    names.push_back(base);
    std::string stem = base;
    for (std::string_view ending : {".appimage", ".sh", ".py", ".bin", ".run"})
        stem = stripEnding(stem, ending);
    names.push_back(stem);
    names.push_back(releaseStem(stem));
}

void addIdNames(AppNames& out, const std::string& id)
{
    if (id.empty())
        return;
    out.ids.push_back(id);
    const auto parts = PathText::split(id, '.');
    if (parts.size() >= 3)
        out.names.push_back(parts.back());
}

void keepOnce(std::vector<std::string>& list)
{
    std::vector<std::string> unique;
    for (auto& n : list)
        if (!n.empty() && std::find(unique.begin(), unique.end(), n) == unique.end())
            unique.push_back(std::move(n));
    list = std::move(unique);
}

AppNames unique(AppNames names)
{
    keepOnce(names.ids);
    keepOnce(names.names);
    return names;
}

// Letters and digits only, lower-cased: "JetBrains Toolbox", "jetbrains-toolbox" and
// "JetBrains/Toolbox" read alike.
std::string letters(std::string_view text)
{
    std::string out;
    for (char c : lower(text))
        if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80)
            out += c;
    return out;
}

std::string idStem(const std::string& desktopId) { return stripEnding(desktopId, kDesktopEnding); }

// A Flatpak application id: reverse-DNS, at least three parts of letters, digits, "_" and "-".
bool isFlatpakId(const std::string& id)
{
    const auto parts = PathText::split(id, '.');
    if (parts.size() < 3 || id.front() == '.' || id.back() == '.' || id.find("..") != std::string::npos || id.size() > 255)
        return false;
    for (char c : id)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    return id.front() != '-';
}

// A Snap's name: lower-case letters, digits and "-" (an instance key after "_").
bool isSnapName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name.front() == '-' || name.front() == '_')
        return false;
    for (char c : name)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            return false;
    return true;
}

// Programs that run the file named after them: the application is that file.
bool isInterpreter(const std::string& program)
{
    static const std::set<std::string> names = {"sh", "bash", "dash", "zsh", "python", "python2", "python3", "perl",
        "ruby", "node", "nodejs", "java", "mono", "wine", "wine64"};
    std::string base = baseName(program);
    // python3.11 and the like
    while (!base.empty() && (std::isdigit(static_cast<unsigned char>(base.back())) || base.back() == '.'))
        base.pop_back();
    return names.contains(base) || names.contains(baseName(program));
}

// Words folders of many applications, or of parts of one, are called by: no application's own name
// for its folder, whatever it calls itself.
bool isFolderCategory(const std::string& name)
{
    static const std::set<std::string> words = {"app", "apps", "application", "applications", "bin", "bin64", "lib",
        "lib64", "libexec", "share", "data", "opt", "local", "usr", "games", "game", "tools", "programs", "software",
        "utilities", "utils", "portable", "appimage", "appimages", "appimagekit", "downloads", "linux", "x86_64", "amd64",
        "current", "latest", "stable", "install", "installed", "packages", "pkg", "src", "build", "dist", "release",
        "releases", "vendor", "resources", "plugins", "extensions", "config", "cache", "home"};
    return words.contains(name);
}

// The order in which icon sizes serve a list row best; unknown sizes come last.
int sizeRank(const std::string& size)
{
    static const std::vector<std::string> order = {"48x48", "64x64", "scalable", "128x128", "96x96", "256x256",
        "32x32", "512x512", "symbolic"};
    const auto it = std::find(order.begin(), order.end(), size);
    return it == order.end() ? static_cast<int>(order.size()) : static_cast<int>(it - order.begin());
}

bool isIconFile(const std::string& name)
{
    const std::string l = lower(name);
    return endsWith(l, ".png") || endsWith(l, ".svg") || endsWith(l, ".xpm") || endsWith(l, ".svgz");
}

std::string iconStem(const std::string& file)
{
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// The hicolor theme's and the pixmaps folders' icons, by name: where a list row finds its picture.
class IconIndex {
public:
    explicit IconIndex(const HomeLayout& layout)
    {
        for (const auto& folder : layout.iconFolders()) {
            if (endsWith(folder, "/pixmaps")) {
                for (const auto& file : FolderListing::names(folder))
                    if (isIconFile(file) && !endsWith(lower(file), ".xpm"))
                        add(iconStem(file), folder + "/" + file, 1000);
                continue;
            }
            const std::string theme = folder + "/hicolor";
            for (const auto& size : FolderListing::names(theme)) {
                const std::string apps = theme + "/" + size + "/apps";
                for (const auto& file : FolderListing::names(apps))
                    if (isIconFile(file) && !endsWith(lower(file), ".xpm") && !endsWith(lower(file), ".svgz"))
                        add(iconStem(file), apps + "/" + file, sizeRank(size));
            }
        }
    }

    std::string find(const std::string& icon) const
    {
        if (icon.empty())
            return {};
        if (icon.front() == '/')
            return lexists(icon) && isIconFile(icon) ? icon : std::string();
        auto it = m_best.find(icon);
        if (it == m_best.end())
            it = m_best.find(iconStem(icon));
        return it == m_best.end() ? std::string() : it->second.second;
    }

private:
    // Folders come most important first: a later one only wins with a better size.
    void add(const std::string& name, const std::string& path, int rank)
    {
        auto [it, inserted] = m_best.try_emplace(name, rank, path);
        if (!inserted && rank < it->second.first)
            it->second = {rank, path};
    }
    std::unordered_map<std::string, std::pair<int, std::string>> m_best;
};

// GNOME Shell's record of when each application was last seen in use, by desktop-file id.
std::map<std::string, Clock::time_point> readUsage(const std::string& path)
{
    std::map<std::string, Clock::time_point> usage;
    auto text = fileio::readFile(path, 8u * 1024 * 1024, fileio::OverLimit::fail, O_NONBLOCK);
    if (!text)
        return usage;
    GMarkupParser parser{};
    parser.start_element = [](GMarkupParseContext*, const gchar* element, const gchar** names, const gchar** values,
                               gpointer data, GError**) {
        if (std::strcmp(element, "application") != 0)
            return;
        const char* id = nullptr;
        const char* seen = nullptr;
        for (size_t i = 0; names[i]; ++i) {
            if (std::strcmp(names[i], "id") == 0)
                id = values[i];
            else if (std::strcmp(names[i], "last-seen") == 0)
                seen = values[i];
        }
        if (!id || !seen)
            return;
        char* end = nullptr;
        const long long seconds = std::strtoll(seen, &end, 10);
        if (end == seen || seconds <= 0)
            return;
        auto& out = *static_cast<std::map<std::string, Clock::time_point>*>(data);
        const auto when = Clock::time_point(std::chrono::seconds(seconds));
        auto [it, inserted] = out.try_emplace(id, when);
        if (!inserted && when > it->second)
            it->second = when;
    };
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, &usage, nullptr);
    g_markup_parse_context_parse(context, text->data(), static_cast<gssize>(text->size()), nullptr);
    g_markup_parse_context_end_parse(context, nullptr);
    g_markup_parse_context_free(context);
    return usage;
}

} // namespace

std::vector<std::string> AppNames::all() const
{
    std::vector<std::string> out = ids;
    out.insert(out.end(), names.begin(), names.end());
    return out;
}

AppNames CatalogApp::dataNames() const
{
    AppNames names;
    addIdNames(names, appId);
    for (const auto& id : desktopIds)
        addIdNames(names, idStem(id));
    for (const auto& wm : wmClasses)
        names.names.push_back(wm);
    if (program)
        addProgramNames(names, *program);
    if (realProgram)
        addProgramNames(names, *realProgram);
    if (kind == AppKind::appImage)
        addProgramNames(names, identity);
    names.names.push_back(untranslatedName);
    return unique(std::move(names));
}

bool CatalogApp::owns(const std::string& path) const { return isSameOrInside(path, identity); }

AppNames AppCatalog::entryNames(const DesktopEntry& entry, const std::optional<std::string>& program)
{
    AppNames names;
    addIdNames(names, idStem(entry.id));
    names.names.push_back(entry.startupWMClass);
    if (program)
        addProgramNames(names, *program);
    else if (auto declared = DesktopEntries::execProgram(entry))
        addProgramNames(names, *declared);
    names.names.push_back(entry.untranslatedName);
    return unique(std::move(names));
}

bool AppCatalog::isAppImage(const std::string& path)
{
    if (endsWith(lower(baseName(path)), ".appimage"))
        return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    fileio::UniqueFd owned(fd);
    unsigned char head[11] = {};
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
        return false;
    return std::memcmp(head, "\x7f" "ELF", 4) == 0 && head[8] == 'A' && head[9] == 'I' && (head[10] == 1 || head[10] == 2);
}

std::vector<std::string> AppCatalog::userIconFiles(const HomeLayout& layout, const std::string& rawIcon)
{
    std::vector<std::string> files;
    std::string icon = rawIcon;
    // Entries often write the icon's file name with its ending; the theme knows it without.
    if (isIconFile(icon))
        icon = iconStem(icon);
    if (icon.empty() || icon.find('/') != std::string::npos || icon == "." || icon == "..")
        return files;
    auto probe = [&](const std::string& folder) {
        for (std::string_view ending : {".png", ".svg", ".svgz", ".xpm"}) {
            const std::string candidate = folder + "/" + icon + std::string(ending);
            if (lexists(candidate))
                files.push_back(candidate);
        }
    };
    for (const auto& folder : layout.userIconFolders()) {
        for (const auto& theme : FolderListing::names(folder)) {
            const std::string themeDir = folder + "/" + theme;
            for (const auto& size : FolderListing::names(themeDir))
                probe(themeDir + "/" + size + "/apps");
        }
    }
    probe(layout.dataHome + "/pixmaps");
    return files;
}

bool AppCatalog::carriesName(const std::string& folder, const AppNames& names)
{
    const std::string base = baseName(folder);
    const std::string own = lower(base.size() > 1 && base.front() == '.' ? base.substr(1) : base);
    const std::string ownLetters = letters(own);
    const std::string withParent = letters(baseName(parentOf(folder))) + ownLetters;
    for (const auto& name : names.all()) {
        const std::string n = lower(name);
        const std::string nLetters = letters(n);
        if (nLetters.size() < 3 || isFolderCategory(n))
            continue;
        if (ownLetters == nLetters || withParent == nLetters)
            return true;
        if (own.size() > n.size() && startsWith(own, n) && std::strchr("-_. ", own[n.size()]))
            return true;
    }
    return false;
}

std::vector<HomeAppManager> AppCatalog::presentManagers(const HomeLayout& layout)
{
    std::vector<HomeAppManager> known = {
        {"JetBrains Toolbox", layout.dataHome + "/JetBrains/Toolbox/bin/jetbrains-toolbox",
            {layout.dataHome + "/JetBrains/Toolbox/apps"}, {}},
        {"pipx", DesktopEntries::findProgram("pipx", layout).value_or(""),
            {layout.dataHome + "/pipx/venvs", layout.home + "/.local/pipx/venvs"}, {}},
        {"cargo", layout.home + "/.cargo/bin/cargo", {layout.home + "/.cargo/bin"}, layout.home + "/.cargo/.crates.toml"},
    };
    std::vector<HomeAppManager> present;
    for (auto& manager : known) {
        struct stat st {};
        if (manager.program.empty() || ::stat(manager.program.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        for (auto& folder : manager.records)
            folder = realPath(folder).value_or(folder);
        if (!manager.list.empty())
            manager.listed = fileio::readFile(manager.list, 4u << 20, fileio::OverLimit::truncate, O_NONBLOCK).value_or("");
        present.push_back(std::move(manager));
    }
    return present;
}

namespace {

// File systems whose files live elsewhere or come and go with a helper: a program missing there may
// be only out of reach.
bool isRemoteOrOnDemand(const std::string& type)
{
    return MountProbe::network(type) || (MountProbe::userSpace(type) && type != "fuseblk") || type == "autofs"
        || type == "virtiofs" || type == "davfs";
}

// Where removable media, network shares and the desktop's own mounts appear.
bool onVolumeMountPlace(const std::string& path)
{
    for (std::string_view volumes : {"/media/", "/run/media/", "/mnt/", "/net/", "/misc/", "/afs/", "/run/user/",
             "/cdrom/", "/Volumes/"})
        if (startsWith(path, volumes) || path == volumes.substr(0, volumes.size() - 1))
            return true;
    return false;
}

// The mount points /etc/fstab names (second field), as written.
std::vector<std::string> fstabMountPoints(const std::string& file)
{
    std::vector<std::string> out;
    const auto text = fileio::readFile(file, 256 * 1024, fileio::OverLimit::truncate, O_NONBLOCK);
    if (!text)
        return out;
    for (const auto& line : PathText::split(*text, '\n')) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::vector<std::string> fields;
        size_t at = start;
        while (at < line.size() && fields.size() < 2) {
            const size_t end = line.find_first_of(" \t", at);
            fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? line.size() : line.find_first_not_of(" \t", end);
            if (at == std::string::npos)
                break;
        }
        if (fields.size() == 2 && !fields[1].empty() && fields[1].front() == '/')
            out.push_back(PathPolicy::normalize(fields[1]));
    }
    return out;
}

} // namespace

bool AppCatalog::programProvenGone(const std::string& declared, const HomeLayout& layout)
{
    if (declared.empty() || declared.front() != '/' || declared.find("/../") != std::string::npos)
        return false;
    const std::string path = PathPolicy::normalize(declared);
    if (lexists(path) || onVolumeMountPlace(path))
        return false;
    // The nearest folder that is there. A link on the way that leads nowhere may lead to a volume
    // that is not there now (~/Apps -> /media/usb/Apps).
    std::string there = parentOf(path);
    struct stat st {};
    while (there != "/" && !(::stat(there.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        if (struct stat own {}; ::lstat(there.c_str(), &own) == 0)
            return false;
        there = parentOf(there);
    }
    if (there == "/" && ::stat("/", &st) != 0)
        return false;
    if (st.st_uid != ::geteuid())
        return false;
    const std::string real = realPath(there).value_or(there);
    if (onVolumeMountPlace(real))
        return false;
    const auto mounts = MountProbe::read(layout.mountTable());
    // A volume the system mounts there that is not mounted now: the program may be on it.
    for (const auto& point : fstabMountPoints(layout.systemRoot + "/etc/fstab")) {
        const bool holds = point == "/" || path == point || PathText::isBelow(path, point)
            || real == point || PathText::isBelow(real, point);
        const bool mounted = std::any_of(mounts.begin(), mounts.end(), [&](const auto& m) { return m.mountPoint == point; });
        if (holds && point != "/" && !mounted)
            return false;
    }
    // The volume the folder is on.
    const platform::MountEntry* on = nullptr;
    for (const auto& m : mounts)
        if ((m.mountPoint == "/" || real == m.mountPoint || PathText::isBelow(real, m.mountPoint))
            && (!on || m.mountPoint.size() >= on->mountPoint.size()))
            on = &m;
    if (on && isRemoteOrOnDemand(on->fsType))
        return false;
    if (on && layout.systemRoot.empty())
        for (const auto& external : platform::VolumeProbe::current()->externalMountPoints())
            if (external == on->mountPoint)
                return false;
    return true;
}

AppCatalog::Options AppCatalog::sessionOptions() { return {DesktopEntries::currentDesktops(), DesktopEntries::interfaceLocale()}; }

const CatalogApp* AppCatalog::find(const std::string& identity) const
{
    for (const auto& app : m_apps)
        if (app.identity == identity)
            return &app;
    return nullptr;
}

int AppCatalog::indexOf(const std::string& identity) const
{
    for (size_t i = 0; i < m_apps.size(); ++i)
        if (m_apps[i].identity == identity)
            return static_cast<int>(i);
    return -1;
}

std::vector<std::pair<std::string, int>> AppCatalog::applicationFiles() const
{
    std::vector<std::pair<std::string, int>> files;
    for (size_t i = 0; i < m_apps.size(); ++i) {
        const CatalogApp& app = m_apps[i];
        const int n = static_cast<int>(i);
        files.emplace_back(app.identity, n);
        if (app.program)
            files.emplace_back(*app.program, n);
        if (app.realProgram)
            files.emplace_back(*app.realProgram, n);
        for (const auto& list : {&app.entries, &app.launcherLinks, &app.ownParts})
            for (const auto& path : *list)
                files.emplace_back(path, n);
    }
    return files;
}

std::vector<std::string> AppCatalog::applicationNames() const
{
    std::vector<std::string> names;
    names.reserve(m_apps.size());
    for (const auto& app : m_apps)
        names.push_back(app.name);
    return names;
}

// Reads the entries of a home into a catalogue.
class AppCatalogReader {
public:
    AppCatalogReader(const HomeLayout& layout, const AppCatalog::Options& options, const CancelTokenPtr& cancel)
        : m_layout(layout), m_options(options), m_cancel(cancel), m_guard(layout)
    {
        m_home = realPath(m_layout.home).value_or(m_layout.home);
        m_reserved.push_back(m_home);
        for (const auto& f : m_layout.sharedFolders())
            m_reserved.push_back(realPath(f).value_or(f));
        for (const auto& f : m_layout.userFolders)
            m_userFolders.push_back(realPath(f).value_or(f));
        for (const auto& f : m_layout.userProgramFolders()) {
            m_programFolders.push_back(f);
            if (auto real = realPath(f))
                m_programFolders.push_back(*real);
        }
        // A folder of applications that leads to the home, above it or into the user's own folders
        // (a link the user made) is no folder of applications.
        for (const auto& f : m_layout.userAppFolders()) {
            const std::string real = realPath(f).value_or(f);
            const bool usersOwn = isSameOrInside(m_home, real) || inUserFolder(real);
            if (usersOwn)
                continue;
            m_appFolders.push_back(f);
            if (real != f)
                m_appFolders.push_back(real);
        }
        m_systemRoot = m_layout.systemRoot.empty() ? std::string() : realPath(m_layout.systemRoot).value_or(m_layout.systemRoot);
        m_managers = AppCatalog::presentManagers(m_layout);
    }

    AppCatalog read()
    {
        for (const auto& folder : m_layout.applicationFolders())
            collect(folder, folder, 0);
        // Thousands of small files, each read and its program looked for on its own: on every
        // core, before the entries are judged in their order.
        std::vector<Read> reads(m_found.size());
        parallelFor(m_found.size(), std::max<size_t>(2, usableCores()), [&](size_t i) {
            if (isCancelled(m_cancel))
                return;
            Read& r = reads[i];
            r.entry = DesktopEntries::read(m_found[i].path, m_found[i].id, m_options.locale);
            if (r.entry)
                r.declared = DesktopEntries::execProgram(*r.entry);
            if (r.declared)
                r.program = DesktopEntries::findProgram(*r.declared, m_layout);
        });
        for (size_t i = 0; i < m_found.size(); ++i) {
            if (isCancelled(m_cancel))
                return AppCatalog();
            take(m_found[i].path, m_found[i].id, m_found[i].folder, std::move(reads[i]));
        }
        indexApps();
        attachQuietEntries();
        guardFolders();
        if (isCancelled(m_cancel))
            return AppCatalog();
        linkLaunchers();
        finish();
        AppCatalog catalog;
        catalog.m_managers = std::move(m_managers);
        catalog.m_apps = std::move(m_apps);
        catalog.m_broken = std::move(m_broken);
        return catalog;
    }

private:
    struct Found {
        std::string path;
        std::string id;
        std::string folder;
    };
    // A found entry as read, with the program its Exec line names and where that program is.
    struct Read {
        std::optional<DesktopEntry> entry;
        std::optional<std::string> declared;
        std::optional<std::string> program;
    };
    // An entry that names no application of its own (NoDisplay, or not for this desktop) but may
    // belong to one: the user's own entries go with the application when it is removed.
    struct Quiet {
        std::string path;
        std::string id;
        std::string realProgram;
    };

    void collect(const std::string& root, const std::string& folder, int depth)
    {
        for (const auto& name : FolderListing::names(folder)) {
            const std::string path = folder + "/" + name;
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                if (depth + 1 < kEntryDepth)
                    collect(root, path, depth + 1);
                continue;
            }
            if (!endsWith(name, kDesktopEnding))
                continue;
            const std::string id = DesktopEntries::fileId(root, path);
            if (!m_seenIds.insert(id).second)
                continue; // a more important folder has this id
            m_found.push_back({path, id, root});
        }
    }

    bool isUserFolder(const std::string& folder) const { return folder == m_layout.desktopEntries(); }

    // The file a program really is. Thousands of programs live in a few folders: each folder is
    // resolved once, and only a program that is a link itself is resolved whole.
    std::string realProgramOf(const std::string& program) { return m_real.resolved(program); }

    void broken(const std::string& path, const std::string& id, AppNames names, std::string name = {})
    {
        m_broken.push_back({path, id, name.empty() ? idStem(id) : std::move(name), false, std::move(names)});
    }

    void take(const std::string& path, const std::string& id, const std::string& folder, Read read)
    {
        const bool user = isUserFolder(folder);
        auto& entry = read.entry;
        if (!entry) {
            // A link left pointing at a removed application's entry.
            struct stat st {};
            if (user && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
                broken(path, id, AppNames{{idStem(id)}, {}});
            return;
        }
        if (entry->type != "Application" || entry->hidden)
            return;
        const bool visible = !entry->noDisplay && DesktopEntries::shownIn(*entry, m_options.desktops);

        std::string flatpakId = entry->flatpakId;
        if (flatpakId.empty() && (folder == m_layout.flatpakUserEntries() || folder == m_layout.flatpakSystemEntries()))
            flatpakId = idStem(id);
        if (!flatpakId.empty() && isFlatpakId(flatpakId)) {
            takePackaged(*entry, folder, visible, flatpakId, true);
            return;
        }
        std::string snap = entry->snapName;
        if (snap.empty() && folder == m_layout.snapDesktopEntries())
            snap = idStem(id).substr(0, idStem(id).find('_'));
        if (!snap.empty() && isSnapName(snap)) {
            takePackaged(*entry, folder, visible, snap.substr(0, snap.find('_')), false);
            return;
        }

        // An Exec line whose program cannot be told says nothing either way.
        const auto& declared = read.declared;
        if (!declared)
            return;
        auto& program = read.program;
        if (!program) {
            if (!user)
                return;
            if (auto remains = unfinishedRemoval(*entry, folder, declared)) {
                if (visible)
                    add(std::move(*remains), *entry);
                return;
            }
            // Removed only with evidence: a program missing from a place that may come back
            // (a drive not plugged in, a share not mounted) or that is not the user's is no such.
            if (AppCatalog::programProvenGone(*declared, m_layout))
                broken(path, id, AppCatalog::entryNames(*entry, std::nullopt), entry->name);
            return;
        }
        if (!entry->tryExec.empty() && !DesktopEntries::findProgram(entry->tryExec, m_layout))
            return; // the specification hides it: its program is not installed
        if (isInterpreter(*program))
            if (auto script = scriptOf(*entry))
                program = script;
        const std::string real = realProgramOf(*program);
        if (!visible) {
            if (user)
                m_quiet.push_back({path, id, real});
            return;
        }
        CatalogApp app = classify(*entry, folder, *program, real);
        add(std::move(app), *entry);
    }

    // An application folder whose removal was cut short (the uninstall was killed): its program is
    // gone, the folder is not. It stays listed under its entry, so the next uninstall finishes it
    // instead of leaving the rest of the folder behind an entry that looks like a mere leftover.
    std::optional<CatalogApp> unfinishedRemoval(const DesktopEntry& entry, const std::string& folder,
        const std::optional<std::string>& declared)
    {
        if (!declared || !startsWith(*declared, "/") || !isInside(*declared, m_home))
            return std::nullopt;
        CatalogApp app = classify(entry, folder, *declared, *declared);
        if (app.kind != AppKind::appFolder || app.identity == *declared || !isDirectory(app.identity))
            return std::nullopt;
        return app;
    }

    // The file an interpreter runs: its first absolute argument that exists.
    std::optional<std::string> scriptOf(const DesktopEntry& entry) const
    {
        bool afterProgram = false;
        for (const auto& arg : entry.execArgs) {
            if (!afterProgram) {
                afterProgram = DesktopEntries::findProgram(arg, m_layout).has_value() && isInterpreter(arg);
                continue;
            }
            if (arg == "-c")
                return std::nullopt; // a command line, not a file
            if (!arg.empty() && arg.front() == '/' && lexists(arg) && !isDirectory(arg))
                return arg;
        }
        return std::nullopt;
    }

    void takePackaged(const DesktopEntry& entry, const std::string& folder, bool visible, const std::string& id, bool flatpak)
    {
        CatalogApp app;
        app.appId = id;
        app.package = id;
        if (flatpak) {
            const std::string userApp = m_layout.flatpakUser() + "/app/" + id;
            const std::string systemApp = m_layout.flatpakSystem() + "/app/" + id;
            if (isDirectory(userApp)) {
                app.kind = AppKind::flatpakUser;
                app.identity = userApp;
            } else if (isDirectory(systemApp)) {
                app.kind = AppKind::flatpakSystem;
                app.identity = systemApp;
            }
        } else {
            const std::string installed = m_layout.snapInstallations() + "/" + id;
            if (isDirectory(installed)) {
                app.kind = AppKind::snap;
                app.identity = installed;
                for (const auto& file : FolderListing::names(m_layout.snapPackages()))
                    if (startsWith(file, id + "_") && endsWith(file, ".snap"))
                        app.sizePaths.push_back(m_layout.snapPackages() + "/" + file);
            }
        }
        if (app.identity.empty()) {
            if (isUserFolder(folder))
                broken(entry.path, entry.id, AppCatalog::entryNames(entry, std::nullopt), entry.name);
            return;
        }
        if (!visible)
            return;
        if (app.sizePaths.empty() && app.kind != AppKind::snap)
            app.sizePaths = {app.identity};
        app.added = birthTime(app.identity);
        add(std::move(app), entry);
    }

    bool isReserved(const std::string& folder) const
    {
        for (const auto& reserved : m_reserved)
            if (folder == reserved || isInside(reserved, folder))
                return true;
        return false;
    }

    bool inUserFolder(const std::string& path) const
    {
        for (const auto& folder : m_userFolders)
            if (isSameOrInside(path, folder) || isInside(folder, path))
                return true;
        return false;
    }

    // The record a present home tool keeps of the application the program belongs to.
    std::optional<std::pair<std::string, std::string>> managedBy(const std::string& real) const
    {
        for (const auto& manager : m_managers)
            for (const auto& records : manager.records) {
                if (!isInside(real, records))
                    continue;
                const std::string entry = PathText::components(real.substr(records.size())).front();
                // A tool that lists what it installed names it there ("ripgrep-ui" in cargo's list).
                if (!manager.list.empty() && manager.listed.find("\"" + entry + "\"") == std::string::npos)
                    continue;
                return std::pair(records + "/" + entry, manager.name);
            }
        return std::nullopt;
    }

    // Where applications are kept whole: below a folder of applications (~/Applications), or below
    // one of the home's hidden folders (~/.local, ~/.tool), never among the user's documents.
    bool isApplicationPlace(const std::string& folder) const
    {
        for (const auto& root : m_appFolders)
            if (isInside(folder, root))
                return true;
        if (!isInside(folder, m_home))
            return false;
        const auto parts = PathText::components(folder.substr(m_home.size()));
        return !parts.empty() && parts.front().size() > 1 && parts.front().front() == '.';
    }

    // The deepest folder above the program that carries the application's name, within the places
    // applications are kept; none when no folder there does. Never a folder by its depth.
    std::optional<std::string> namedFolder(const std::string& real, const AppNames& names) const
    {
        for (std::string folder = parentOf(real); isInside(folder, m_home); folder = parentOf(folder)) {
            if (isReserved(folder) || inUserFolder(folder) || !isApplicationPlace(folder))
                break;
            if (AppCatalog::carriesName(folder, names))
                return folder;
        }
        return std::nullopt;
    }

    // Where the user's program lies decides what it is and what its identity is.
    CatalogApp classify(const DesktopEntry& entry, const std::string& folder, const std::string& program,
        const std::string& real)
    {
        CatalogApp app;
        app.appId = idStem(entry.id);
        app.program = program;
        app.realProgram = real;
        const bool inSystemRoot = !m_systemRoot.empty() && isInside(real, m_systemRoot);
        if (!inSystemRoot && isInside(real, m_home)) {
            classifyUser(app, entry, real);
        } else {
            const std::string systemPath = inSystemRoot ? real.substr(m_systemRoot.size()) : real;
            classifySystem(app, entry, folder, systemPath);
        }
        return app;
    }

    void classifyUser(CatalogApp& app, const DesktopEntry& entry, const std::string& real)
    {
        app.identity = real;
        const std::string dir = parentOf(real);
        if (auto managed = managedBy(real)) {
            // Installed by a tool of the user's that is there: it is that tool's to remove.
            app.kind = AppKind::userManaged;
            app.identity = managed->first;
            app.package = managed->second;
        } else if (AppCatalog::isAppImage(real)) {
            app.kind = AppKind::appImage;
        } else if (std::find(m_programFolders.begin(), m_programFolders.end(), dir) != m_programFolders.end()) {
            app.kind = AppKind::userProgram;
        } else if (auto named = namedFolder(real, AppCatalog::entryNames(entry, real))) {
            app.kind = AppKind::appFolder;
            app.identity = *named;
        } else {
            // No folder of its own: the program its entry names, and nothing around it.
            app.kind = AppKind::userProgram;
        }
        app.sizePaths = {app.identity};
        app.added = birthTime(app.identity);
    }

    void classifySystem(CatalogApp& app, const DesktopEntry& entry, const std::string& folder, const std::string& systemPath)
    {
        app.identity = entry.path;
        // The package's own entry: this one, or the system's entry that a user's copy of it hides.
        std::optional<std::string> shipped;
        if (!isUserFolder(folder)) {
            shipped = !m_layout.systemRoot.empty() && startsWith(entry.path, m_layout.systemRoot + "/")
                ? entry.path.substr(m_layout.systemRoot.size())
                : entry.path;
        } else {
            for (const auto& systemFolder : m_layout.applicationFolders()) {
                if (isUserFolder(systemFolder))
                    continue;
                const std::string candidate = systemFolder + "/" + entry.id;
                if (lexists(candidate)) {
                    shipped = !m_layout.systemRoot.empty() && startsWith(candidate, m_layout.systemRoot + "/")
                        ? candidate.substr(m_layout.systemRoot.size())
                        : candidate;
                    break;
                }
            }
        }
        if (shipped) {
            if (auto owner = DpkgDatabase::ownerOfEntry(m_layout, *shipped)) {
                app.kind = AppKind::systemPackage;
                app.package = owner->name;
                app.version = owner->version;
                app.declaredBytes = owner->installedBytes;
                app.added = owner->installed;
                return;
            }
        }
        app.kind = AppKind::systemOther;
        // Its size is its folder's in /opt when a folder there carries its name, else its program's.
        app.sizePaths = {*app.realProgram};
        const std::string opt = m_layout.systemOpt();
        const std::string real = *app.realProgram;
        if (isInside(real, opt) || (startsWith(systemPath, "/opt/") && m_layout.systemRoot.empty())) {
            const AppNames names = AppCatalog::entryNames(entry, real);
            for (std::string at = parentOf(real); isInside(at, opt); at = parentOf(at))
                if (AppCatalog::carriesName(at, names)) {
                    app.sizePaths = {at};
                    break;
                }
        }
        app.added = birthTime(app.sizePaths.front());
    }

    // Entries of one application go together: one row each.
    void add(CatalogApp app, const DesktopEntry& entry)
    {
        const std::string key = app.kind == AppKind::systemPackage ? "dpkg:" + app.package : app.identity;
        auto it = m_byKey.find(key);
        if (it == m_byKey.end()) {
            app.name = entry.name.empty() ? idStem(entry.id) : entry.name;
            app.untranslatedName = entry.untranslatedName;
            if (app.version.empty())
                app.version = entry.version;
            app.iconName = entry.icon;
            m_byKey.emplace(key, m_apps.size());
            m_apps.push_back(std::move(app));
            it = m_byKey.find(key);
        }
        CatalogApp& target = m_apps[it->second];
        target.entries.push_back(entry.path);
        target.desktopIds.push_back(entry.id);
        if (!entry.startupWMClass.empty())
            target.wmClasses.push_back(entry.startupWMClass);
    }

    // Every application's identity and programs, for the lookups below (no pass over all
    // applications per file).
    void indexApps()
    {
        m_byIdentity.clear();
        m_byProgram.clear();
        for (size_t i = 0; i < m_apps.size(); ++i) {
            m_byIdentity.emplace(m_apps[i].identity, i);
            if (m_apps[i].realProgram)
                m_byProgram.emplace(*m_apps[i].realProgram, i);
        }
    }

    // The removable application whose identity is the path or holds it, or whose program it is.
    std::optional<size_t> removableOwnerOf(const std::string& path) const
    {
        for (std::string at = path;; at = parentOf(at)) {
            if (auto it = m_byIdentity.find(at); it != m_byIdentity.end() && isRemovable(m_apps[it->second].kind))
                return it->second;
            if (at == "/" || at == m_home)
                break;
        }
        if (auto it = m_byProgram.find(path); it != m_byProgram.end() && isRemovable(m_apps[it->second].kind))
            return it->second;
        return std::nullopt;
    }

    void attachQuietEntries()
    {
        for (const auto& quiet : m_quiet) {
            if (const auto owner = removableOwnerOf(quiet.realProgram)) {
                m_apps[*owner].entries.push_back(quiet.path);
                m_apps[*owner].desktopIds.push_back(quiet.id);
            }
        }
    }

    // The folder an application takes as its own must pass the central check as its own: a folder
    // that holds another application's files (or lies inside another's) is not its alone. Then
    // its program goes, with the folder's parts that hold nothing of another's (a toolbox keeps the
    // tools it installed); a folder refused for another reason leaves the program alone.
    void guardFolders()
    {
        // Judged against the others' programs and entries; the folders they would take are not
        // theirs yet (a folder inside another's candidate folder is the inner application's).
        AppCatalog view;
        view.m_apps = m_apps;
        std::vector<std::pair<std::string, int>> files;
        for (auto& [path, n] : view.applicationFiles()) {
            const CatalogApp& owner = m_apps[static_cast<size_t>(n)];
            if (!(owner.kind == AppKind::appFolder && path == owner.identity))
                files.emplace_back(std::move(path), n);
        }
        m_guard.setApplications(std::move(files), view.applicationNames());
        for (size_t i = 0; i < m_apps.size(); ++i) {
            if (isCancelled(m_cancel))
                return;
            CatalogApp& app = m_apps[i];
            if (app.kind != AppKind::appFolder)
                continue;
            const auto verdict = m_guard.check(app.identity, DeletionClaim{false, static_cast<int>(i)});
            if (!verdict)
                continue;
            const std::string folder = app.identity;
            app.kind = AppKind::userProgram;
            app.identity = app.realProgram.value_or(app.identity);
            app.sizePaths = {app.identity};
            if (verdict->why != DeletionGuard::Refusal::otherApplication || !isInside(app.identity, folder))
                continue;
            for (const auto& name : FolderListing::names(folder)) {
                const std::string part = folder + "/" + name;
                if (!m_guard.check(part, DeletionClaim{false, static_cast<int>(i)}))
                    app.ownParts.push_back(part);
            }
            if (!app.ownParts.empty())
                app.sizePaths = app.ownParts;
        }
    }

    // Links in the user's program folders that start an application go with it.
    void linkLaunchers()
    {
        indexApps();
        for (const auto& folder : m_layout.userProgramFolders()) {
            for (const auto& name : FolderListing::names(folder)) {
                const std::string link = folder + "/" + name;
                struct stat st {};
                if (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
                    continue;
                auto real = realPath(link);
                if (!real)
                    continue;
                const auto owner = removableOwnerOf(*real);
                if (owner && m_apps[*owner].identity != link)
                    m_apps[*owner].launcherLinks.push_back(link);
            }
        }
    }

    void finish()
    {
        const IconIndex icons(m_layout);
        const auto usage = readUsage(m_layout.gnomeShellAppState());
        for (auto& app : m_apps) {
            app.iconPath = icons.find(app.iconName);
            for (const auto& id : app.desktopIds) {
                if (auto it = usage.find(id); it != usage.end() && (!app.lastUsed || it->second > *app.lastUsed))
                    app.lastUsed = it->second;
            }
        }
    }

    const HomeLayout& m_layout;
    const AppCatalog::Options& m_options;
    CancelTokenPtr m_cancel;
    DeletionGuard m_guard;
    std::string m_home;
    std::string m_systemRoot;
    std::vector<std::string> m_reserved;
    std::vector<std::string> m_userFolders;
    std::vector<std::string> m_programFolders;
    std::vector<std::string> m_appFolders;
    std::vector<HomeAppManager> m_managers;
    RealPaths m_real;
    std::unordered_map<std::string, size_t> m_byIdentity;
    std::unordered_map<std::string, size_t> m_byProgram;
    std::set<std::string> m_seenIds;
    std::vector<Found> m_found;
    std::vector<Quiet> m_quiet;
    std::vector<CatalogApp> m_apps;
    std::map<std::string, size_t> m_byKey;
    std::vector<BrokenEntry> m_broken;
};

AppCatalog AppCatalog::read(const HomeLayout& layout, const Options& options, const CancelTokenPtr& cancel)
{
    // The package database's query runs below the reader's own checks; a stop ends it too.
    const CancelScope scope(cancel);
    return AppCatalogReader(layout, options, cancel).read();
}

} // namespace zelvo
