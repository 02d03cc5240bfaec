/*
 * Builds the catalogue of installed applications from the desktop entries found in the application
 * folders. A reader first gathers the entry files, then sorts each into an application, a broken
 * entry or a quiet one, merging entries that belong to the same application. Later passes work
 * over the whole list: they attach quiet entries, narrow folders that overlap, link launchers and
 * fill in icons and last use. These passes share the reader's list and change it in place, so
 * their order matters. The finished catalogue then answers questions about names and ownership of
 * paths.
 */
#include "AppCatalog.h"

#include "DesktopEntry.h"
#include "DpkgDatabase.h"
#include "FileIO.h"
#include "FolderListing.h"
#include "PathPolicy.h"
#include "PathText.h"
#include "platform/SysFiles.h"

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

// "/usr/bin/tool" gives "/usr/bin"; both "/usr" and a name without any slash give "/".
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
    // A time of zero or less counts as unknown, so an unset stamp does not show up as a date in
    // 1970.
    if (seconds <= 0)
        return std::nullopt;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos)));
}

// When the file came onto the disk: its birth time where the file system keeps one.
std::optional<Clock::time_point> birthTime(const std::string& path)
{
    struct statx sx {};
    // The call can succeed without delivering a birth time, so the returned mask is tested too. A
    // link is dated itself, not its target.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return std::nullopt;
    return fromTimespec(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
}

std::string stripEnding(std::string name, std::string_view ending)
{
    // Only the name is lower-cased, so the ending must be passed in lower case. The name has to be
    // longer than the ending: a file called just ".sh" keeps its name.
    if (name.size() > ending.size() && lower(name.substr(name.size() - ending.size())) == ending)
        name.resize(name.size() - ending.size());
    return name;
}

// "Tool-1.2.3-x86_64" -> "Tool": a release file's name without its version and machine.
std::string releaseStem(const std::string& name)
{
    // Starting at 1 keeps the stem from being empty, and the first match wins. A "v" counts only
    // when a digit follows: "Tool-v2" becomes "Tool", "Tool-viewer" stays whole.
    for (size_t i = 1; i + 1 < name.size(); ++i)
        if ((name[i] == '-' || name[i] == '_') && (std::isdigit(static_cast<unsigned char>(name[i + 1])) || name[i + 1] == 'v'))
            if (name[i + 1] != 'v' || (i + 2 < name.size() && std::isdigit(static_cast<unsigned char>(name[i + 2]))))
                return name.substr(0, i);
    // Reached only when no version was found. One ending is removed at most: "tool-linux-amd64"
    // becomes "tool-linux".
    for (std::string_view machine : {"-x86_64", "_x86_64", "-amd64", "_amd64", "-aarch64", "-arm64", "-linux"})
        if (endsWith(lower(name), machine))
            return name.substr(0, name.size() - machine.size());
    return name;
}

// The names a program file gives: its own, without a script or package ending, and its release stem.
void addProgramNames(std::vector<std::string>& names, const std::string& program)
{
    const std::string base = baseName(program);
    names.push_back(base);
    std::string stem = base;
    // The endings are tried one after another on the shrinking stem, so "Tool-1.2.AppImage"
    // contributes itself, "Tool-1.2" and "Tool". Repeated names are fine here, because the callers
    // drop duplicates.
    for (std::string_view ending : {".appimage", ".sh", ".py", ".bin", ".run"})
        stem = stripEnding(stem, ending);
    names.push_back(stem);
    names.push_back(releaseStem(stem));
}

void addIdNames(std::vector<std::string>& names, const std::string& id)
{
    if (id.empty())
        return;
    names.push_back(id);
    const auto parts = PathText::split(id, '.');
    // The last part of a long id is often the plain program name: "org.example.Tool" also adds
    // "Tool", while "example.tool" adds only itself.
    if (parts.size() >= 3)
        names.push_back(parts.back());
}

std::string idStem(const std::string& desktopId) { return stripEnding(desktopId, kDesktopEnding); }

// A Flatpak application id: reverse-DNS, at least three parts of letters, digits, "_" and "-".
bool isFlatpakId(const std::string& id)
{
    const auto parts = PathText::split(id, '.');
    // The id is later joined to an installation folder to form a path, so neither a slash nor a
    // ".." may pass. Counting the parts first also keeps front and back from being called on an
    // empty id.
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
    // This name becomes part of a path as well; the characters allowed below leave out both slash
    // and dot.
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
    // "python3.11" is shortened to "python" before the lookup. The full name is looked up as well,
    // so listed names that end in digits match as they stand.
    std::string base = baseName(program);
    // python3.11 and the like
    while (!base.empty() && (std::isdigit(static_cast<unsigned char>(base.back())) || base.back() == '.'))
        base.pop_back();
    return names.contains(base) || names.contains(baseName(program));
}

// The order in which icon sizes serve a list row best; unknown sizes come last.
int sizeRank(const std::string& size)
{
    static const std::vector<std::string> order = {"48x48", "64x64", "scalable", "128x128", "96x96", "256x256",
        "32x32", "512x512", "symbolic"};
    // The rank is the position in the list, lower being better: "48x48" gives 0, "scalable" 2 and
    // an unlisted size 9.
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
    // Only the last ending is cut, so "org.example.Tool.png" keeps its inner dots and becomes
    // "org.example.Tool".
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// The hicolor theme's and the pixmaps folders' icons, by name: where a list row finds its picture.
class IconIndex {
public:
    explicit IconIndex(const HomeLayout& layout)
    {
        for (const auto& folder : layout.iconFolders()) {
            // Pixmaps carry no size folder. Their rank of 1000 is worse than any rank from
            // sizeRank, so they serve only names the theme has no icon for, whichever folder is
            // read first.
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
        // An absolute path skips the index: it is used as given if it exists and has an icon
        // ending, and otherwise the row gets no picture.
        if (icon.front() == '/')
            return lexists(icon) && isIconFile(icon) ? icon : std::string();
        // The full name is tried first because the dots of "org.example.Tool" are part of the
        // name. Only then is a declared "tool.png" looked up as "tool".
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
        // The comparison is strict, so on equal ranks the path from the earlier folder stays.
        if (!inserted && rank < it->second.first)
            it->second = {rank, path};
    }
    std::unordered_map<std::string, std::pair<int, std::string>> m_best;
};

// GNOME Shell's record of when each application was last seen in use, by desktop-file id.
std::map<std::string, Clock::time_point> readUsage(const std::string& path)
{
    std::map<std::string, Clock::time_point> usage;
    // The limit asks for failure above 8 MiB, so a cut-off record is not parsed. The non-blocking
    // flag keeps the open from waiting if the path is a pipe. An unreadable record just means no
    // usage dates.
    auto text = fileio::readFile(path, 8u * 1024 * 1024, fileio::OverLimit::fail, O_NONBLOCK);
    if (!text)
        return usage;
    GMarkupParser parser{};
    // The parser takes a plain C callback, so the lambda may capture nothing; it reaches the
    // result map through the data pointer given when the context is created.
    parser.start_element = [](GMarkupParseContext*, const gchar* element, const gchar** names, const gchar** values,
                               gpointer data, GError**) {
        if (std::strcmp(element, "application") != 0)
            return;
        const char* id = nullptr;
        const char* seen = nullptr;
        // Names and values are parallel arrays, and the names end with a null pointer.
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
        // Text without leading digits leaves end at the start and is skipped, as are zero and
        // negative times.
        if (end == seen || seconds <= 0)
            return;
        auto& out = *static_cast<std::map<std::string, Clock::time_point>*>(data);
        const auto when = Clock::time_point(std::chrono::seconds(seconds));
        // An id that appears twice keeps its latest time, whatever the order in the file.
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

// Collects the names under which this application may have stored data, from its ids, window
// classes, program files and untranslated name. The first occurrence fixes the order. Comparison
// here is case-sensitive, so "Tool" and "tool" both stay.
std::vector<std::string> CatalogApp::dataNames() const
{
    std::vector<std::string> names;
    addIdNames(names, appId);
    for (const auto& id : desktopIds)
        addIdNames(names, idStem(id));
    for (const auto& wm : wmClasses)
        names.push_back(wm);
    if (program)
        addProgramNames(names, *program);
    if (realProgram)
        addProgramNames(names, *realProgram);
    // An AppImage's identity is the image file itself, so its file name and release stem count as
    // names too.
    if (kind == AppKind::appImage)
        addProgramNames(names, identity);
    names.push_back(untranslatedName);
    std::vector<std::string> unique;
    for (auto& n : names)
        if (!n.empty() && std::find(unique.begin(), unique.end(), n) == unique.end())
            unique.push_back(std::move(n));
    return unique;
}

// With a folder as identity this covers the folder and what lies below it; with a single file it
// comes down to that file.
bool CatalogApp::owns(const std::string& path) const { return isSameOrInside(path, identity); }

// Gives the names of an entry that need not have become an application, which is how broken
// entries get theirs. Without a resolved program it falls back to the one the Exec line declares,
// even though that may no longer exist.
std::vector<std::string> AppCatalog::entryNames(const DesktopEntry& entry, const std::optional<std::string>& program)
{
    std::vector<std::string> names;
    addIdNames(names, idStem(entry.id));
    names.push_back(entry.startupWMClass);
    if (program)
        addProgramNames(names, *program);
    else if (auto declared = DesktopEntries::execProgram(entry))
        addProgramNames(names, *declared);
    names.push_back(entry.untranslatedName);
    std::vector<std::string> unique;
    for (auto& n : names)
        if (!n.empty() && std::find(unique.begin(), unique.end(), n) == unique.end())
            unique.push_back(std::move(n));
    return unique;
}

bool AppCatalog::isAppImage(const std::string& path)
{
    // The ending alone is enough, without opening the file, so the answer holds even for a path
    // that does not exist.
    if (endsWith(lower(baseName(path)), ".appimage"))
        return true;
    // Non-blocking, so that a pipe at this path cannot stall the scan.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // From here the wrapper owns the descriptor and closes it on every return below.
    fileio::UniqueFd owned(fd);
    unsigned char head[11] = {};
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
        return false;
    // An AppImage is an ELF file with "AI" and the format type, 1 or 2, at bytes 8 to 10. The
    // literal is split because "\x7fE" would be read as one longer hex escape.
    return std::memcmp(head, "\x7f" "ELF", 4) == 0 && head[8] == 'A' && head[9] == 'I' && (head[10] == 1 || head[10] == 2);
}

std::vector<std::string> AppCatalog::userIconFiles(const HomeLayout& layout, const std::string& icon)
{
    std::vector<std::string> files;
    // The name is pasted into paths below, so it must be a single plain component; an icon given
    // as a path yields no files.
    if (icon.empty() || icon.find('/') != std::string::npos || icon == "." || icon == "..")
        return files;
    for (const auto& folder : layout.userIconFolders()) {
        // Looks through every theme and size and returns all matches, with no ranking, unlike the
        // icon index that picks one file per name.
        for (const auto& theme : FolderListing::names(folder)) {
            const std::string themeDir = folder + "/" + theme;
            for (const auto& size : FolderListing::names(themeDir)) {
                const std::string apps = themeDir + "/" + size + "/apps";
                for (std::string_view ending : {".png", ".svg", ".svgz", ".xpm"}) {
                    const std::string candidate = apps + "/" + icon + std::string(ending);
                    if (lexists(candidate))
                        files.push_back(candidate);
                }
            }
        }
    }
    return files;
}

AppCatalog::Options AppCatalog::sessionOptions() { return {DesktopEntries::currentDesktops(), DesktopEntries::interfaceLocale()}; }

const CatalogApp* AppCatalog::find(const std::string& identity) const
{
    // The result points into the catalogue's own list and is valid only as long as that list lives
    // and stays unchanged.
    for (const auto& app : m_apps)
        if (app.identity == identity)
            return &app;
    return nullptr;
}

std::set<std::string> AppCatalog::namesOfOthers(const CatalogApp* except) const
{
    std::set<std::string> names;
    // The exception is recognised by address, so it must point into this catalogue; an equal copy
    // would not be skipped. Passing null collects the names of all applications.
    for (const auto& app : m_apps)
        if (&app != except)
            for (const auto& n : app.dataNames())
                names.insert(lower(n));
    return names;
}

const CatalogApp* AppCatalog::ownerOf(const std::string& path, const CatalogApp* except) const
{
    for (const auto& app : m_apps) {
        if (&app == except)
            continue;
        // The program is compared separately because a system application's identity is its entry
        // file, while the program lies elsewhere.
        if (app.owns(path) || (app.realProgram && *app.realProgram == path))
            return &app;
    }
    return nullptr;
}

// Reads the entries of a home into a catalogue.
class AppCatalogReader {
public:
    AppCatalogReader(const HomeLayout& layout, const AppCatalog::Options& options)
        : m_layout(layout), m_options(options)
    {
        // These folders are shared between applications or hold the user's data. They are gathered
        // so that none of them, nor a folder around them, is taken for one application's own
        // folder.
        for (const auto& folder : {m_layout.home, m_layout.cacheHome, m_layout.configHome, m_layout.dataHome,
                 m_layout.stateHome, m_layout.binHome, m_layout.desktopEntries(), m_layout.autostart(),
                 m_layout.userUnits(), m_layout.icons(), m_layout.flatpakUser(), m_layout.flatpakAppData(),
                 m_layout.snapUserData(), m_layout.trash(), m_layout.home + "/.local", m_layout.home + "/.icons"})
            m_reserved.push_back(folder);
        for (const auto& f : m_layout.userProgramFolders())
            m_reserved.push_back(f);
        for (const auto& f : m_layout.userAppFolders())
            m_reserved.push_back(f);
        // Program paths are resolved before they are compared, so the reserved folders are too.
        // One that cannot be resolved keeps its spelling.
        for (auto& f : m_reserved)
            if (auto real = realPath(f))
                f = *real;
        // Both the configured and the resolved spelling are kept, so a program folder that is
        // itself a link still matches the resolved parent of a program.
        for (const auto& f : m_layout.userProgramFolders()) {
            m_programFolders.push_back(f);
            if (auto real = realPath(f))
                m_programFolders.push_back(*real);
        }
        for (const auto& f : m_layout.userAppFolders()) {
            m_appFolders.push_back(f);
            if (auto real = realPath(f); real && *real != f)
                m_appFolders.push_back(*real);
        }
        m_home = realPath(m_layout.home).value_or(m_layout.home);
        // An empty root means the system is looked at in place, and it switches off the root
        // handling in classify.
        m_systemRoot = m_layout.systemRoot.empty() ? std::string() : realPath(m_layout.systemRoot).value_or(m_layout.systemRoot);
    }

    AppCatalog read()
    {
        // The order of the folders decides which entry wins when two share an id, so collecting
        // has to finish folder by folder before anything is judged.
        for (const auto& folder : m_layout.applicationFolders())
            collect(folder, folder, 0);
        for (const auto& [path, id, folder] : m_found)
            take(path, id, folder);
        // Quiet entries are matched while application folders still have their full extent.
        // Launcher links come after the guard, so they follow the narrowed identities. Icons and
        // usage come last because they also look at the ids the quiet entries added.
        attachQuietEntries();
        guardFolders();
        linkLaunchers();
        finish();
        AppCatalog catalog;
        // The lists are moved out, which leaves the reader empty: one reader serves one read.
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
            // The link itself is examined, so linked folders are not descended into and cannot
            // form a loop. A linked entry file still passes and is judged later.
            if (::lstat(path.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                // The root has depth 0 and the deepest call has depth 2, so entries up to two
                // subfolders down are found.
                if (depth + 1 < kEntryDepth)
                    collect(root, path, depth + 1);
                continue;
            }
            if (!endsWith(name, kDesktopEnding))
                continue;
            const std::string id = DesktopEntries::fileId(root, path);
            // The id is claimed before the entry is read. A hidden entry in an earlier folder
            // therefore still masks a visible one with the same id in a later folder.
            if (!m_seenIds.insert(id).second)
                continue; // a more important folder has this id
            m_found.push_back({path, id, root});
        }
    }

    bool isUserFolder(const std::string& folder) const { return folder == m_layout.desktopEntries(); }

    void broken(const std::string& path, const std::string& id, std::vector<std::string> names, std::string name = {})
    {
        m_broken.push_back({path, id, name.empty() ? idStem(id) : std::move(name), false, std::move(names)});
    }

    void take(const std::string& path, const std::string& id, const std::string& folder)
    {
        const bool user = isUserFolder(folder);
        auto entry = DesktopEntries::read(path, id, m_options.locale);
        if (!entry) {
            // A link left pointing at a removed application's entry.
            struct stat st {};
            // The checks run left to right: the path is a link, and following it fails. The second
            // call reuses the buffer, which is fine only because the link test has already been
            // made.
            if (user && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
                broken(path, id, {idStem(id)});
            return;
        }
        // Hidden entries and other types leave no trace, not even as broken. An entry that is
        // merely not shown goes on, since it may still belong to an application.
        if (entry->type != "Application" || entry->hidden)
            return;
        const bool visible = !entry->noDisplay && DesktopEntries::shownIn(*entry, m_options.desktops);

        std::string flatpakId = entry->flatpakId;
        // Entries in Flatpak's own folders may lack an explicit id; the file name supplies it, so
        // "org.example.Tool.desktop" gives "org.example.Tool".
        if (flatpakId.empty() && (folder == m_layout.flatpakUserEntries() || folder == m_layout.flatpakSystemEntries()))
            flatpakId = idStem(id);
        if (!flatpakId.empty() && isFlatpakId(flatpakId)) {
            takePackaged(*entry, folder, visible, flatpakId, true);
            return;
        }
        std::string snap = entry->snapName;
        // Snap entry files are named after the snap and its app: "tool_viewer.desktop" gives
        // "tool". Without an underscore the whole stem is used.
        if (snap.empty() && folder == m_layout.snapDesktopEntries())
            snap = idStem(id).substr(0, idStem(id).find('_'));
        if (!snap.empty() && isSnapName(snap)) {
            // The instance key is cut off here, so "tool_dev" is looked up as "tool".
            takePackaged(*entry, folder, visible, snap.substr(0, snap.find('_')), false);
            return;
        }

        auto declared = DesktopEntries::execProgram(*entry);
        auto program = declared ? DesktopEntries::findProgram(*declared, m_layout) : std::nullopt;
        if (!program) {
            // An entry whose program is missing matters only in the user's own folder; elsewhere
            // it is passed over silently.
            if (!user)
                return;
            // This has to come before the entry is reported as broken, or a half-removed folder
            // would no longer appear as an application.
            if (auto remains = unfinishedRemoval(*entry, folder, declared)) {
                if (visible)
                    add(std::move(*remains), *entry);
                return;
            }
            broken(path, id, AppCatalog::entryNames(*entry, std::nullopt), entry->name);
            return;
        }
        if (!entry->tryExec.empty() && !DesktopEntries::findProgram(entry->tryExec, m_layout))
            return; // the specification hides it: its program is not installed
        // Otherwise every script run by one interpreter would share that interpreter's identity
        // and end up in a single row. If no script is found, the interpreter stays as the program.
        if (isInterpreter(*program))
            if (auto script = scriptOf(*entry))
                program = script;
        const std::string real = realPath(*program).value_or(*program);
        // Only the user's own undisplayed entries are remembered; the system's are dropped.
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
        // The program no longer exists and cannot be resolved, so the declared path stands in for
        // both arguments. For a missing ~/.local/tool/bin/tool this can still give ~/.local/tool,
        // which is accepted only if that folder is there.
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
            // Everything up to and including the interpreter is skipped. In "env python3 -u
            // /home/u/tool/main.py" the search starts after python3, passes over "-u" and returns
            // main.py.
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
            // The installation folder serves as identity, and its existence is the proof that the
            // package is installed. A user installation is preferred over a system one with the
            // same id.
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
                // A snap's size comes from its package files. The underscore in the prefix keeps
                // "tool" from also counting "tool-extra_3.snap".
                for (const auto& file : FolderListing::names(m_layout.snapPackages()))
                    if (startsWith(file, id + "_") && endsWith(file, ".snap"))
                        app.sizePaths.push_back(m_layout.snapPackages() + "/" + file);
            }
        }
        // No installation was found. This is checked before visibility, so a user's undisplayed
        // entry for a removed package is reported as broken too.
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
        // The test looks upwards: a folder is reserved if it is, or contains, a reserved one. With
        // nothing reserved inside it, ~/.local/tool is not reserved although ~/.local is.
        for (const auto& reserved : m_reserved)
            if (folder == reserved || isInside(reserved, folder))
                return true;
        return false;
    }

    // Whether a folder's name is one of the application's own names.
    static bool resembles(const std::string& folder, const std::vector<std::string>& names)
    {
        const std::string f = lower(baseName(folder));
        for (const auto& name : names) {
            const std::string n = lower(name);
            // Names of one or two letters would match too many folders by chance.
            if (n.size() < 3)
                continue;
            if (f == n)
                return true;
            // After the name a separator must follow: "Tool-1.2" resembles "tool", "toolbox" does
            // not. The length test comes first so that the indexed character exists.
            if (f.size() > n.size() && startsWith(f, n) && std::strchr("-_. ", f[n.size()]))
                return true;
        }
        return false;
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
        // The system root is asked first, so a root that lies below the home still counts as
        // system.
        if (!inSystemRoot && isInside(real, m_home)) {
            classifyUser(app, entry, real);
        } else {
            // With the root "/mnt/sys", "/mnt/sys/opt/tool/run" becomes "/opt/tool/run", so the
            // later tests see the same paths as on a running system.
            const std::string systemPath = inSystemRoot ? real.substr(m_systemRoot.size()) : real;
            classifySystem(app, entry, folder, systemPath);
        }
        return app;
    }

    void classifyUser(CatalogApp& app, const DesktopEntry& entry, const std::string& real)
    {
        app.identity = real;
        const std::string dir = parentOf(real);
        // The order of the cases matters: an AppImage is recognised wherever it lies, then a file
        // directly in a program folder, then anything below an applications folder. Only what is
        // left has to be judged by its surroundings.
        if (AppCatalog::isAppImage(real)) {
            app.kind = AppKind::appImage;
        } else if (std::find(m_programFolders.begin(), m_programFolders.end(), dir) != m_programFolders.end()) {
            app.kind = AppKind::userProgram;
        } else if (auto root = appFolderOf(real)) {
            // The first component below the applications folder is the application. With
            // ~/Applications as root, ~/Applications/Tool/bin/tool gives the folder
            // ~/Applications/Tool, while a file lying directly in the root is a single program.
            const std::string child = *root + "/" + PathText::components(real.substr(root->size() + 1)).front();
            app.kind = child == real ? AppKind::userProgram : AppKind::appFolder;
            app.identity = child;
        } else {
            // The guess is the program's folder, or the one above if that is "bin":
            // ~/.local/tool/bin/tool gives ~/.local/tool. It counts as the application's folder
            // only if all three tests below agree; otherwise the identity stays the file alone.
            std::string candidate = dir;
            if (baseName(candidate) == "bin")
                candidate = parentOf(candidate);
            auto names = AppCatalog::entryNames(entry, real);
            if (isInHiddenFolder(candidate) && !isReserved(candidate) && resembles(candidate, names)) {
                app.kind = AppKind::appFolder;
                app.identity = candidate;
            } else {
                app.kind = AppKind::userManaged;
            }
        }
        // The applications-folder case above did not ask about reserved folders, so a child that
        // contains one falls back to the file here.
        if (app.kind == AppKind::appFolder && isReserved(app.identity)) {
            app.kind = AppKind::userManaged;
            app.identity = real;
        }
        app.sizePaths = {app.identity};
        app.added = birthTime(app.identity);
    }

    // Below one of the home's hidden folders (~/.local, ~/.tool): where programs keep themselves,
    // never among the user's documents.
    bool isInHiddenFolder(const std::string& path) const
    {
        if (!isInside(path, m_home))
            return false;
        // Two components are needed and the first must start with a dot: ~/.local/tool passes,
        // ~/.local itself and ~/Documents/tool do not.
        const auto parts = PathText::components(path.substr(m_home.size()));
        return parts.size() >= 2 && parts.front().front() == '.';
    }

    std::optional<std::string> appFolderOf(const std::string& path) const
    {
        for (const auto& root : m_appFolders)
            if (isInside(path, root))
                return root;
        return std::nullopt;
    }

    void classifySystem(CatalogApp& app, const DesktopEntry& entry, const std::string& folder, const std::string& systemPath)
    {
        // The entry file, not the program, identifies a system application, so entries that start
        // the same program stay apart unless one package owns them.
        app.identity = entry.path;
        // The package's own entry: this one, or the system's entry that a user's copy of it hides.
        std::optional<std::string> shipped;
        if (!isUserFolder(folder)) {
            // The package database records paths as seen from inside the system, so the root's
            // prefix is removed before asking for the owner.
            shipped = !m_layout.systemRoot.empty() && startsWith(entry.path, m_layout.systemRoot + "/")
                ? entry.path.substr(m_layout.systemRoot.size())
                : entry.path;
        } else {
            // A user's copy belongs to no package itself. The first system folder holding an entry
            // with the same id supplies the path to ask about.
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
                // The size comes from the package's own record, so no paths to measure are set on
                // this branch.
                app.declaredBytes = owner->installedBytes;
                app.added = owner->installed;
                return;
            }
        }
        app.kind = AppKind::systemOther;
        const std::string opt = "/opt/";
        // A program in a folder below /opt is measured by that whole folder: "/opt/tool/bin/app"
        // gives "tool" under the layout's opt folder. A file directly in /opt, or a program
        // elsewhere, is measured alone.
        if (startsWith(systemPath, opt) && systemPath.find('/', opt.size()) != std::string::npos)
            app.sizePaths = {m_layout.systemOpt() + "/" + systemPath.substr(opt.size(), systemPath.find('/', opt.size()) - opt.size())};
        else
            app.sizePaths = {*app.realProgram};
        app.added = birthTime(app.sizePaths.front());
    }

    // Entries of one application go together: one row each.
    void add(CatalogApp app, const DesktopEntry& entry)
    {
        // A package gets one row however many entries it ships; other applications are joined by
        // identity. The prefix keeps package names apart from paths.
        const std::string key = app.kind == AppKind::systemPackage ? "dpkg:" + app.package : app.identity;
        auto it = m_byKey.find(key);
        // The first entry of an application fixes its name, icon and version. Later ones only add
        // their path, id and window class.
        if (it == m_byKey.end()) {
            app.name = entry.name.empty() ? idStem(entry.id) : entry.name;
            app.untranslatedName = entry.untranslatedName;
            if (app.version.empty())
                app.version = entry.version;
            app.iconName = entry.icon;
            // An index is stored rather than a pointer, because the list moves its elements as it
            // grows. Taken before the push, the size is the index of the new element.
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

    void attachQuietEntries()
    {
        for (const auto& quiet : m_quiet) {
            for (auto& app : m_apps) {
                // The extra entries matter for removal only, so other kinds are passed over. A
                // quiet entry goes to the first application that matches, and one without a match
                // is dropped.
                if (!isRemovable(app.kind))
                    continue;
                if (app.owns(quiet.realProgram) || (app.realProgram && *app.realProgram == quiet.realProgram)) {
                    app.entries.push_back(quiet.path);
                    app.desktopIds.push_back(quiet.id);
                    break;
                }
            }
        }
    }

    // A folder that holds another application's files is no single application's to remove.
    void guardFolders()
    {
        for (auto& app : m_apps) {
            if (app.kind != AppKind::appFolder)
                continue;
            for (const auto& other : m_apps) {
                if (&other == &app || other.identity == app.identity)
                    continue;
                const bool holdsOther = isInside(other.identity, app.identity)
                    || (other.realProgram && isInside(*other.realProgram, app.identity));
                // Overlap counts in both directions. Changes take effect at once, so applications
                // examined later are compared with identities already narrowed.
                if (holdsOther || isInside(app.identity, other.identity)) {
                    app.kind = AppKind::userManaged;
                    // The identity shrinks from the folder to the program file. The lookup by key
                    // is not updated, so no entry may be added after this pass.
                    app.identity = app.realProgram.value_or(app.identity);
                    app.sizePaths = {app.identity};
                    break;
                }
            }
        }
    }

    // Links in the user's program folders that start an application go with it.
    void linkLaunchers()
    {
        for (const auto& folder : m_layout.userProgramFolders()) {
            for (const auto& name : FolderListing::names(folder)) {
                const std::string link = folder + "/" + name;
                struct stat st {};
                // Only links are launchers here; a regular file in these folders is a program of
                // its own. Links whose target is gone are skipped below.
                if (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
                    continue;
                auto real = realPath(link);
                if (!real)
                    continue;
                for (auto& app : m_apps) {
                    if (!isRemovable(app.kind) || app.identity == link)
                        continue;
                    // The resolved target decides: a link to ~/.local/tool/bin/tool belongs to the
                    // application whose identity is ~/.local/tool. Each link is given to one
                    // application at most.
                    if (app.owns(*real)) {
                        app.launcherLinks.push_back(link);
                        break;
                    }
                }
            }
        }
    }

    void finish()
    {
        // The icon index and the usage record are built once and then serve every application.
        const IconIndex icons(m_layout);
        const auto usage = readUsage(m_layout.gnomeShellAppState());
        for (auto& app : m_apps) {
            app.iconPath = icons.find(app.iconName);
            for (const auto& id : app.desktopIds) {
                // The latest time over all of an application's ids wins; with none on record the
                // field stays unset.
                if (auto it = usage.find(id); it != usage.end() && (!app.lastUsed || it->second > *app.lastUsed))
                    app.lastUsed = it->second;
            }
        }
    }

    // Layout and options are held by reference and must outlive the reader, which holds for a
    // reader used within a single call.
    const HomeLayout& m_layout;
    const AppCatalog::Options& m_options;
    std::string m_home;
    std::string m_systemRoot;
    std::vector<std::string> m_reserved;
    std::vector<std::string> m_programFolders;
    std::vector<std::string> m_appFolders;
    std::set<std::string> m_seenIds;
    std::vector<Found> m_found;
    std::vector<Quiet> m_quiet;
    std::vector<CatalogApp> m_apps;
    // Maps an application's key to its position in the list, which stays right because
    // applications are only appended, never removed or reordered, while entries are being taken.
    std::map<std::string, size_t> m_byKey;
    std::vector<BrokenEntry> m_broken;
};

AppCatalog AppCatalog::read(const HomeLayout& layout, const Options& options)
{
    return AppCatalogReader(layout, options).read();
}

} // namespace zelvo
