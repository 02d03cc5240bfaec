/*
 * Finds what installed and already removed applications keep in the user's folders, and uninstalls
 * on request. A scan reads the catalog and the data folders once into a ScanContext, derives
 * leftovers and orphans from it, and publishes the identities it measured under m_lock. An execute
 * run reads a fresh context, admits its targets against those published sets, then analyses,
 * quits, records its intent, deletes, checks and logs, with one Run carrying the state between the
 * steps. Leftovers and orphans pass the DeletionGuard when found, and it goes along again to
 * SafeDelete. The remains file links an unfinished run to later scans.
 */
#include "apps/UninstallEngine.h"

#include "apps/DesktopEntry.h"
#include "apps/DockCleaner.h"
#include "apps/LaunchItems.h"
#include "base/CancelToken.h"
#include "base/FolderListing.h"
#include "base/JSONFile.h"
#include "base/SizeMeter.h"
#include "base/Uuid.h"
#include "platform/FileFlags.h"
#include "platform/HeldPath.h"
#include "platform/SysFiles.h"
#include "platform/SystemTools.h"
#include "platform/UserProcesses.h"
#include "safety/Deletability.h"
#include "safety/DeletionGuard.h"
#include "safety/LiveCacheGuard.h"
#include "safety/PathPolicy.h"
#include "safety/RealPaths.h"
#include "safety/SafeDelete.h"
#include "store/AppPaths.h"
#include "store/LogStore.h"
#include "text/Format.h"
#include "text/I18n.h"
#include "text/PathText.h"
#include "text/Unicode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include <pwd.h>
#include <sys/stat.h>

namespace zelvo {

namespace {

using platform::sysfiles::isDirectory;
using platform::sysfiles::realPath;

bool lexists(const std::string& path) { return PathPolicy::exists(path); }
bool isInside(const std::string& path, const std::string& folder) { return PathText::isBelow(path, folder); }

using PathText::endsWith;
using PathText::startsWith;
using Tool = platform::SystemTools::Tool;

std::string lower(std::string_view text) { return unicode::lower(text); }

std::string lastComponent(std::string_view path)
{
    // Trailing slashes go first, so "/a/b/" gives "b" and not an empty name. The loop stops at one
    // character, which keeps "/" itself from being eaten; its last component then comes out empty,
    // so a caller that looks at the first character needs a path below the root.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void report(const UninstallEngine::ProgressCallback& onProgress, std::string phase, int64_t percent,
    std::optional<std::string> detail = std::nullopt)
{
    if (onProgress)
        onProgress(UninstallProgress(std::move(phase), percent, std::move(detail)));
}

std::string stem(const std::string& fileName, std::string_view ending)
{
    // A name without the ending comes back whole, so callers need no check of their own: with the
    // ending ".desktop", "painter.desktop" gives "painter" and "painter" stays "painter". The
    // comparison is on the exact text of the ending.
    return endsWith(fileName, ending) ? fileName.substr(0, fileName.size() - ending.size()) : fileName;
}

// The first line of a tool's complaint, for a failure reason.
std::string firstLine(const std::string& text)
{
    // Leading blank lines and indentation are skipped before the line is cut, so "\n  error:
    // busy\nmore" gives "error: busy". Text of nothing but blanks gives an empty string, which
    // uninstallFlatpak replaces with a general reason.
    const size_t start = text.find_first_not_of(" \n\t");
    if (start == std::string::npos)
        return {};
    const size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The order an application's own files go in: its data first, then its icons and program links,
// then the application itself, its menu entries last, so that an uninstall stopped halfway leaves
// the application listed rather than a menu entry without its program.
int removalRank(LeftoverKind kind)
{
    // Rank 3 is what analyseApps tests for to put a path after the application instead of before
    // it. The gap between 1 and 3 is where the application itself goes: it has no rank,
    // analyseApps places it by hand. A kind not listed here counts as data and goes first.
    switch (kind) {
    case LeftoverKind::icon:
    case LeftoverKind::other: return 1;
    case LeftoverKind::desktopEntry: return 3;
    default: return 0;
    }
}

// A unit's enabling link goes before the unit itself: a link left behind without its unit names
// nothing a later scan can trace back to the application.
bool enablesUnit(const std::string& path)
{
    // The test is on the folder that holds the link, not on the link: a path without a slash has
    // an empty folder. The view points into `path`, so it must not outlive this call.
    const size_t slash = path.rfind('/');
    const std::string_view folder = std::string_view(path).substr(0, slash == std::string::npos ? 0 : slash);
    return LaunchItems::isEnablementFolderName(folder);
}

// How often a running uninstall brings its clean-log entry up to date.
constexpr auto kLogRefresh = std::chrono::seconds(1);

// Whether `path`, resolved now, still leads to the object a scan measured.
bool leadsTo(const std::string& path, const ItemIdentity& scanned)
{
    // The item is looked up by name below an opened parent folder, so the comparison is made
    // against the folder actually held, not against a path that could resolve differently a moment
    // later. A parent that cannot be opened or an item that cannot be read counts as changed.
    const HeldPath::Opened opened = HeldPath::openParent(path);
    struct stat item {};
    return opened.parent && platform::FileFlags::current()->statAt(opened.parent->fd.get(), opened.parent->name.c_str(), &item) == 0
        && HeldPath::matches(scanned, *opened.parent, item);
}

} // namespace

// MARK: engine

UninstallEngine& UninstallEngine::shared()
{
    // Allocated once and not destroyed, so work still running on another thread while the program
    // exits does not meet a destructed engine. In capture mode the engine starts without enforcing
    // issued targets.
    static UninstallEngine* engine
        = new UninstallEngine(Options{HomeLayout::current(), !AppPaths::isCaptureMode(), nullptr, {}});
    return *engine;
}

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

void UninstallEngine::setIssuedTargetsForTest(const std::vector<std::string>& apps, const std::vector<std::string>& orphans)
{
    // Both maps are built before the lock is taken, since measuring touches the disk. The
    // applications get no leftovers record, which is different from an empty one: a later run then
    // has no list to hold their leftovers against and does not refuse them as unseen.
    std::map<std::string, IssuedApp> issuedApps;
    for (const auto& path : apps)
        issuedApps[path] = IssuedApp{HeldPath::measure(path), std::nullopt};
    std::map<std::string, std::optional<ItemIdentity>> issuedOrphans;
    for (const auto& path : orphans)
        issuedOrphans[path] = HeldPath::measure(path);
    std::lock_guard guard(m_lock);
    m_issuedApps = std::move(issuedApps);
    m_issuedOrphans = std::move(issuedOrphans);
}

AppCatalog::Options UninstallEngine::catalogOptions() const
{
    return m_options.catalogOptions ? m_options.catalogOptions() : AppCatalog::sessionOptions();
}

AppCatalog UninstallEngine::catalog(const CancelTokenPtr& cancel) const
{
    return AppCatalog::read(layout(), catalogOptions(), cancel);
}

std::optional<int64_t> UninstallEngine::daysSince(std::optional<Clock::time_point> date, Clock::time_point now)
{
    if (!date)
        return std::nullopt;
    // A date at or before 1970 is treated like a missing one, because a zero time stamp would
    // otherwise show as an application unused for decades.
    const double since1970 = std::chrono::duration<double>(date->time_since_epoch()).count();
    if (!(since1970 > 0))
        return std::nullopt;
    const double seconds = std::chrono::duration<double>(now - *date).count();
    // Whole days, cut toward zero: 36 hours are 129600 seconds, 1.5 days, so 1. A date 12 hours in
    // the future gives -0.5 and so 0, while one 36 hours ahead gives -1, so callers can see a
    // negative number.
    return static_cast<int64_t>(std::trunc(seconds / 86400.0));
}

InstalledApp UninstallEngine::installedApp(const CatalogApp& c, const std::optional<int64_t>& size, Clock::time_point now) const
{
    InstalledApp app;
    app.name = c.name;
    app.path = c.identity;
    // An empty id or version becomes "none", so later code can test for presence alone. isSelf and
    // the remains records both read bundleId that way.
    app.bundleId = c.appId.empty() ? std::nullopt : std::optional(c.appId);
    app.version = c.version.empty() ? std::nullopt : std::optional(c.version);
    // An unmeasured application stays apart from one of zero bytes through sizeKnown; both have to
    // be set together. scan and plan pass a size when each of the paths could be measured, or when
    // the package declares one.
    if (size) {
        app.sizeBytes = *size;
        app.sizeKnown = true;
    }
    app.lastUsedDays = daysSince(c.lastUsed, now);
    app.installedDays = daysSince(c.added, now);
    app.kind = c.kind;
    app.package = c.package;
    app.desktopEntry = c.entries.empty() ? std::string() : c.entries.front();
    app.iconPath = c.iconPath;
    return app;
}

// MARK: what a scan reads once

// One leftover an uninstall left behind, remembered so that later scans offer it again.
struct UninstallRemain {
    // The path is what identifies a record: recordIntent adds none for a path already listed, and
    // a scan drops a record once its path is gone or an application has it again. The name and id
    // serve to show the row and to ask whether its owner is running.
    std::string name;
    std::string id;
    std::string path;
    double time = 0; // milliseconds since 1970
    bool operator==(const UninstallRemain&) const = default;
};

void to_json(nlohmann::json& json, const UninstallRemain& r)
{
    json = nlohmann::json{{"name", r.name}, {"id", r.id}, {"path", r.path}, {"time", r.time}};
}

void from_json(const nlohmann::json& json, UninstallRemain& r)
{
    // A key missing from an older or shortened record falls back to an empty text or zero instead
    // of failing the whole list.
    r.name = json.value("name", std::string());
    r.id = json.value("id", std::string());
    r.path = json.value("path", std::string());
    r.time = json.value("time", 0.0);
}

struct UninstallEngine::ScanContext {
    // Applications are referred to by their place in this catalog: iconUsers holds indexes into
    // it, and leftovers works out an index from the address of the CatalogApp. The catalog must
    // therefore stay as it is once the context is built, and applications handed to leftovers
    // should come from it.
    AppCatalog catalog;
    DeletionGuard guard;
    CancelTokenPtr cancel;

    // The listings of the places data is kept in, each entry once by its name without letter case
    // (a hidden folder of the home by its name without the dot).
    std::vector<LeftoverPlace> places;
    // Runs parallel to `places`: placeEntries[p] is the listing of places[p]. entriesByName stores
    // pairs of both indexes, so a place with nothing in it still needs its empty list here.
    std::vector<std::vector<std::string>> placeEntries;
    std::unordered_map<std::string, std::vector<std::pair<size_t, size_t>>> entriesByName;
    std::vector<std::string> flatpakHomes;
    std::vector<std::string> snapHomes;
    bool flatpakPresent = false;
    bool snapdPresent = false;

    // The user's startup entries and units, with the program each starts as it really is.
    std::vector<LaunchItems::AutostartEntry> autostart;
    // Same length and order as `autostart`, as unitPrograms is to `units`; both are read by index
    // together. An entry without a usable program keeps an empty slot so that the later ones do
    // not shift.
    std::vector<std::optional<std::string>> autostartPrograms;
    std::vector<LaunchItems::UnitFile> units;
    std::vector<std::optional<std::string>> unitPrograms;

    // How many applications claim each id (with its letter case), and each name or id without it.
    std::unordered_map<std::string, int> idClaims;
    std::unordered_map<std::string, int> nameClaims;
    // The user's icon files by icon name, and the applications that show each icon file (by the
    // file it really is).
    std::unordered_map<std::string, std::vector<std::string>> iconFiles;
    std::unordered_map<std::string, std::vector<int>> iconUsers;

    std::vector<UninstallRemain> remains;

    // The file a path really is; each folder is resolved once per scan.
    std::string real(const std::string& path) const { return realPaths.resolved(path); }
    RealPaths realPaths;

    ScanContext(AppCatalog c, const HomeLayout& layout, CancelTokenPtr token)
        : catalog(std::move(c)), guard(layout), cancel(std::move(token))
    {
    }
    bool cancelled() const { return isCancelled(cancel); }
};

namespace {

std::string fold(std::string_view name) { return lower(name); }

// The names an application's data may be under, as this scan may use them: distinctive, and
// claimed by no other application (`ownClaims` is 1 for an installed application's own names).
struct SelectedNames {
    std::vector<std::string> ids;   // compared with their case
    std::set<std::string> folded;   // compared without
};

SelectedNames selectNames(const AppNames& names, const UninstallEngine::ScanContext& ctx, int ownClaims)
{
    // An installed application has counted itself once, so with ownClaims 1 a count of 1 is its
    // own and 2 means that another one uses the name too. For a removed application ownClaims is
    // 0, and one installed claimant is enough to withhold the name.
    auto unclaimed = [&](const std::unordered_map<std::string, int>& claims, const std::string& key) {
        const auto it = claims.find(key);
        return it == claims.end() || it->second <= ownClaims;
    };
    SelectedNames out;
    // An id is another application's only when that one has the very id; a name, when another
    // application has it (or an id of it) in any letter case.
    for (const auto& id : names.ids)
        if (UninstallEngine::isDistinctiveName(id) && unclaimed(ctx.idClaims, id))
            out.ids.push_back(id);
    for (const auto& name : names.names)
        if (UninstallEngine::isDistinctiveName(name) && unclaimed(ctx.nameClaims, fold(name)))
            out.folded.insert(fold(name));
    return out;
}

// An icon file named by a path in the user's icon folders (at <theme>/<size>/apps/ or in pixmaps):
// the icon's name; none for a file anywhere else.
std::optional<std::string> iconNameOfPath(const std::string& path, const HomeLayout& layout)
{
    for (const auto& folder : layout.userIconFolders()) {
        if (!isInside(path, folder))
            continue;
        // Exactly four parts below the icon folder are accepted: "hicolor/48x48/apps/painter.png"
        // gives "painter". A file at another depth, or under a folder such as "mimetypes" in place
        // of "apps", is not taken for an application's icon.
        const auto parts = PathText::components(path.substr(folder.size()));
        if (parts.size() == 4 && parts[2] == "apps")
            return parts[3].substr(0, parts[3].rfind('.'));
    }
    const std::string pixmaps = layout.dataHome + "/pixmaps";
    // Only a file lying directly in pixmaps counts; a further slash after the folder name rules it
    // out. The name is cut at its last dot, so "org.example.Painter.png" gives
    // "org.example.Painter", and a file without a dot keeps its whole name.
    if (isInside(path, pixmaps) && path.find('/', pixmaps.size() + 1) == std::string::npos) {
        const std::string file = lastComponent(path);
        return file.substr(0, file.rfind('.'));
    }
    return std::nullopt;
}

bool isImageName(const std::string& name)
{
    const std::string l = lower(name);
    return endsWith(l, ".png") || endsWith(l, ".svg") || endsWith(l, ".svgz") || endsWith(l, ".xpm");
}

} // namespace

std::shared_ptr<UninstallEngine::ScanContext> UninstallEngine::context(AppCatalog catalog, const CancelTokenPtr& cancel) const
{
    // From here on the steps build on one another: the guard needs the applications, the name
    // claims need the catalog, the icon users need the icon files. A cancelled call returns the
    // context half filled, so callers have to ask cancelled() before they rely on it.
    auto ctx = std::make_shared<ScanContext>(std::move(catalog), layout(), cancel);
    const auto& apps = ctx->catalog.apps();
    if (ctx->cancelled())
        return ctx;
    ctx->guard.setApplications(ctx->catalog.applicationFiles(), ctx->catalog.applicationNames());

    // Names, once for all applications.
    for (const auto& app : apps) {
        if (ctx->cancelled())
            return ctx;
        const AppNames names = app.dataNames();
        // Sets, so that an application listing the same name twice, or in two spellings that fold
        // alike, adds one claim and not two. With two it would look like a name shared with
        // another application, and selectNames would withhold its own data from it.
        std::set<std::string> ids(names.ids.begin(), names.ids.end());
        std::set<std::string> folded;
        for (const auto& name : names.all())
            folded.insert(fold(name));
        for (const auto& id : ids)
            ++ctx->idClaims[id];
        for (const auto& name : folded)
            ++ctx->nameClaims[name];
    }

    ctx->places = leftoverPlaces();
    for (size_t p = 0; p < ctx->places.size(); ++p) {
        const LeftoverPlace& place = ctx->places[p];
        const bool home = place.dir == layout().home;
        std::vector<std::string> entries;
        for (auto& entry : FolderListing::names(place.dir)) {
            if (home) {
                // Of the home, only its hidden folders: an application's own data folder (~/.atom).
                struct stat st {};
                // lstat looks at the entry itself, so a hidden link to a folder is left out along
                // with hidden files. The length test drops a lone ".", which would leave an empty
                // name once its dot is removed.
                if (entry.size() < 2 || entry.front() != '.' || ::lstat((place.dir + "/" + entry).c_str(), &st) != 0
                    || !S_ISDIR(st.st_mode))
                    continue;
            }
            entries.push_back(std::move(entry));
        }
        for (size_t e = 0; e < entries.size(); ++e) {
            const std::string& entry = entries[e];
            // The dot of a home folder is dropped for the index alone, so "~/.atom" and "atom" in
            // the config folder are both found under "atom". The listing keeps the real entry
            // name, from which namedData builds the path.
            const std::string name = home ? entry.substr(1) : entry;
            // Names of the desktop itself stay in the listing but are not indexed, so a lookup by
            // name cannot reach them, whatever an application calls itself.
            if (!isDesktopName(name))
                ctx->entriesByName[fold(name)].emplace_back(p, e);
        }
        // Pushed once per place, after its index pairs were made from the same order. Skipping a
        // place or sorting the list here would make entriesByName point at the wrong files.
        ctx->placeEntries.push_back(std::move(entries));
        if (ctx->cancelled())
            return ctx;
    }
    ctx->flatpakHomes = FolderListing::names(layout().flatpakAppData());
    ctx->snapHomes = FolderListing::names(layout().snapUserData());
    // A Flatpak or Snap home counts only where that system is installed: without it, a folder of
    // that name is just the user's.
    ctx->flatpakPresent = isDirectory(layout().flatpakUser()) || isDirectory(layout().flatpakSystem())
        || lexists(layout().systemRoot + "/usr/bin/flatpak");
    ctx->snapdPresent = lexists(layout().systemRoot + "/usr/lib/snapd/snapd")
        || lexists(layout().systemRoot + "/usr/libexec/snapd/snapd") || isDirectory(layout().snapPackages());

    ctx->autostart = LaunchItems::autostartEntries(layout(), {}, "");
    for (const auto& a : ctx->autostart)
        ctx->autostartPrograms.push_back(a.program ? std::optional(ctx->real(*a.program)) : std::nullopt);
    ctx->units = LaunchItems::userUnits(layout());
    // Only an absolute path is resolved. A unit that names its program in another way keeps an
    // empty slot, and leftovers then does not attribute that unit to an application.
    for (const auto& u : ctx->units)
        ctx->unitPrograms.push_back(u.program && !u.program->empty() && u.program->front() == '/'
                ? std::optional(ctx->real(*u.program))
                : std::nullopt);

    // The user's icons by name, and who shows each file.
    for (const auto& folder : layout().userIconFolders())
        for (const auto& theme : FolderListing::names(folder))
            for (const auto& size : FolderListing::names(folder + "/" + theme)) {
                // The key is the file name without its last ending, so the sizes of one icon, such
                // as 48x48/apps/painter.png and scalable/apps/painter.svg, collect under "painter"
                // and are proposed together.
                const std::string apps = folder + "/" + theme + "/" + size + "/apps";
                for (const auto& file : FolderListing::names(apps))
                    if (isImageName(file))
                        ctx->iconFiles[file.substr(0, file.rfind('.'))].push_back(apps + "/" + file);
            }
    for (const auto& file : FolderListing::names(layout().dataHome + "/pixmaps"))
        if (isImageName(file))
            ctx->iconFiles[file.substr(0, file.rfind('.'))].push_back(layout().dataHome + "/pixmaps/" + file);
    for (size_t i = 0; i < apps.size(); ++i) {
        const std::string& icon = apps[i].iconName;
        if (icon.empty())
            continue;
        std::vector<std::string> files;
        if (icon.front() == '/') {
            files.push_back(icon);
        } else if (icon.find('/') == std::string::npos) {
            // The ending is cut only when it is that of an image. An icon name may contain dots
            // itself: "org.example.Painter" has to stay whole, while "painter.png" becomes
            // "painter". Cutting at the last dot in both cases would look up "org.example".
            const std::string name = isImageName(icon) ? icon.substr(0, icon.rfind('.')) : icon;
            if (auto it = ctx->iconFiles.find(name); it != ctx->iconFiles.end())
                files = it->second;
        }
        // Counted by the file it resolves to, so two applications reaching one picture through a
        // link and directly are both entered as its users. leftovers compares these indexes with
        // its own to tell a shared icon.
        for (const auto& file : files)
            ctx->iconUsers[ctx->real(file)].push_back(static_cast<int>(i));
    }

    JSONFile<std::vector<UninstallRemain>> store(remainsFile(), {});
    ctx->remains = store.load();
    return ctx;
}

std::filesystem::path UninstallEngine::remainsFile() const
{
    return m_options.remainsFile.empty() ? AppPaths::dataDirectory() / "uninstall-remains.json" : m_options.remainsFile;
}

UninstallScanResult UninstallEngine::scan(const ProgressCallback& onProgress, const CancelTokenPtr& cancel)
{
    // Scans run one after another for their whole length, while m_lock is held just for the moment
    // the results are published. A run can therefore read the issued targets while a scan is busy,
    // and sees either the former sets or the new ones.
    std::lock_guard order(m_scanOrder);
    const auto start = Clock::now();
    UninstallScanResult stopped;
    stopped.cancelled = true;
    report(onProgress, L("枚举应用"), 6);
    const auto ctx = context(catalog(cancel), cancel);
    if (ctx->cancelled())
        return stopped;
    const auto& list = ctx->catalog.apps();
    report(onProgress, L("读取应用信息"), 24, Lp("{0} 个应用", static_cast<int64_t>(list.size())));
    if (ctx->cancelled())
        return stopped;

    report(onProgress, L("统计应用体积"), 48);
    std::vector<std::string> measured;
    {
        // Applications may name the same path. It is measured once here and still counted below
        // for each application that lists it.
        std::set<std::string> seen;
        for (const auto& app : list)
            for (const auto& path : app.sizePaths)
                if (seen.insert(path).second)
                    measured.push_back(path);
    }
    const auto sizes = SizeMeter::measureMany(measured, kMeasureWidth, cancel);
    if (ctx->cancelled())
        return stopped;
    const auto now = Clock::now();

    std::vector<InstalledApp> installed;
    installed.reserve(list.size());
    for (const auto& c : list) {
        std::optional<int64_t> size;
        if (!c.sizePaths.empty()) {
            int64_t sum = 0;
            // One unmeasured path makes the total unknown, since a partial sum would pass for the
            // real size. With paths of 300 and 200 bytes of which the second failed, the
            // application is shown without a size, not with 300.
            bool known = true;
            for (const auto& path : c.sizePaths) {
                auto it = sizes.find(path);
                known = known && it != sizes.end();
                sum += it == sizes.end() ? 0 : it->second;
            }
            if (known)
                size = sum;
        } else if (c.declaredBytes) {
            size = c.declaredBytes;
        }
        InstalledApp app = installedApp(c, size, now);
        // The last use decides where it is known: used 10 days ago and installed 400 days ago is
        // not idle. Without it the age of the installation stands in, with twice the limit, 360
        // days instead of 180. With neither date the application does not count as idle.
        if (app.lastUsedDays)
            app.idle = *app.lastUsedDays >= 180;
        else
            app.idle = app.installedDays && *app.installedDays >= 360;
        installed.push_back(std::move(app));
    }
    std::stable_sort(installed.begin(), installed.end(), [](const auto& a, const auto& b) { return a.sizeBytes > b.sizeBytes; });

    // What an uninstall of each application would remove is measured now: the uninstall removes
    // those objects only, wherever a path leads by then.
    std::map<std::string, IssuedApp> issuedApps;
    std::vector<std::string> toMeasure;
    // Parallel to toMeasure: the loop after the measuring reads both at the same index, so the two
    // must grow together. The raw pointers stay valid while issuedApps gains entries, because
    // std::map does not move its nodes; they are not used after the map is moved into the member.
    std::vector<std::pair<IssuedApp*, std::optional<std::string>>> measuredFor; // the leftover's path; none: the identity
    for (const auto& c : list) {
        if (ctx->cancelled())
            return stopped;
        // The record is made before the check of the kind, so an application this engine cannot
        // remove is issued too. admitTargets can then answer with how that kind is managed instead
        // of calling the path unknown.
        IssuedApp& issued = issuedApps[c.identity];
        if (!isRemovable(c.kind))
            continue;
        // An empty record says that the leftovers were looked for, whereas a missing one says
        // nothing is known. admitTargets and analyseApps refuse what was not measured only in the
        // first case, so this has to be set even when no leftover turns up.
        issued.leftovers.emplace();
        toMeasure.push_back(c.identity);
        measuredFor.emplace_back(&issued, std::nullopt);
        for (auto& [path, kind] : leftovers(c, *ctx).leftovers) {
            toMeasure.push_back(path);
            measuredFor.emplace_back(&issued, std::move(path));
        }
    }
    const auto identities = HeldPath::measureMany(toMeasure, cancel);
    if (ctx->cancelled())
        return stopped;
    // A leftover that could not be measured is left out of the record, so a run that meets it
    // later treats it as not seen. For the application itself the empty identity is kept and leads
    // admitTargets to the same refusal.
    for (size_t i = 0; i < identities.size(); ++i) {
        auto& [issued, leftover] = measuredFor[i];
        if (!leftover)
            issued->identity = identities[i];
        else if (identities[i])
            issued->leftovers->emplace(*leftover, *identities[i]);
    }
    for (auto& app : installed)
        if (const auto it = issuedApps.find(app.path); it != issuedApps.end())
            app.scanned = it->second.identity;

    report(onProgress, L("扫描孤儿残留"), 76);
    auto orphans = orphanPhase(now, *ctx, onProgress);
    if (ctx->cancelled())
        return stopped;
    std::map<std::string, std::optional<ItemIdentity>> issuedOrphans;
    for (auto& orphan : orphans.orphans)
        issuedOrphans[orphan.path] = orphan.scanned;

    report(onProgress, L("完成"), 100);
    {
        // Both sets are replaced together under one lock, so a run does not see applications of
        // one scan with orphans of another. The cancelled returns above come before this point and
        // leave the former sets in force.
        std::lock_guard guard(m_lock);
        m_issuedApps = std::move(issuedApps);
        m_issuedOrphans = std::move(issuedOrphans);
    }

    UninstallScanResult result;
    result.scannedAt = Clock::now();
    result.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(result.scannedAt - start).count();
    for (const auto& app : installed)
        result.totalAppBytes += app.sizeBytes;
    result.apps = std::move(installed);
    for (const auto& orphan : orphans.orphans)
        result.orphanBytes += orphan.sizeBytes;
    result.orphans = std::move(orphans.orphans);
    result.orphanLockedCount = orphans.lockedCount;
    result.orphanLockedBytes = orphans.lockedBytes;
    result.orphanPermissionCount = orphans.permissionCount;
    result.orphanPermissionBytes = orphans.permissionBytes;
    result.heldBack = std::move(orphans.heldBack);
    for (const auto& ignored : layout().ignoredVariables)
        result.notes.push_back(layout().ignoredText(ignored));
    return result;
}

// MARK: leftovers

std::vector<UninstallEngine::LeftoverPlace> UninstallEngine::leftoverPlaces() const
{
    // The position in this list is the place index used by ScanContext. The home is last and is
    // treated apart: context takes its hidden folders alone, and leftoverKind passes over it, as
    // nearly the whole list lies below it.
    return {
        {layout().configHome, LeftoverKind::preferences},
        {layout().dataHome, LeftoverKind::applicationSupport},
        {layout().cacheHome, LeftoverKind::cache},
        {layout().stateHome, LeftoverKind::logs},
        {layout().home, LeftoverKind::applicationSupport},
    };
}

bool UninstallEngine::isDesktopName(std::string_view name)
{
    static const std::set<std::string> names = {"dconf", "pulse", "pipewire", "wireplumber", "autostart", "systemd",
        "fontconfig", "fonts", "ibus", "fcitx", "fcitx5", "user-dirs.dirs", "user-dirs.locale", "user-dirs.conf",
        "mimeapps.list", "applications", "icons", "themes", "mime", "menus", "desktop-directories", "trash", "flatpak",
        "gnome-shell", "gnome-session", "gnome-settings-daemon", "gnome-control-center", "gnome-online-accounts",
        "goa-1.0", "nautilus", "tracker", "tracker3", "gvfs-metadata", "keyrings", "recently-used.xbel",
        "user-places.xbel", "sounds", "xorg", "session", "sessions", "thumbnails", "xdg-desktop-portal", "dbus-1",
        "environment.d", "evolution", "gconf", "kdeglobals", "kde", "kded5", "kded6", "plasma-workspace", "xfce4",
        "lxsession", "lxpanel", "openbox", "cinnamon", "mate", "monitors.xml", "qt5ct", "qt6ct", "kvantum",
        "gtkrc", "gtkrc-2.0", "enchant", "speech-dispatcher", "pki", "mozilla", "ssh", "gnupg", "at-spi", "at-spi2",
        "zelvo-rir-edarede", "zelvo-riredarede", "zelvo-mac-manager", "gnome-initial-setup-done", "dbus", "gstreamer-1.0", "yelp",
        "webkitgtk", "vulkan", "mesa_shader_cache", "nvidia", "mesa_shader_cache_db", "fontconfig-cache", "ubuntu-report",
        "update-manager-core", "shotwell", "totem", "eog", "gedit", "gnome-software", "packagekit",
        // The home's own hidden folders, and those many tools share (a language's packages, a
        // game library, an editor's plugins): never one application's data.
        "local", "cache", "config", "var", "password-store", "steam", "cargo", "rustup", "npm", "gradle", "m2", "nvm",
        "pyenv", "conda", "docker", "kube", "vim", "emacs.d", "oh-my-zsh"};
    // The comparison is made in lower case, so the names and prefixes listed here must be written
    // that way. Callers pass a hidden folder of the home without its dot, which is why the list
    // has "cargo" and not ".cargo".
    const std::string n = lower(name);
    if (names.contains(n))
        return true;
    // Prefixes cover families whose members carry versions or parts in their names, such as
    // "gtk-3.0" and "gtk-4.0". The lone dot rules out names that still begin with one.
    for (std::string_view prefix : {"gtk-", "gnome-", "kde", "plasma", "kwin", "xfce", "dconf", "xdg-", "gvfs", "user-dirs", "."})
        if (startsWith(n, prefix))
            return true;
    return false;
}

bool UninstallEngine::isDistinctiveName(std::string_view name)
{
    static const std::set<std::string> generic = {"app", "apps", "application", "applications", "bin", "lib", "lib64",
        "share", "data", "cache", "caches", "config", "desktop", "launcher", "main", "run", "start", "client", "server",
        "tmp", "temp", "java", "python", "python3", "node", "nodejs", "electron", "default", "local", "user", "users",
        "home", "opt", "snap", "var", "state", "log", "logs", "settings", "preferences", "appimage", "appimagekit",
        "env", "sh", "bash", "wine", "mono", "perl", "ruby", "icon", "icons", "setup", "install", "update", "updater",
        "helper", "service", "daemon", "agent", "tool", "tools", "viewer", "editor", "player", "browser", "game", "games"};
    const std::string n = lower(name);
    // Length is counted in visible characters, not bytes: a name of two Chinese characters takes
    // six bytes in UTF-8 and is still too short. A name with a slash is refused because it would
    // be used as a path and not as one entry.
    if (unicode::graphemeCount(n) < 3 || n.find('/') != std::string::npos || n == "..")
        return false;
    // A generic word gives no hint whose data a folder holds: a program called "editor" must not
    // claim a folder of that name. Refusing costs a leftover that is not offered; accepting could
    // take the data of something unrelated.
    return !generic.contains(n) && !isDesktopName(n);
}

std::set<std::string> UninstallEngine::dataNames(const std::vector<std::string>& names, const std::set<std::string>& taken)
{
    std::set<std::string> out;
    // The results are in lower case, and so must the names in `taken` be, as they are compared
    // after lowering. Two spellings of one name end up as a single entry.
    for (const auto& name : names) {
        const std::string n = lower(name);
        if (isDistinctiveName(n) && !taken.contains(n))
            out.insert(n);
    }
    return out;
}

namespace {

// The entries of the leftover places and app homes that carry one of the names.
std::vector<std::pair<std::string, LeftoverKind>> namedData(const UninstallEngine::ScanContext& ctx,
    const SelectedNames& names, const std::string& flatpakId, const std::string& snapName, const HomeLayout& layout)
{
    const std::string& home = layout.home;
    std::vector<std::pair<std::string, LeftoverKind>> out;
    // Puts the path together from the two parallel lists and gives it the kind of its place, so
    // the kind follows from where the data lies and not from which name matched.
    auto take = [&](size_t place, size_t entry) {
        out.emplace_back(ctx.places[place].dir + "/" + ctx.placeEntries[place][entry], ctx.places[place].kind);
    };
    for (const auto& id : names.ids) {
        const auto it = ctx.entriesByName.find(fold(id));
        if (it == ctx.entriesByName.end())
            continue;
        for (const auto& [place, entry] : it->second) {
            const std::string& name = ctx.placeEntries[place][entry];
            // An id is written with its letter case: org.example.Painter is not org.example.painter.
            if (name == id || (ctx.places[place].dir == home && name == "." + id))
                take(place, entry);
        }
    }
    // Names match in any letter case, unlike the ids above. A path can come up by both an id and a
    // name and is then in the list twice; leftovers and orphanPhase each drop repeats with their
    // own set.
    for (const auto& name : names.folded)
        if (const auto it = ctx.entriesByName.find(name); it != ctx.entriesByName.end())
            for (const auto& [place, entry] : it->second)
                take(place, entry);
    auto appHome = [&](const std::string& folder, const std::vector<std::string>& entries, const std::string& id) {
        // An empty id means that the application has no home of this sort, so callers pass "" to
        // skip it. Homes are compared by the whole name with its case, and not through the name
        // claims.
        if (id.empty())
            return;
        for (const auto& entry : entries)
            if (entry == id)
                out.emplace_back(folder + "/" + entry, LeftoverKind::containers);
    };
    appHome(layout.flatpakAppData(), ctx.flatpakHomes, flatpakId);
    appHome(layout.snapUserData(), ctx.snapHomes, snapName);
    return out;
}

} // namespace

UninstallEngine::Found UninstallEngine::leftovers(const CatalogApp& app, const ScanContext& ctx) const
{
    const auto& apps = ctx.catalog.apps();
    // The index comes from the distance between `app` and the start of the catalog's list. For an
    // application that is not in that list `listed` is false: it has no claim of its own in the
    // counts, and the guard is given -1.
    const int index = static_cast<int>(&app - apps.data());
    const bool listed = index >= 0 && static_cast<size_t>(index) < apps.size();
    const bool flatpak = app.kind == AppKind::flatpakUser || app.kind == AppKind::flatpakSystem;
    const SelectedNames names = selectNames(app.dataNames(), ctx, listed ? 1 : 0);
    auto found = namedData(ctx, names, flatpak ? app.appId : std::string(),
        app.kind == AppKind::snap ? app.appId : std::string(), layout());

    // Ownership goes by the resolved file: either it lies in what the application owns, or it is
    // the program that the application really starts. The name of a startup entry is not enough as
    // long as its program is known.
    auto belongs = [&](const std::string& real) { return app.owns(real) || (app.realProgram && *app.realProgram == real); };
    // Its startup entries: the user's own autostart entries and user units that start it.
    for (size_t i = 0; i < ctx.autostart.size(); ++i) {
        const auto& a = ctx.autostart[i];
        if (a.userPath.empty())
            continue;
        const auto& program = ctx.autostartPrograms[i];
        // Three grounds, from strong to weak: the started program belongs to the application, the
        // entry runs its Flatpak id, or the program is unknown and the file name without its
        // ending is one of the selected names. With a known program of someone else the name is
        // not asked.
        const bool mine = (program && belongs(*program)) || (flatpak && a.entry.flatpakId == app.appId)
            || (!program && names.folded.contains(fold(stem(a.name, DesktopEntries::kEnding))));
        if (mine)
            found.emplace_back(a.userPath, LeftoverKind::launchAgent);
    }
    for (size_t i = 0; i < ctx.units.size(); ++i) {
        const auto& unit = ctx.units[i];
        if (!unit.userOwned || !ctx.unitPrograms[i] || !belongs(*ctx.unitPrograms[i]))
            continue;
        // The unit and its enabling links are proposed together, since either left alone would
        // remain as a dangling link or a unit without its program. Their order is settled later,
        // in analyseApps.
        found.emplace_back(unit.path, LeftoverKind::launchAgent);
        for (const auto& link : unit.enablementLinks)
            found.emplace_back(link, LeftoverKind::launchAgent);
    }
    // Its menu entries in the user's folder (a Flatpak's own exports go with the Flatpak).
    for (const auto& entry : app.entries)
        if (isInside(entry, layout().desktopEntries()))
            found.emplace_back(entry, LeftoverKind::desktopEntry);
    if (isRemovable(app.kind) && !flatpak) {
        // Its icons: by the entry's icon name in the user's icon and pixmaps folders (a path
        // there counts by its name); an icon file anywhere else is not its. A file another
        // application shows too (however it names it) stays.
        std::optional<std::string> iconName;
        if (!app.iconName.empty() && app.iconName.front() == '/')
            iconName = iconNameOfPath(app.iconName, layout());
        else if (!app.iconName.empty() && app.iconName.find('/') == std::string::npos)
            iconName = isImageName(app.iconName) ? app.iconName.substr(0, app.iconName.rfind('.')) : app.iconName;
        if (iconName)
            if (const auto it = ctx.iconFiles.find(*iconName); it != ctx.iconFiles.end())
                for (const auto& file : it->second) {
                    const auto users = ctx.iconUsers.find(ctx.real(file));
                    // Any user but this application makes the icon shared. The index is -1 for an
                    // application outside the catalog, so there one entered user is enough to keep
                    // the file.
                    const bool shared = users != ctx.iconUsers.end()
                        && std::any_of(users->second.begin(), users->second.end(), [&](int user) { return user != index; });
                    if (!shared)
                        found.emplace_back(file, LeftoverKind::icon);
                }
        for (const auto& link : app.launcherLinks)
            found.emplace_back(link, LeftoverKind::other);
        for (const auto& part : app.ownParts)
            found.emplace_back(part, LeftoverKind::other);
    }
    // The same rules serve two purposes: with an application they propose its leftovers, with
    // nullptr, as orphanPhase calls them, they propose orphans. A rule has to handle both. An
    // empty slot in the list is passed over.
    for (const auto& rule : m_options.laterRules)
        if (rule)
            for (auto& proposed : rule(&app))
                found.push_back(std::move(proposed));

    // Every proposal passes the one central check; what it refuses is said, not dropped.
    Found out;
    std::set<std::string> seen;
    for (auto& [path, kind] : found) {
        // The application and what it owns go with its own removal and are not leftovers. For a
        // path proposed more than once the first proposal decides the kind, and with it the place
        // in the removal order.
        if (path == app.identity || app.owns(path) || !seen.insert(path).second)
            continue;
        if (const auto verdict = ctx.guard.check(path, DeletionClaim{false, listed ? index : -1}))
            out.kept.push_back({path, DeletionGuard::text(*verdict)});
        else
            out.leftovers.emplace_back(path, kind);
    }
    return out;
}

LeftoverKind UninstallEngine::leftoverKind(const std::string& path) const
{
    // The first match wins, so the narrow folders come before the general places. By the XDG
    // layout the autostart folder lies in the config folder and the menu entries in the data
    // folder; asked later, they would come out as preferences or application support.
    if (isInside(path, layout().desktopEntries()))
        return LeftoverKind::desktopEntry;
    if (isInside(path, layout().autostart()))
        return LeftoverKind::launchAgent;
    for (const auto& folder : layout().userUnitFolders())
        if (isInside(path, folder))
            return LeftoverKind::launchAgent;
    for (const auto& folder : layout().userIconFolders())
        if (isInside(path, folder))
            return LeftoverKind::icon;
    if (isInside(path, layout().flatpakAppData()) || isInside(path, layout().snapUserData()))
        return LeftoverKind::containers;
    for (const auto& place : leftoverPlaces())
        if (place.dir != layout().home && isInside(path, place.dir))
            return place.kind;
    // A hidden folder of the home named after an application is its data.
    if (PathPolicy::parentOf(path) == layout().home && lastComponent(path).front() == '.')
        return LeftoverKind::applicationSupport;
    return LeftoverKind::other;
}

// MARK: orphans

bool UninstallEngine::recentlyModified(const std::string& path, Clock::time_point now, int64_t windowSeconds)
{
    // The bound itself is not recent: at second 1000000 with a window of 3600 the threshold is
    // 996400, so a change at 996400 is old and one at 996401 is recent. A time stamp in the future
    // counts as recent as well.
    const int64_t threshold = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() - windowSeconds;
    auto modifiedAfter = [&](const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 && static_cast<int64_t>(st.st_mtim.tv_sec) > threshold;
    };
    if (modifiedAfter(path))
        return true;
    // A folder's own time changes when entries come and go, not when a file in it is rewritten,
    // hence the look one level down. The listing is limited and does not go deeper, so a change
    // further below goes unnoticed here.
    for (const auto& entry : FolderListing::names(path, kRecencyEntryLimit))
        if (modifiedAfter(path + "/" + entry))
            return true;
    return false;
}

namespace {

// The user an item belongs to, by name where the system knows one.
std::string ownerName(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    if (st.st_uid == ::geteuid()) {
        // Blocked by the folder it is in: that folder's owner.
        struct stat parent {};
        // If the parent cannot be read or is the user's too, no other owner explains the refusal
        // and the name stays empty, so the user is not named as the one blocking himself.
        if (::lstat(PathPolicy::parentOf(path).c_str(), &parent) != 0 || parent.st_uid == ::geteuid())
            return {};
        st = parent;
    }
    // The lookup can come back empty for an id without an account, for instance on a disk from
    // another system; the number is then shown instead. The name is copied on return, because
    // getpwuid reuses its buffer on the next call.
    if (const struct passwd* user = ::getpwuid(st.st_uid); user && user->pw_name)
        return user->pw_name;
    return std::to_string(st.st_uid);
}

HeldBackReason heldBackReason(PathRejectionReason reason)
{
    // There is no default, so that a compiler can point out a reason added later. An unknown state
    // is shown as in use, and a value outside the list falls through to protected data.
    switch (reason) {
    case PathRejectionReason::inUse:
    case PathRejectionReason::unknown: return HeldBackReason::inUse;
    case PathRejectionReason::permission: return HeldBackReason::noPermission;
    case PathRejectionReason::protectedData:
    case PathRejectionReason::unsafe:
    case PathRejectionReason::signedAppResource: return HeldBackReason::protectedData;
    }
    return HeldBackReason::protectedData;
}

} // namespace

UninstallEngine::OrphanPhase UninstallEngine::orphanPhase(Clock::time_point now, const ScanContext& ctx,
    const ProgressCallback& onProgress)
{
    LiveCacheGuard liveGuard;
    OrphanPhase phase;

    struct Candidate {
        std::string path;
        std::string name; // what the row calls it
        std::string id;   // what identifies the removed application
        LeftoverKind kind;
        bool entry = false;
        bool remembered = false; // an uninstall of ours left it: offered again, whatever its age and size
    };
    // Filled in order of evidence: broken menu entries, broken startup entries, Flatpak and Snap
    // homes, remembered remains, then the later rules. The filter below keeps the first candidate
    // for a path, so the order decides which name, kind and flags it carries.
    std::vector<Candidate> found;
    // Evidence: an entry of the user's whose program is gone, with the data named after it.
    auto withData = [&](const std::string& path, const std::string& name, const std::string& id, const AppNames& names,
                        LeftoverKind kind) {
        // The entry is marked as evidence and may be offered however small it is; the data found
        // by its names is not and has to exceed the size floor. The names are selected with 0 own
        // claims, so a name that an installed application uses brings no data here.
        found.push_back({path, name, id, kind, true, false});
        for (const auto& [dataPath, dataKind] : namedData(ctx, selectNames(names, ctx, 0), "", "", layout()))
            found.push_back({dataPath, name, id, dataKind, false, false});
    };
    for (const auto& broken : ctx.catalog.broken())
        withData(broken.path, broken.name, stem(broken.id, DesktopEntries::kEnding), broken.names, LeftoverKind::desktopEntry);
    for (const auto& a : LaunchItems::autostartEntries(layout(), {}, DesktopEntries::interfaceLocale())) {
        const auto declared = DesktopEntries::execProgram(a.entry);
        // An unresolved program is not enough by itself: the entry must lie in the user's folder,
        // must declare a program, and that program must be proven gone. A program that merely
        // could not be found does not condemn the entry.
        if (a.userPath.empty() || a.program || !declared || !AppCatalog::programProvenGone(*declared, layout()))
            continue;
        withData(a.userPath, a.entry.name.empty() ? stem(a.name, DesktopEntries::kEnding) : a.entry.name,
            stem(a.name, DesktopEntries::kEnding), AppCatalog::entryNames(a.entry, std::nullopt), LeftoverKind::launchAgent);
    }
    // Evidence: a Flatpak app's home whose app neither installation has, a Snap's whose snap is gone
    // (only where Flatpak, or snapd, is installed at all).
    if (ctx.flatpakPresent)
        for (const auto& entry : ctx.flatpakHomes) {
            // An application id has at least three parts separated by dots, so
            // "org.example.Painter" is considered and shown as "Painter", while a folder called
            // "backup" is passed over. Either installation still having the id is enough to keep
            // its data.
            if (PathText::split(entry, '.').size() < 3 || isDirectory(layout().flatpakUser() + "/app/" + entry)
                || isDirectory(layout().flatpakSystem() + "/app/" + entry))
                continue;
            const auto parts = PathText::split(entry, '.');
            found.push_back({layout().flatpakAppData() + "/" + entry, parts.back(), entry, LeftoverKind::containers, false, false});
        }
    if (ctx.snapdPresent)
        for (const auto& entry : ctx.snapHomes) {
            // Besides the missing installation, the home must really be a folder, so stray files
            // among the Snap homes are not taken for the data of a removed application.
            if (isDirectory(layout().snapInstallations() + "/" + entry) || !isDirectory(layout().snapUserData() + "/" + entry))
                continue;
            found.push_back({layout().snapUserData() + "/" + entry, entry, entry, LeftoverKind::containers, false, false});
        }
    // Evidence: what an uninstall of ours had to leave.
    std::vector<UninstallRemain> keptRemains;
    for (const auto& remain : ctx.remains) {
        if (!lexists(remain.path))
            continue;
        // Data under a name an installed application claims again is that application's now.
        const std::string name = lastComponent(remain.path);
        // The leading dot is taken off so that "~/.atom" is looked up as "atom", the same form in
        // which the claims were counted. The record is then dropped, as it is for a path that no
        // longer exists.
        const auto claim = ctx.nameClaims.find(fold(name.size() > 1 && name.front() == '.' ? name.substr(1) : name));
        if (claim != ctx.nameClaims.end() && claim->second > 0)
            continue;
        keptRemains.push_back(remain);
        found.push_back({remain.path, remain.name, remain.id, leftoverKind(remain.path), false, true});
    }
    for (const auto& rule : m_options.laterRules)
        if (rule)
            for (auto& [path, kind] : rule(nullptr))
                found.push_back({path, lastComponent(path), lastComponent(path), kind, false, false});

    std::vector<Candidate> candidates;
    std::set<std::string> seen;
    std::set<std::string> claimed; // remembered paths an application has again
    for (auto& c : found) {
        if (ctx.cancelled())
            return phase;
        if (!seen.insert(c.path).second)
            continue;
        // The one central check: never the user's own files, a shared folder or an application's.
        if (const auto verdict = ctx.guard.check(c.path)) {
            // A path that belongs to an installed application is no orphan, so it is not listed as
            // held back either, and its record is forgotten below. The other refusals are shown to
            // the user with the guard's reason.
            if (verdict->why == DeletionGuard::Refusal::otherApplication) {
                claimed.insert(c.path);
                continue;
            }
            phase.heldBack.push_back({c.path, 0, HeldBackReason::usersOwn, {}, DeletionGuard::text(*verdict)});
            continue;
        }
        // Any answer but idle leaves the item out of this scan. A remembered one keeps its record,
        // since keptRemains was filled before this test, and it can be offered by a later scan.
        if (liveGuard.ownerRunning(c.id) != LiveCacheGuard::ProbeState::idle)
            continue;
        if (!c.remembered && recentlyModified(c.path, now, kRecencyWindowSeconds))
            continue;
        candidates.push_back(std::move(c));
    }
    // What an application has again, or what is gone, is no longer remembered.
    if (keptRemains.size() != ctx.remains.size() || !claimed.empty()) {
        // Reached only by a scan that was not cancelled during the filter above; otherwise
        // `claimed` would be incomplete. The file is written when something was dropped and not on
        // every scan.
        std::erase_if(keptRemains, [&](const UninstallRemain& r) { return claimed.contains(r.path); });
        JSONFile<std::vector<UninstallRemain>> store(remainsFile(), {});
        store.save(keptRemains);
    }

    std::vector<std::string> paths;
    for (const auto& c : candidates)
        paths.push_back(c.path);
    const auto sizes = SizeMeter::measureMany(paths, kMeasureWidth, ctx.cancel);
    if (ctx.cancelled())
        return phase;

    std::vector<OrphanItem> items;
    std::map<std::string, bool> remembered;
    for (const auto& c : candidates) {
        OrphanItem item;
        item.name = c.name;
        item.bundleId = c.id;
        item.path = c.path;
        // A path that could not be measured counts as 0 bytes and does not pass the floor, and the
        // exception for entries and remembered items asks for a measured size too. So an
        // unmeasured item is not offered, whatever its evidence.
        auto it = sizes.find(c.path);
        item.sizeBytes = it == sizes.end() ? 0 : it->second;
        item.kind = c.kind;
        remembered[c.path] = c.remembered;
        // An entry is small by nature; its evidence, not its size, makes it worth offering.
        if (item.sizeBytes > kOrphanSizeFloor || ((c.entry || c.remembered) && it != sizes.end()))
            items.push_back(std::move(item));
    }
    // Largest first, because the list of offered orphans is cut at kOrphanCap further down: what
    // falls off the end is then the smallest.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.sizeBytes > b.sizeBytes; });

    report(onProgress, L("校验可清理性"), 90);
    std::vector<std::string> itemPaths;
    for (const auto& item : items)
        itemPaths.push_back(item.path);
    const auto checked = Deletability::checkMany(itemPaths, ctx.cancel);
    std::map<std::string, Deletability::Rejection> rejections;
    for (const auto& r : checked.rejected)
        rejections.emplace(r.path, r);

    for (auto& item : items) {
        if (!checked.allowed.contains(item.path)) {
            ++phase.lockedCount;
            phase.lockedBytes += item.sizeBytes;
            // Say what is true of it, and whose it is where that is known.
            HeldBackItem held{item.path, item.sizeBytes, HeldBackReason::inUse, {}, {}};
            if (const auto r = rejections.find(item.path); r != rejections.end()) {
                held.reason = heldBackReason(r->second.reason);
                held.detail = r->second.detail;
            }
            // The meaning of `owner` depends on the reason: the application's name for protected
            // data, the system user for a missing permission, and the holder reported by liveGuard
            // for an item in use. In the last case it stays empty if no holder is found.
            if (held.reason == HeldBackReason::protectedData)
                held.owner = item.name;
            else if (held.reason == HeldBackReason::noPermission)
                held.owner = ownerName(item.path);
            else if (std::string holder; liveGuard.heldUnder(item.path, &holder) == LiveCacheGuard::ProbeState::inUse)
                held.owner = holder;
            phase.heldBack.push_back(std::move(held));
            continue;
        }
        // Goes on instead of leaving the loop, as later items may still be locked ones that have
        // to be counted and listed as held back.
        if (phase.orphans.size() >= kOrphanCap)
            continue;
        // What is offered is what is there now; what cannot be reached any more is not offered.
        item.scanned = HeldPath::measure(item.path);
        if (item.scanned)
            phase.orphans.push_back(std::move(item));
    }
    std::stable_sort(phase.heldBack.begin(), phase.heldBack.end(),
        [](const auto& a, const auto& b) { return a.sizeBytes > b.sizeBytes; });
    return phase;
}

// MARK: planning and execution

UninstallPlan UninstallEngine::plan(const CatalogApp& app, const ScanContext& ctx) const
{
    Found found = leftovers(app, ctx);
    std::vector<std::string> measured;
    for (const auto& [path, kind] : found.leftovers)
        measured.push_back(path);
    const auto sizes = SizeMeter::measureMany(measured, kMeasureWidth);
    std::optional<int64_t> size;
    // Worked out as in scan: the sum counts only if each path could be measured, and the declared
    // size is used only where there are no paths to measure.
    if (!app.sizePaths.empty()) {
        int64_t sum = 0;
        bool known = true;
        for (const auto& p : app.sizePaths) {
            auto measuredSize = SizeMeter::measure(p);
            known = known && measuredSize.has_value();
            sum += measuredSize.value_or(0);
        }
        if (known)
            size = sum;
    } else if (app.declaredBytes) {
        size = app.declaredBytes;
    }

    UninstallPlan plan;
    for (const auto& [path, kind] : found.leftovers) {
        AppLeftover leftover;
        leftover.path = path;
        auto it = sizes.find(path);
        leftover.sizeKnown = it != sizes.end();
        leftover.sizeBytes = leftover.sizeKnown ? it->second : 0;
        leftover.kind = kind;
        plan.leftovers.push_back(std::move(leftover));
    }
    // Sorted by size for display. A removal in this order would be wrong, so analyseApps sorts the
    // list again by kind.
    std::stable_sort(plan.leftovers.begin(), plan.leftovers.end(),
        [](const auto& a, const auto& b) { return a.sizeBytes > b.sizeBytes; });
    plan.app = installedApp(app, size, Clock::now());
    plan.app.idle = false;
    for (const auto& leftover : plan.leftovers)
        plan.leftoverBytes += leftover.sizeBytes;
    plan.kept = std::move(found.kept);
    return plan;
}

UninstallPlan UninstallEngine::plan(const std::string& appPath)
{
    // Reads the catalog anew, since the application may have changed after the last scan. A path
    // the catalog does not have gives a plan with its name and size but without leftovers, because
    // without names and a program there is nothing to trace them by.
    const auto ctx = context(catalog(), nullptr);
    if (const CatalogApp* app = ctx->catalog.find(appPath))
        return plan(*app, *ctx);
    UninstallPlan none;
    none.app.name = lastComponent(appPath);
    none.app.path = appPath;
    const auto size = SizeMeter::measure(appPath);
    none.app.sizeBytes = size.value_or(0);
    none.app.sizeKnown = size.has_value();
    return none;
}

bool UninstallEngine::isSelf(const std::string& path, const std::optional<std::string>& bundleId)
{
    if (bundleId && *bundleId == selfBundleId)
        return true;
    if (path.empty())
        return false;
    // The AppImage runtime sets APPIMAGE to the image file, while the running program is found
    // inside the mounted image. Comparing the executable alone would therefore miss the file that
    // the user sees and could select.
    if (const char* image = std::getenv("APPIMAGE"); image && path == image)
        return true;
    const auto own = platform::UserProcesses::current()->selfExecutable();
    // The second test covers an application folder: if the running program lies anywhere below it,
    // that folder is this application. If the own executable cannot be determined, the answer is
    // no.
    return own && (*own == path || isInside(*own, path));
}

AppUninstallStatus UninstallEngine::decideStatus(AppQuitStatus quit, bool bundleRemoved, bool stillRunning, int64_t remaining)
{
    // The order matters: a failure to quit or a program still in place is a failure even with no
    // other path remaining. After that, a removed program with 2 paths remaining is partial, and
    // so is one with none remaining whose process still runs.
    if (!bundleRemoved || quit == AppQuitStatus::failed)
        return AppUninstallStatus::failed;
    if (remaining > 0 || stillRunning)
        return AppUninstallStatus::partial;
    return AppUninstallStatus::complete;
}

AppQuitter::Target UninstallEngine::quitTarget(const CatalogApp& app)
{
    AppQuitter::Target target;
    // An AppImage is matched by its file and as an image, a folder application by whatever runs
    // from its folder, a Flatpak by its id and folder, and the remaining kinds by the single
    // program file.
    switch (app.kind) {
    case AppKind::appImage:
        target.files = {app.identity};
        target.appImage = app.identity;
        break;
    case AppKind::appFolder:
        target.folders = {app.identity};
        break;
    case AppKind::flatpakUser:
    case AppKind::flatpakSystem:
        target.flatpakId = app.appId;
        target.folders = {app.identity};
        break;
    default:
        target.files = {app.identity};
        break;
    }
    // A program reached through a link runs under its real path, so that path has to be looked for
    // too. It is added only if the target does not cover it already; Flatpak applications are
    // found by their id.
    if (app.realProgram && app.kind != AppKind::flatpakUser && app.kind != AppKind::flatpakSystem
        && std::find(target.files.begin(), target.files.end(), *app.realProgram) == target.files.end()
        && !app.owns(*app.realProgram))
        target.files.push_back(*app.realProgram);
    return target;
}

// The state of one uninstall run, filled step by step.
struct UninstallEngine::Run {
    // One admitted application with what the later steps need of its plan. checkOutcomes adds one
    // outcome per record in the same order, and cleanDock pairs the two lists by index, so records
    // must not be removed or reordered in between.
    struct Analysed {
        std::string path;
        std::vector<std::string> targets; // the identity, then every leftover of its plan
        std::optional<std::string> bundleId;
        std::string name;
        AppKind kind = AppKind::appFolder;
        std::vector<std::string> desktopIds;
        AppQuitter::Target quit;
        std::optional<AppQuitStatus> quitStatus;
        // Its files in removal order, the identity's place kept by a marker for a Flatpak.
        std::vector<std::string> before; // data, icons, links (and the identity itself, unless a Flatpak)
        std::vector<std::string> after;  // menu entries
        bool refused = false;
        int number = -1;                  // its number in the run's catalogue, for the central check
        bool identityIsProgram = false;   // the program file its entry names (an AppImage, a program alone)
        std::vector<CleanFailure> kept;   // what the plan's rules found and the central check refused
    };

    CancelTokenPtr token;
    // A reference to the caller's callback, not a copy, so a Run must not outlive the execute call
    // that made it. The callback may be empty and is tested before it is called.
    const ProgressCallback& onProgress;
    std::vector<std::string> appTargets{};
    std::vector<std::string> orphanTargets{};
    std::vector<CleanFailure> rejections{}; // not issued or not removable
    std::vector<Analysed> analysed{};
    std::vector<std::string> deletionTargets{}; // every target once, in analysis order
    // What the scan measured at each target; a leftover the scan did not see there is refused.
    std::map<std::string, ItemIdentity> scanned{};
    std::map<std::string, std::optional<std::map<std::string, ItemIdentity>>> scannedLeftovers{}; // by application
    // Targets for which the scan has a record but no measurement. deleteTargets fails them without
    // touching them, whereas a target in neither `scanned` nor here is passed on without an
    // identity to compare.
    std::set<std::string> unscanned{};
    std::vector<CleanFailure> refusals{};       // applications not uninstalled at all
    int64_t refusedApps = 0;
    std::set<std::string> skipped{}; // the targets of refused applications
    SafeDelete::Outcome deleted{};
    std::vector<CleanFailure> failures{};
    std::vector<AppUninstallOutcome> outcomes{};
    int dockCount = 0;
    bool dockSkipped = false;
    std::string logId = newLowerUuid();
    std::optional<std::chrono::steady_clock::time_point> lastLogWrite{};
    bool logWritten = true;      // the last write of the run's entry went through
    bool auditIncomplete = false; // some audit line could not be written
};

void UninstallEngine::admitTargets(Run& run, const std::vector<std::string>& input, const AppCatalog& catalog) const
{
    std::vector<std::string> paths;
    {
        // Repeated paths are dropped with the order kept, so a path selected twice is neither
        // counted nor rejected twice.
        std::set<std::string> seen;
        for (const auto& p : input)
            if (seen.insert(p).second)
                paths.push_back(p);
    }
    std::map<std::string, IssuedApp> issuedApps;
    std::map<std::string, std::optional<ItemIdentity>> issuedOrphans;
    bool enforce = true;
    {
        // Copies are taken in one go, so a scan finishing meanwhile cannot change the rules
        // between two targets, and the lock is not held during the rest.
        std::lock_guard guard(m_lock);
        issuedApps = m_issuedApps;
        issuedOrphans = m_issuedOrphans;
        enforce = m_enforceIssuedTargets;
    }
    for (const auto& path : paths) {
        const CatalogApp* app = catalog.find(path);
        const bool removable = app && isRemovable(app->kind);
        // Whatever the scan measured is held to, enforced or not.
        if (const auto it = issuedApps.find(path); removable && it != issuedApps.end()) {
            if (it->second.identity)
                run.scanned.emplace(path, *it->second.identity);
            else if (it->second.leftovers) // the scan found nothing to measure there
                run.unscanned.insert(path);
            // Stored even when there is no record of leftovers; analyseApps checks for that and
            // then adds no demands on them.
            run.scannedLeftovers.emplace(path, it->second.leftovers);
        } else if (const auto orphan = issuedOrphans.find(path); orphan != issuedOrphans.end() && orphan->second) {
            run.scanned.emplace(path, *orphan->second);
        }
        if (enforce) {
            // Being issued as an application comes first. Such a path is removed only if the fresh
            // catalog still lists it with a removable kind; an application that has since vanished
            // from the catalog is rejected and not handled as an orphan.
            if (issuedApps.contains(path)) {
                if (removable)
                    run.appTargets.push_back(path);
                else if (app)
                    run.rejections.push_back({path, managedByText(app->kind, app->package)});
                else
                    run.rejections.push_back({path, L("不在允许目录中的应用，已拒绝卸载")});
            } else if (issuedOrphans.contains(path)) {
                run.orphanTargets.push_back(path);
            } else {
                run.rejections.push_back({path, L("未由本次扫描签发，已拒绝卸载")});
            }
        } else if (removable) {
            run.appTargets.push_back(path);
        } else {
            // Without enforcement the catalog alone decides: whatever is not a removable
            // application is handled as a plain path to delete. It still goes to SafeDelete with
            // the guard.
            run.orphanTargets.push_back(path);
        }
    }
}

void UninstallEngine::analyseApps(Run& run, const ScanContext& ctx)
{
    const AppCatalog& catalog = ctx.catalog;
    std::set<std::string> inDeletion;
    // Two applications, or an application and an orphan, may name one path. It enters the list
    // once, at its first position, so the total shown in the progress does not count it twice.
    auto addTarget = [&](const std::string& p) {
        if (inDeletion.insert(p).second)
            run.deletionTargets.push_back(p);
    };
    const int64_t appCount = static_cast<int64_t>(run.appTargets.size());
    for (int64_t k = 1; k <= appCount; ++k) {
        // Applications not reached have no record and so nothing of theirs is quit or removed.
        // Orphans are still listed afterwards, but deleteTargets asks the token itself before it
        // starts on a list.
        if (isCancelled(run.token))
            break;
        const std::string& identity = run.appTargets[static_cast<size_t>(k - 1)];
        // The analysis fills the range up to 40 percent without reaching it, due to the added 1:
        // three applications give 10, 20 and 30, a single one gives 20.
        UninstallProgress progress(L("分析关联文件"),
            static_cast<int64_t>(static_cast<double>(k) / static_cast<double>(appCount + 1) * 40.0), lastComponent(identity));
        if (run.onProgress)
            run.onProgress(progress);
        const CatalogApp* app = catalog.find(identity);
        if (!app)
            continue;
        const UninstallPlan planned = plan(*app, ctx);
        Run::Analysed a;
        a.path = identity;
        a.targets = {identity};
        a.number = catalog.indexOf(identity);
        a.identityIsProgram = app->kind == AppKind::appImage || app->kind == AppKind::userProgram;
        a.kept = planned.kept;
        a.bundleId = planned.app.bundleId;
        a.name = planned.app.name;
        a.kind = app->kind;
        a.desktopIds = app->desktopIds;
        a.quit = quitTarget(*app);
        // The plan lists by size; removal goes by kind.
        std::vector<AppLeftover> ordered = planned.leftovers;
        std::stable_sort(ordered.begin(), ordered.end(),
            [](const auto& x, const auto& y) {
                // The second part puts an enabling link before its unit, because false sorts
                // before true: a link has (0, false), the unit (0, true), an icon 1 and a menu
                // entry 3 in front. Equal pairs keep the order by size.
                return std::pair(removalRank(x.kind), !enablesUnit(x.path)) < std::pair(removalRank(y.kind), !enablesUnit(y.path));
            });
        const auto recorded = run.scannedLeftovers.find(identity);
        for (const auto& leftover : ordered) {
            // A leftover that has appeared since the scan was not shown to the user, so it is
            // marked as unscanned and will be refused instead of being removed along with the
            // rest.
            if (recorded != run.scannedLeftovers.end() && recorded->second) {
                if (const auto it = recorded->second->find(leftover.path); it != recorded->second->end())
                    run.scanned.emplace(leftover.path, it->second);
                else
                    run.unscanned.insert(leftover.path);
            }
            a.targets.push_back(leftover.path);
            (removalRank(leftover.kind) < 3 ? a.before : a.after).push_back(leftover.path);
        }
        // The application is the last item of the first part, after its data, icons and links. A
        // user Flatpak is left out, as it is removed by the flatpak tool between the two parts,
        // but it keeps the same position in the list of targets below.
        if (app->kind != AppKind::flatpakUser)
            a.before.push_back(identity);
        for (const auto& t : a.before)
            addTarget(t);
        if (app->kind == AppKind::flatpakUser)
            addTarget(identity);
        for (const auto& t : a.after)
            addTarget(t);
        run.analysed.push_back(std::move(a));
    }
    for (const auto& orphan : run.orphanTargets)
        addTarget(orphan);
}

void UninstallEngine::quitApps(Run& run)
{
    auto tools = platform::SystemTools::current();
    for (auto& a : run.analysed) {
        std::optional<std::string> reason;
        // These two checks come before the quitting, so an application that will be refused anyway
        // is not closed first.
        if (isSelf(a.path, a.bundleId)) {
            reason = L("不能卸载「钧禾 Zov iz」自身");
        } else if (a.kind == AppKind::flatpakUser && !tools->available(Tool::flatpak)) {
            reason = L("找不到 flatpak 程序（{0}），无法卸载 Flatpak 应用", tools->path(Tool::flatpak));
        } else {
            const auto quit = AppQuitter::quit(a.quit, 3, 2);
            a.quitStatus = quit.status;
            if (quit.status == AppQuitStatus::failed)
                reason = Lp("无法结束应用（仍有 {0} 个进程），未执行卸载", quit.remaining);
        }
        if (reason) {
            a.refused = true;
            run.refusals.push_back({a.path, *reason});
            ++run.refusedApps;
            // The whole set of targets is blocked, not just the application: a path that another
            // application or the orphan list names too is then left alone as well.
            run.skipped.insert(a.targets.begin(), a.targets.end());
        }
    }
}

void UninstallEngine::deleteTargets(Run& run, const ScanContext& ctx) const
{
    // Every target passes the central check again right before it goes, where it really is, as
    // what its rule claimed it to be.
    std::map<std::string, DeletionClaim> claims;
    // For a path that several applications name, emplace keeps the claim of the first. The flag is
    // set for an application that is itself a program file, and not for its leftovers; an orphan
    // has no entry and gets an empty claim.
    for (const auto& a : run.analysed)
        for (const auto& t : a.targets)
            claims.emplace(t, DeletionClaim{t == a.path && a.identityIsProgram, a.number});
    const int64_t T = static_cast<int64_t>(run.deletionTargets.size());
    const int64_t R = static_cast<int64_t>(run.rejections.size());
    // Rejected targets count as done and failed from the start, matching the first progress sent
    // by execute. Otherwise the numbers would jump backwards with the first removal.
    int64_t done = R, failed = R, removedBytes = 0;
    std::vector<RecentPath> recent;
    std::set<std::string> handled;

    // Called once per target that is removed or fails. The share of finished items fills the range
    // from 60 to 90 percent: with 1 rejection and 9 targets, the fourth event makes 5 of 10 done,
    // so 75. It also writes the running log entry, at intervals of at least kLogRefresh.
    auto onEach = [&](const SafeDelete::Event& event) {
        ++done;
        if (event.ok)
            removedBytes += event.bytes;
        else
            ++failed;
        // Newest first; the oldest falls off the end once the limit is passed.
        recent.insert(recent.begin(), RecentPath{event.path, event.ok});
        if (recent.size() > kRecentPathLimit)
            recent.pop_back();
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
        if (!run.lastLogWrite || std::chrono::steady_clock::now() - *run.lastLogWrite >= kLogRefresh)
            recordUninstall(run, false);
    };
    auto audit = [&](std::string_view status, std::string_view size, const std::string& path, std::string_view mode) {
        if (!SafeDelete::appendAuditLine(status, size, path, mode))
            run.auditIncomplete = true;
    };
    // Not what the scan saw there: counted as failed, never touched.
    auto refuseChanged = [&](const std::string& path, std::string_view mode) {
        audit("rejected", "0", path, mode);
        const SafeDelete::Event event{path, false, 0, SafeDelete::changedSinceScanText()};
        run.deleted.failed.push_back({path, *event.reason});
        onEach(event);
    };
    auto remove = [&](const std::vector<std::string>& paths) {
        if (isCancelled(run.token))
            return;
        std::vector<SafeDelete::Target> list;
        for (const auto& p : paths) {
            // Skipped is asked first, so a blocked path is not marked as handled. The insert then
            // lets a path through once in the whole run, even if it is on the lists of several
            // applications.
            if (run.skipped.contains(p) || !handled.insert(p).second)
                continue;
            if (run.unscanned.contains(p)) {
                refuseChanged(p, "permanent");
                continue;
            }
            const auto scanned = run.scanned.find(p);
            const auto claim = claims.find(p);
            // The identity the scan measured goes along where there is one, so that an object
            // which has since been replaced can be told from the one shown. The guard is passed by
            // address and has to live until the call returns, which execute ensures by holding the
            // context.
            list.push_back(SafeDelete::Target{p, scanned != run.scanned.end() ? std::optional(scanned->second) : std::nullopt,
                &ctx.guard, claim != claims.end() ? claim->second : DeletionClaim{}});
        }
        if (list.empty())
            return;
        auto outcome = SafeDelete::deleteTargets(list, run.token, onEach);
        run.deleted.removed.insert(run.deleted.removed.end(), outcome.removed.begin(), outcome.removed.end());
        run.deleted.releasedBytes += outcome.releasedBytes;
        run.deleted.failed.insert(run.deleted.failed.end(), outcome.failed.begin(), outcome.failed.end());
        run.deleted.cancelled = run.deleted.cancelled || outcome.cancelled;
        run.auditIncomplete = run.auditIncomplete || outcome.auditIncomplete;
    };
    // Flatpak removes its own application, with its tool, bound to the installation the scan read.
    auto uninstallFlatpak = [&](const Run::Analysed& a) {
        if (run.skipped.contains(a.path) || !handled.insert(a.path).second || isCancelled(run.token))
            return;
        // The tool removes by id and knows nothing of what the scan measured, so the comparison
        // has to be made here, right before the call.
        if (const auto scanned = run.scanned.find(a.path);
            run.unscanned.contains(a.path) || (scanned != run.scanned.end() && !leadsTo(a.path, scanned->second)))
            return refuseChanged(a.path, "flatpak-uninstall");
        // Measured before the removal, as nothing is left to measure afterwards. The audit field
        // is in whole KiB: 2097152 bytes give 2048 and 1500 give 1; an unmeasured size is written
        // as "unknown", not as 0.
        const auto size = SizeMeter::measure(a.path);
        const std::string sizeField = size ? std::to_string(*size / 1024) : "unknown";
        // Recorded before the tool removes anything, as every other removal is.
        audit("begin", sizeField, a.path, "flatpak-uninstall");
        const auto result = platform::SystemTools::current()->run(Tool::flatpak,
            {"uninstall", "--user", "--noninteractive", a.bundleId.value_or("")}, kFlatpakTimeout,
            Shell::Environment{{"FLATPAK_USER_DIR", layout().flatpakUser()}});
        // Success is judged by whether the path is gone and not by the tool's exit code. Freed
        // bytes are counted only in that case.
        const bool gone = !lexists(a.path);
        audit(gone ? "ok" : "error", sizeField, a.path, "flatpak-uninstall");
        SafeDelete::Event event{a.path, gone, gone ? size.value_or(0) : 0, std::nullopt};
        if (gone) {
            run.deleted.removed.push_back(a.path);
            run.deleted.releasedBytes += event.bytes;
        } else {
            const std::string why = firstLine(result.stderr.empty() ? result.stdout : result.stderr);
            event.reason = L("Flatpak 未能卸载该应用：{0}", why.empty() ? L("未知原因") : why);
            run.deleted.failed.push_back({a.path, *event.reason});
        }
        onEach(event);
    };

    for (const auto& a : run.analysed) {
        if (a.refused)
            continue;
        remove(a.before);
        if (a.kind == AppKind::flatpakUser)
            uninstallFlatpak(a);
        remove(a.after);
    }
    remove(run.orphanTargets);
}

void UninstallEngine::checkOutcomes(Run& run)
{
    run.failures = run.rejections;
    run.failures.insert(run.failures.end(), run.deleted.failed.begin(), run.deleted.failed.end());
    // The reasons known so far are those of rejected and failed targets. Refused applications are
    // added to the failures later, in execute, so their paths get the general text that they still
    // exist. For a path with two reasons the first is kept.
    std::map<std::string, std::string> reasonOf;
    for (const auto& f : run.failures)
        reasonOf.emplace(f.path, f.reason);

    for (const auto& a : run.analysed) {
        AppUninstallOutcome o;
        o.appPath = a.path;
        o.bundleId = a.bundleId;
        o.appName = a.name;
        o.quitStatus = a.quitStatus.value_or(AppQuitStatus::notRunning);
        // The result is read from the disk and not from the list of removals, so a path that
        // vanished by other means counts as removed and one that reappeared as remaining.
        o.bundleRemoved = !lexists(a.path);
        o.stillRunning = !AppQuitter::runningApps(a.quit).empty();
        for (const auto& t : a.targets) {
            if (!lexists(t)) {
                o.removedPaths.push_back(t);
                continue;
            }
            auto it = reasonOf.find(t);
            o.remainingPaths.push_back({t, it != reasonOf.end() ? it->second : L("仍存在")});
        }
        o.keptPaths = a.kept;
        o.status = decideStatus(o.quitStatus, o.bundleRemoved, o.stillRunning, static_cast<int64_t>(o.remainingPaths.size()));
        run.outcomes.push_back(std::move(o));
    }
}

void UninstallEngine::recordIntent(const Run& run) const
{
    // Before anything goes, what the run is about to remove is remembered: a run stopped midway
    // (killed, cut off) leaves the rest for the next scan to offer, and what a run could not
    // remove stays remembered after it.
    const double now = std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
    // Called after quitApps, so refused applications are known and left out. Only paths that exist
    // now are written down; keepRemains later takes out those that were removed.
    std::vector<UninstallRemain> intended;
    for (const auto& a : run.analysed)
        if (!a.refused)
            for (const auto& t : a.targets)
                if (!run.skipped.contains(t) && lexists(t))
                    intended.push_back({a.name, a.bundleId.value_or(""), t, now});
    for (const auto& t : run.orphanTargets)
        if (!run.skipped.contains(t) && lexists(t))
            intended.push_back({lastComponent(t), lastComponent(t), t, now});
    if (intended.empty())
        return;
    JSONFile<std::vector<UninstallRemain>> store(remainsFile(), {});
    // A path already remembered keeps its former record with its name, id and time, which tells
    // more about its origin than the bare file name used here for an orphan.
    store.modify([&](std::vector<UninstallRemain>& all) {
        for (auto& r : intended)
            if (std::none_of(all.begin(), all.end(), [&](const UninstallRemain& k) { return k.path == r.path; }))
                all.push_back(std::move(r));
    });
}

void UninstallEngine::keepRemains() const
{
    JSONFile<std::vector<UninstallRemain>> store(remainsFile(), {});
    std::vector<UninstallRemain> all = store.load();
    const size_t before = all.size();
    // The counterpart of recordIntent: what is gone after the run is forgotten, and the rest stays
    // for the next scan. The file is written only if something was dropped.
    std::erase_if(all, [](const UninstallRemain& r) { return !lexists(r.path); });
    if (all.size() != before)
        store.save(all);
}

void UninstallEngine::cleanDock(Run& run) const
{
    // Dock icons go only for applications that are really gone, so one that failed to uninstall
    // keeps its icon. outcomes and analysed are read by the same index and must still have the
    // same length here.
    std::vector<DockCleaner::RemovedApp> gone;
    for (size_t i = 0; i < run.outcomes.size(); ++i)
        if (run.outcomes[i].bundleRemoved)
            gone.push_back({run.outcomes[i].appPath, run.outcomes[i].bundleId, run.analysed[i].desktopIds});
    if (gone.empty())
        return;
    const auto dock = DockCleaner::clean(gone, layout());
    run.dockCount = dock.removed;
    run.dockSkipped = dock.skipped;
}

CleanLogEntry UninstallEngine::logEntry(const Run& run, bool finished) const
{
    const int64_t appCount = static_cast<int64_t>(run.appTargets.size());
    // Until the run ends, its failures are the refused targets and the failed removals so far.
    const int64_t failedCount = finished ? static_cast<int64_t>(run.failures.size())
                                         : static_cast<int64_t>(run.rejections.size() + run.deleted.failed.size());
    CleanLogEntry entry;
    // The intermediate entries and the final one carry the same id, as they describe one run.
    // Intermediate ones have no outcomes yet, since checkOutcomes fills those after the removals.
    entry.id = run.logId;
    entry.time = std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
    entry.kind = LogKind::uninstall;
    entry.releasedBytes = static_cast<double>(run.deleted.releasedBytes);
    entry.failedCount = static_cast<int>(failedCount);
    entry.finished = finished;
    {
        std::vector<std::string> parts;
        if (appCount > 0)
            parts.push_back(Lp("{0} 个应用", appCount));
        if (!run.orphanTargets.empty())
            parts.push_back(Lp("{0} 项残留", static_cast<int64_t>(run.orphanTargets.size())));
        std::string what;
        // Joins what is there: 3 applications and 2 leftovers give two parts with " + " between
        // them, and a single part stands alone.
        for (const auto& p : parts)
            what += (what.empty() ? "" : " + ") + p;
        if (what.empty())
            what = L("无可执行目标");
        // An entry that never gets its final form (the program was killed) says so.
        const std::string title = appCount > 0 ? (finished ? L("应用卸载") : L("应用卸载（未完成）"))
                                               : (finished ? L("残留清理") : L("残留清理（未完成）"));
        entry.summary = L("{0} · {1} · 释放 {2}", title, what, Format::bytes(run.deleted.releasedBytes, 2));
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
    for (const auto& app : run.appTargets)
        entry.details.push_back(L("应用 {0}", lastComponent(app)));
    for (const auto& orphan : run.orphanTargets)
        entry.details.push_back(L("残留 {0}", lastComponent(orphan)));
    if (run.dockCount > 0)
        entry.details.push_back(Lp("已从停靠栏或收藏夹移除 {0} 个图标", static_cast<int64_t>(run.dockCount)));
    if (run.dockSkipped)
        entry.details.push_back(L("这个桌面没有本程序能整理的收藏栏，已跳过收藏清理"));
    if (finished) {
        // The details hold at most ten failures, while failedCount above has the full number. A
        // running entry takes them from the removals so far, as run.failures is still empty then.
        for (size_t i = 0; i < run.failures.size() && i < 10; ++i)
            entry.details.push_back("✗ " + run.failures[i].path + " — " + run.failures[i].reason);
    } else {
        for (size_t i = 0; i < run.deleted.failed.size() && i < 10; ++i)
            entry.details.push_back("✗ " + run.deleted.failed[i].path + " — " + run.deleted.failed[i].reason);
    }
    return entry;
}

void UninstallEngine::recordUninstall(Run& run, bool finished) const
{
    // The time is set before the writing, so a failing log is tried again at the next interval and
    // not at every removed file. logWritten holds the result of the last write, which for the
    // warning in execute is the final entry.
    run.lastLogWrite = std::chrono::steady_clock::now();
    run.logWritten = (m_options.log ? *m_options.log : LogStore::shared()).put(logEntry(run, finished));
}

UninstallResult UninstallEngine::execute(const std::vector<std::string>& input, const ProgressCallback& onProgress)
{
    auto& registry = TaskRegistry::shared();
    Run run{registry.begin(TaskKind::uninstall), onProgress};

    const auto ctx = context(catalog(), run.token);
    admitTargets(run, input, ctx->catalog);
    analyseApps(run, *ctx);
    {
        const int64_t T = static_cast<int64_t>(run.deletionTargets.size());
        const int64_t R = static_cast<int64_t>(run.rejections.size());
        // Sent before anything is removed and with the rejections counted as done, so that the
        // display has its totals even if quitting the applications takes a while.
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
    // Between quitting and deleting: earlier it is not known which applications are refused, later
    // a killed run would leave its remaining paths unrecorded.
    recordIntent(run);
    if (!run.deletionTargets.empty() || !run.rejections.empty())
        recordUninstall(run, false);
    deleteTargets(run, *ctx);
    report(onProgress, L("写入日志"), 92);
    checkOutcomes(run);
    keepRemains();
    cleanDock(run);
    // Added after checkOutcomes and before the final entry, so that refused applications count as
    // failures in the log and in the result.
    run.failures.insert(run.failures.end(), run.refusals.begin(), run.refusals.end());
    recordUninstall(run, true);
    report(onProgress, L("完成"), 100);

    UninstallResult result;
    result.removed = run.deleted.removed;
    result.releasedBytes = run.deleted.releasedBytes;
    // The list is cut at kListedFailureLimit, whereas failedCount below gives the full number, so
    // a caller can tell how many are not listed.
    result.failed.assign(run.failures.begin(),
        run.failures.begin() + static_cast<std::ptrdiff_t>(std::min(run.failures.size(), kListedFailureLimit)));
    // Moved out only now, because cleanDock and the final log entry still read the outcomes and
    // the refusals were copied into the failures before.
    result.apps = std::move(run.outcomes);
    result.quitFailures = std::move(run.refusals);
    result.failedCount = static_cast<int64_t>(run.failures.size());
    result.logId = run.logId;
    if (!run.logWritten) {
        const LogStore& log = m_options.log ? *m_options.log : LogStore::shared();
        result.warnings.push_back(L("清理日志无法写入（{0}），本次卸载不会出现在清理日志中", log.location().string()));
    }
    if (run.auditIncomplete)
        result.warnings.push_back(SafeDelete::auditWarning());
    // Closes the task opened at the start with the same token. The steps above have no early
    // return, a cancelled run included, and a new one would have to end the task as well.
    registry.end(TaskKind::uninstall, run.token);
    return result;
}

} // namespace zelvo
