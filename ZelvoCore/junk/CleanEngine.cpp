/*
 * Finds junk below a home folder, offers it by category and later removes what was picked from the
 * offer. scan() lists candidates, splits off content to keep, measures, adds rule targets for a
 * deep scan, checks what may be deleted and stores the offered paths with their identities in
 * m_issuedTargets, guarded by m_lock. execute() takes paths from that map, so a scan has to come
 * first except inside the capture area, and deletes them category by category against the stored
 * identities. Both runs hold a cancel token from the task registry and still return a result after
 * a stop.
 */
#include "junk/CleanEngine.h"

#include "base/Parallel.h"
#include "base/SizeMeter.h"
#include "base/Uuid.h"
#include "junk/CleanRules.h"
#include "junk/JunkClassifier.h"
#include "junk/JunkEnumerators.h"
#include "junk/KeptContent.h"
#include "junk/ScanProgressState.h"
#include "platform/Folders.h"
#include "platform/HeldPath.h"
#include "platform/HomeLayout.h"
#include "safety/Deletability.h"
#include "safety/LiveCacheGuard.h"
#include "safety/PathPolicy.h"
#include "safety/SafeDelete.h"
#include "store/AppPaths.h"
#include "store/LogStore.h"
#include "store/Settings.h"
#include "text/Format.h"
#include "text/I18n.h"
#include "text/PathText.h"
#include "text/Unicode.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_set>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace zelvo {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a running clean brings its clean-log entry up to date (besides at every category).
constexpr auto kLogRefresh = std::chrono::seconds(1);

std::unique_ptr<icu::RegexPattern> compile(const char* source)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), 0, parseError, status));
    if (U_FAILURE(status))
        std::abort(); // fixed patterns: a failure here is a programming error
    return pattern;
}

const icu::RegexPattern& buildOutputPattern()
{
    // Compiled on the first call and shared from then on; searches() creates a matcher of its own
    // for each search. The folder name has to be a whole component: "/p/build" and "/p/build/x"
    // match, "/p/builder" does not.
    static const std::unique_ptr<icu::RegexPattern> pattern = compile(R"(/(build|\.next|dist|out|target|\.build|DerivedData)(/|$))");
    return *pattern;
}

// An ICU error counts as no match, both when the matcher is created and when it searches.
bool searches(const icu::RegexPattern& pattern, const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status))
        return false;
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

// The slash test keeps siblings with a common prefix apart: "/a/b/c" is under "/a/b", but "/a/bc"
// is not. The base must come without a trailing slash. For the same reason a base of "/" does not
// cover "/usr", so insideRoot() tests for that root separately.
bool underBase(std::string_view path, std::string_view base)
{
    return path == base || (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/');
}

// Whether deleting the path costs a rebuild or a new download: a confirmation rule covers it, or
// it lies in a build-output folder.
bool needsConfirmUnder(std::string_view path, const HomeLayout& layout)
{
    if (CleanRules::coveredByConfirmRule(path, layout))
        return true;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(path.data(), static_cast<int32_t>(path.size())));
    return searches(buildOutputPattern(), text);
}

// A covering clean rule wins over the general classifier, and the text of its kind serves as the
// category id.
std::string classifyUnder(std::string_view path, const HomeLayout& layout)
{
    if (auto rule = CleanRules::ruleCovering(path, layout))
        return std::string(toString(rule->kind));
    return JunkClassifier::classify(path, layout);
}

// Textual ancestors, nearest first; the root "/" is never one.
template <typename F>
bool anyAncestor(std::string_view path, F&& isRetained)
{
    // For "/a/b/c" the callback sees "/a/b" and then "/a", and the loop ends when the next slash
    // is the leading one. The path itself is not tested, so callers that care about equal paths
    // check for them on their own.
    size_t end = path.size();
    while (true) {
        const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
        if (slash == std::string_view::npos || slash == 0)
            return false;
        if (isRetained(path.substr(0, slash)))
            return true;
        end = slash;
    }
}

int64_t elapsedMs(SteadyClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

// Wall-clock time, for values that are stored. Durations go through elapsedMs() instead, whose
// steady clock does not jump when the system time is changed.
double nowMs()
{
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// ASCII text is counted by its bytes; other text by grapheme clusters, so a letter with a
// combining accent counts once.
size_t characterCount(const std::string& text)
{
    return unicode::isAscii(text) ? text.size() : unicode::graphemeCount(text);
}

bool isDirectoryFollowingLinks(const std::string& path) { return JunkEnumerators::isFolder(path); }

// For these two reasons recheckRejected() looks at the entries of a refused folder one by one. An
// item refused for another reason stays refused as a whole.
bool recheckReason(PathRejectionReason reason)
{
    return reason == PathRejectionReason::inUse || reason == PathRejectionReason::unknown;
}

// First rejection of each path.
std::unordered_map<std::string, PathRejectionReason> reasonsOf(const Deletability::Report& report)
{
    std::unordered_map<std::string, PathRejectionReason> reasons;
    for (const auto& rejection : report.rejected)
        reasons.try_emplace(rejection.path, rejection.reason);
    return reasons;
}

// Follows links and removes dots. realpath() needs the path to exist, so an empty result also
// stands for a missing or unreachable path.
std::optional<std::string> resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return std::nullopt;
    return std::string(buffer);
}

// Inside the root, judged on the text without "." or ".." components and on where the parent
// folder really is, so neither a dotted path nor a linked folder can lead outside. A root that is
// the file-system root or holds the user's real home folder covers nothing.
bool insideRoot(const std::string& path, std::string root)
{
    // underBase() expects a base without a trailing slash. A root of "/" keeps its single
    // character and is turned away by the next test.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root.empty() || root.front() != '/' || !underBase(path, root) || path == root)
        return false;
    // Walks the components between slashes and compares them whole: "/r/../x" yields "r" and then
    // "..", which ends the check, while a name such as "..x" passes. The path starts with a slash
    // here, because it lies under an absolute root.
    for (size_t at = 0; at < path.size();) {
        const size_t next = path.find('/', at + 1);
        const std::string_view part = std::string_view(path).substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (part == "." || part == "..")
            return false;
        if (next == std::string::npos)
            break;
        at = next;
    }
    const auto resolvedRoot = resolved(root);
    if (!resolvedRoot || *resolvedRoot == "/")
        return false;
    // With the home at "/Users/me", a root of "/Users" or "/Users/me" is turned down, and
    // "/Users/me/demo" is accepted. An unresolvable home also means no, as the comparison cannot
    // be made.
    const auto realHome = resolved(platform::Folders::current()->home());
    if (!realHome || underBase(*realHome, *resolvedRoot))
        return false;
    // Only the parent is resolved, so an entry that is itself a link is judged by where it lies
    // and not by where it points.
    const auto resolvedParent = resolved(PathPolicy::parentOf(path));
    if (!resolvedParent)
        return true; // nothing there to follow; the deletion layer finds nothing to remove
    return underBase(*resolvedParent, *resolvedRoot);
}

bool insideAny(const std::string& path, const std::vector<KeptContent::Found>& kept)
{
    return std::any_of(kept.begin(), kept.end(), [&](const KeptContent::Found& found) { return underBase(path, found.path); });
}

// Every candidate goes through the one content check: one that holds what its application cannot
// make again is replaced by its re-creatable parts, which keep the category it was filed under.
// The Trash's entries are the user's own choice and pass as they are, and so does what lies inside
// a folder already looked through (`lookedAt`). A candidate whose look was stopped is dropped; the
// scan is stopping.
std::vector<std::string> withoutKeptContent(const std::vector<std::string>& paths,
    std::unordered_map<std::string, std::string>& categories, std::vector<KeptContent::Found>& kept,
    const CancelTokenPtr& token, const std::unordered_set<std::string>& lookedAt = {})
{
    std::vector<KeptContent::Split> splits(paths.size());
    // The parallel calls write only to their own slot of splits and merely read categories and
    // lookedAt, so they need no lock. The map is changed further down, once they have all
    // finished.
    parallelFor(paths.size(), 6, [&](size_t i) {
        const auto category = categories.find(paths[i]);
        const bool seen = !lookedAt.empty() && anyAncestor(paths[i], [&](std::string_view folder) {
            return lookedAt.contains(std::string(folder));
        });
        if (seen || (category != categories.end() && category->second == "trash"))
            splits[i].offered.push_back(paths[i]);
        else
            splits[i] = KeptContent::split(paths[i], token);
    });
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        const auto category = categories.find(paths[i]);
        // A copy, since inserting a piece into the map below can rehash it and invalidate the
        // iterator.
        const std::optional<std::string> filed =
            category != categories.end() ? std::optional<std::string>(category->second) : std::nullopt;
        for (std::string& piece : splits[i].offered) {
            // If "/c/app" was filed as "ai-tools" and is split into "/c/app/x", the piece is filed
            // as "ai-tools" too. A candidate with no filed category leaves its pieces unfiled, and
            // Candidates::categoryOf() classifies them later.
            if (filed && piece != paths[i])
                categories[piece] = *filed;
            out.push_back(std::move(piece));
        }
        // The list may already hold finds of an earlier call, as it does for deep targets, so the
        // filter after this loop also drops pieces that lie inside what a built-in candidate
        // keeps.
        kept.insert(kept.end(), splits[i].kept.begin(), splits[i].kept.end());
    }
    // A rule may name something inside what another candidate keeps.
    std::erase_if(out, [&](const std::string& path) { return insideAny(path, kept); });
    return out;
}

} // namespace

// Running totals of what was found but is not offered. Each reason maps to a pair of item count
// and bytes, and add() keeps count and bytes equal to the sums over all reasons, so items should
// be booked through it. The language and owner figures are breakdowns of the same items and not
// additional amounts.
struct CleanEngine::Locked {
    std::map<PathRejectionReason, std::pair<int64_t, int64_t>> reasons;
    int64_t count = 0;
    int64_t bytes = 0;
    LanguageResources languageResources;
    std::map<std::string, int64_t> owners;

    void add(PathRejectionReason reason, int64_t size)
    {
        auto& total = reasons[reason];
        total.first += 1;
        total.second += size;
        count += 1;
        bytes += size;
    }
};

// --- categories and classification ---

CleanEngine& CleanEngine::shared()
{
    // Allocated and not deleted, so no destructor runs at exit and code that still runs then can
    // use the engine.
    static CleanEngine* engine = new CleanEngine();
    return *engine;
}

CleanEngine::CleanEngine() : CleanEngine(Stores{}) {}

CleanEngine::CleanEngine(Stores stores) : CleanEngine(HomeLayout::current(), stores) {}

CleanEngine::CleanEngine(HomeLayout layout) : CleanEngine(std::move(layout), Stores{}) {}

// The guard and m_home are built from *m_layout and not from the parameter, which has been moved
// from by then; m_layout therefore has to be declared before both. m_enforce starts off in capture
// mode and on otherwise.
CleanEngine::CleanEngine(HomeLayout layout, Stores stores)
    : m_stores(stores)
    , m_layout(std::make_unique<const HomeLayout>(std::move(layout)))
    , m_guard(std::make_unique<const DeletionGuard>(*m_layout))
    , m_home(m_layout->home)
    , m_enforce(!AppPaths::isCaptureMode())
{
}

CleanEngine::~CleanEngine() = default;

// A store given at construction is used; without one the shared store serves. settingsStore()
// follows the same rule.
LogStore& CleanEngine::logStore() const { return m_stores.log ? *m_stores.log : LogStore::shared(); }

SettingsStore& CleanEngine::settingsStore() const
{
    return m_stores.settings ? *m_stores.settings : SettingsStore::shared();
}

const std::vector<std::string>& CleanEngine::categoryOrder()
{
    // Sets the order in which results are listed and categories are cleaned. An id added here
    // needs an entry in categoryMeta(), because fillCategories() looks it up with at(), which
    // throws for a missing key. An id that a classifier returns has to be in this list, since the
    // loops over the categories go by it.
    static const std::vector<std::string> order{"app-cache", "dev-tools", "ai-tools", "browser", "system-log", "trash"};
    return order;
}

// Built anew at each call, so L() is evaluated each time and its texts are not frozen in a static.
std::map<std::string, CleanEngine::Meta> CleanEngine::categoryMeta()
{
    return {
        {"app-cache", {L("应用缓存"), L("应用运行产生的缓存文件，删除后应用会在下次启动时自动重建。")}},
        {"dev-tools",
            {L("开发工具"),
                L("构建缓存与包管理器缓存（npm / pnpm / pip / Gradle / Cargo / Go），删除后首次构建会变慢；模拟器与虚拟机镜像不在清理范围。")}},
        {"ai-tools",
            {L("AI 应用缓存"),
                L("AI 应用的临时缓存（Claude / Cursor / ChatGPT 等）与模型下载缓存；对话、项目与本地模型文件不在清理范围。")}},
        {"browser",
            {L("浏览器数据"),
                L("浏览器缓存与离线资源；登录状态、书签与历史记录不受影响（浏览器运行中可能被判定为暂不可删）。")}},
        {"system-log", {L("系统日志"), L("系统与应用运行日志、崩溃报告；无 Unix 写权限的部分会被排除。")}},
        {"trash", {L("废纸篓残留"), L("废纸篓中尚未彻底删除的文件。")}},
    };
}

// An id that categoryMeta() does not know is returned unchanged.
std::string CleanEngine::name(std::string_view id)
{
    const auto meta = categoryMeta();
    const auto it = meta.find(std::string(id));
    return it != meta.end() ? it->second.name : std::string(id);
}

std::string CleanEngine::classify(std::string_view path) { return classifyUnder(path, HomeLayout::current()); }

bool CleanEngine::needsConfirm(std::string_view path) { return needsConfirmUnder(path, HomeLayout::current()); }

// Uses the layout this engine was built with, which can differ from the current home layout that
// the static classify() asks for at every call.
std::string CleanEngine::classifyHere(std::string_view path) const { return classifyUnder(path, *m_layout); }

bool CleanEngine::needsConfirmHere(std::string_view path) const { return needsConfirmUnder(path, *m_layout); }

// The id decides; the name stored in the category is the fallback for an id that categoryMeta()
// does not know.
std::string localizedName(const CleanCategory& category)
{
    const auto meta = CleanEngine::categoryMeta();
    const auto it = meta.find(category.id);
    return it != meta.end() ? it->second.name : category.name;
}

std::string localizedDescription(const CleanCategory& category)
{
    const auto meta = CleanEngine::categoryMeta();
    const auto it = meta.find(category.id);
    return it != meta.end() ? it->second.description : category.description;
}

std::string localizedName(const CategoryProgress& row)
{
    const auto meta = CleanEngine::categoryMeta();
    const auto it = meta.find(row.id);
    return it != meta.end() ? it->second.name : row.name;
}

void CleanEngine::setIssuedTargetsForTest(const std::vector<std::string>& paths)
{
    std::map<std::string, Issued> targets;
    for (const std::string& path : paths)
        targets.emplace(path, Issued{HeldPath::measure(path), companionOf(path)});
    // Measuring above touches the disk, so the lock is held for the exchange alone. The new map
    // replaces the previous one completely.
    std::lock_guard guard(m_lock);
    m_issuedTargets = std::move(targets);
}

// Looks for the description file that belongs to a Trash entry, so that both can be removed
// together. For a path without such a file the result is empty.
std::optional<SafeDelete::Companion> CleanEngine::companionOf(const std::string& path) const
{
    const auto info = JunkEnumerators::trashInfoOf(path, *m_layout);
    if (!info)
        return std::nullopt;
    auto identity = HeldPath::measureSibling(path, *info);
    // check() returns a refusal or nothing. A description file that cannot be measured or that the
    // guard refuses is left out, and the entry itself can still be offered without it.
    if (!identity || m_guard->check(*info))
        return std::nullopt;
    return SafeDelete::Companion{*info, *identity};
}

SafeDelete::Target CleanEngine::issuedTarget(const std::string& path) const
{
    {
        std::lock_guard guard(m_lock);
        // The identity handed over is the one taken at scan time, not a fresh one, so a different
        // object that has since taken the path can be told apart. The target carries a plain
        // pointer to the engine's guard and must not outlive the engine.
        if (const auto it = m_issuedTargets.find(path); it != m_issuedTargets.end())
            return SafeDelete::Target{path, it->second.identity, m_guard.get(), {}, it->second.companion};
    }
    // Not issued (the self-check's own fixtures in capture mode): what is there as the clean starts.
    return SafeDelete::Target{path, HeldPath::measure(path), m_guard.get(), {}, companionOf(path)};
}

void CleanEngine::setVolumeSearch(MountProbe::Reach reach, std::chrono::milliseconds deadline)
{
    // A scan copies both values under the same lock when it reaches the Trash step, so a change
    // made after that point applies to the next scan.
    std::lock_guard guard(m_lock);
    m_volumeReach = reach;
    m_volumeDeadline = deadline;
}

// Returns a copy of the paths, so the caller can work with it without holding the lock.
std::set<std::string> CleanEngine::issuedTargets() const
{
    std::lock_guard guard(m_lock);
    std::set<std::string> paths;
    for (const auto& [path, issued] : m_issuedTargets)
        paths.insert(path);
    return paths;
}

// Empty in two cases: the path was not issued, or it was issued without an identity.
std::optional<ItemIdentity> CleanEngine::issuedIdentity(const std::string& path) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_issuedTargets.find(path);
    return it != m_issuedTargets.end() ? it->second.identity : std::nullopt;
}

// --- scan ---

std::vector<std::string> CleanEngine::removeOverlaps(const std::vector<std::string>& paths)
{
    // Sorting by text brings equal paths together for unique(). The stable sort by length then
    // puts a folder before everything inside it, because an ancestor is always shorter, so one
    // pass is enough. "/a/b/c", "/x", "/a" and "/a/b" become "/a" and "/x".
    std::vector<std::string> distinct = paths;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::stable_sort(distinct.begin(), distinct.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::unordered_set<std::string_view> retained;
    std::vector<std::string> out;
    out.reserve(distinct.size());
    for (const std::string& path : distinct) {
        if (anyAncestor(path, [&](std::string_view ancestor) { return retained.contains(ancestor); }))
            continue;
        retained.insert(path); // views into `distinct`, which is not changed any more
        out.push_back(path);
    }
    return out;
}

// Looks inside refused folders for parts that can be offered on their own. Qualifying folders are
// listed, and their entries are measured and checked like any candidate: allowed entries go to the
// first list of the result, and refused ones to the second, unless they are large folders worth
// one more level. A folder that gave entries is replaced by them, so its bytes are not counted
// once for itself and again for its contents. Items that do not qualify go straight to the second
// list.
std::pair<std::vector<CleanEngine::RejectedEntry>, std::vector<CleanEngine::RejectedEntry>> CleanEngine::recheckRejected(
    const std::vector<RejectedEntry>& refused, const CancelTokenPtr& token, const CheckOperation& check,
    const MeasureOperation& measure, const std::function<bool(std::string_view)>& needsConfirm)
{
    std::vector<RejectedEntry> admitted;
    std::vector<RejectedEntry> still;
    std::vector<RejectedEntry> candidates;
    for (const RejectedEntry& entry : refused) {
        const bool qualifies = recheckReason(entry.reason) && entry.item.sizeBytes >= kRecheckMinBytes
            && isDirectoryFollowingLinks(entry.item.path) && !PathPolicy::isSignedAppResource(entry.item.path);
        (qualifies ? candidates : still).push_back(entry);
    }
    auto confirm = needsConfirm ? needsConfirm : [](std::string_view path) { return CleanEngine::needsConfirm(path); };

    struct Child {
        std::string path;
        std::string category;
    };
    // Counts listed entries over both levels, not bytes. If the first level uses 70 of a budget of
    // 100, the second can list 30.
    int64_t budget = kRecheckBudget;
    int level = 0;
    while (!candidates.empty()) {
        if (isCancelled(token))
            break;
        ++level;
        std::vector<Child> children;
        std::vector<bool> yielded(candidates.size(), false);
        for (size_t c = 0; c < candidates.size() && static_cast<int64_t>(children.size()) < budget; ++c) {
            if (isCancelled(token))
                break; // what is not listed stays refused
            const auto entries = JunkEnumerators::listDirectory(candidates[c].item.path);
            const size_t limit = std::min(entries.size(), kRecheckEntriesPerFolder);
            for (size_t i = 0; i < limit && static_cast<int64_t>(children.size()) < budget; ++i) {
                if (PathPolicy::isSignedAppResource(entries[i]))
                    continue;
                children.push_back({entries[i], candidates[c].category});
                // Set once a folder has given at least one entry. Only such a folder is replaced
                // by its entries below.
                yielded[c] = true;
            }
        }
        // A folder that gave no entries of its own (empty, unreadable, or left unlisted once the
        // budget ran out) stays in the locked totals rather than vanishing from both lists.
        std::vector<RejectedEntry> listed;
        for (size_t c = 0; c < candidates.size(); ++c)
            (yielded[c] ? listed : still).push_back(std::move(candidates[c]));
        candidates.clear();
        if (children.empty())
            break;

        std::vector<std::string> paths;
        paths.reserve(children.size());
        for (const Child& child : children)
            paths.push_back(child.path);
        const auto sizes = measure(paths);
        // The entries were listed but not yet checked, so they are dropped and their folders go
        // back to the candidates. The insert at the end of the method then books those folders as
        // refused.
        if (isCancelled(token)) {
            candidates = std::move(listed);
            break;
        }
        const Deletability::Report report = check(paths);
        const auto reasons = reasonsOf(report);

        std::vector<RejectedEntry> next;
        for (const Child& child : children) {
            const auto size = sizes.find(child.path);
            // An entry without a measured size counts as 0 bytes and is marked as having no known
            // size.
            CleanItem item{child.path, size != sizes.end() ? size->second : 0, size != sizes.end(), 1, true, confirm(child.path)};
            if (report.allowed.contains(child.path)) {
                item.scanned = HeldPath::measure(child.path);
                // The reason in an admitted entry is only a filler: preflight() uses the item and
                // the category.
                if (item.scanned) // else gone since it was listed
                    admitted.push_back({std::move(item), PathRejectionReason::unknown, child.category});
                continue;
            }
            // An entry that the check neither allowed nor reported, as can happen when it was
            // stopped, gets the reason unknown.
            const auto reason = reasons.find(child.path);
            RejectedEntry entry{std::move(item), reason != reasons.end() ? reason->second : PathRejectionReason::unknown, child.category};
            // Only refusals of the first level go down once more. For a refused "/c" this can
            // admit "/c/a" or "/c/a/b", but nothing deeper.
            if (level == 1 && entry.item.sizeBytes >= kRecheckMinBytes && isDirectoryFollowingLinks(child.path)
                && recheckReason(entry.reason))
                next.push_back(std::move(entry));
            else
                still.push_back(std::move(entry));
        }
        budget -= static_cast<int64_t>(children.size());
        candidates = std::move(next);
        if (!candidates.empty() && budget <= 0)
            break;
    }
    // Folders left over when the loop ended early, through a stop or a spent budget, stay refused.
    still.insert(still.end(), std::make_move_iterator(candidates.begin()), std::make_move_iterator(candidates.end()));
    return {std::move(admitted), std::move(still)};
}

// The pairs point into the rule list, which therefore has to outlive them. A path matched by
// several rules appears once for each; addDeepCandidates() sorts that out. After a stop the pairs
// found so far are returned.
std::vector<std::pair<std::string, const CleanRule*>> CleanEngine::expandDeepRules(
    ScanProgressState& progress, const CancelTokenPtr& token) const
{
    std::vector<std::pair<std::string, const CleanRule*>> pairs;
    const auto& rules = CleanRules::all();
    const int64_t n = static_cast<int64_t>(rules.size());
    for (int64_t i = 0; i < n; ++i) {
        if (isCancelled(token))
            break;
        progress.reportRuleProgress(i + 1, n);
        const CleanRule& rule = rules[static_cast<size_t>(i)];
        for (std::string& match : CleanRules::expand(rule, *m_layout))
            pairs.emplace_back(std::move(match), &rule);
    }
    return pairs;
}

Deletability::Report CleanEngine::checkItems(const std::vector<std::string>& paths, const CancelTokenPtr& token) const
{
    Deletability::Report report = Deletability::checkMany(paths, token);
    // What the deletion layer would allow, the guard judges as a proposal of this scan: the user's
    // own folders, the home's top and places reached through a link stay out, reported as locked.
    for (auto it = report.allowed.begin(); it != report.allowed.end();) {
        if (const auto refusal = m_guard->check(*it)) {
            // The path is copied into the report before erase() destroys the element it is read
            // from. erase() returns the next position, so the iterator is advanced only in the
            // other branch.
            report.rejected.push_back({*it, PathRejectionReason::unsafe, DeletionGuard::text(*refusal)});
            it = report.allowed.erase(it);
        } else {
            ++it;
        }
    }
    return report;
}

// Takes signed application resources out of the list and books them as locked. Those that are
// language resources are counted a second time in their own figures, so the language bytes are a
// part of the locked bytes and must not be added to them.
std::vector<CleanItem> CleanEngine::extractLanguageResources(std::vector<CleanItem> items, Locked& locked)
{
    std::vector<CleanItem> kept;
    for (CleanItem& item : items) {
        if (!PathPolicy::isSignedAppResource(item.path)) {
            kept.push_back(std::move(item));
            continue;
        }
        locked.add(PathRejectionReason::signedAppResource, item.sizeBytes);
        if (PathPolicy::isLanguageResource(item.path)) {
            locked.languageResources.count += 1;
            locked.languageResources.bytes += item.sizeBytes;
        }
    }
    return kept;
}

// Reduces the items, in place, to what may be offered and books the rest in the locked totals. It
// has to run before fillCategories(), which takes the remaining items as they are. All categories
// are checked as one batch, and the refused items then get a second look through
// recheckRejected().
void CleanEngine::preflight(std::map<std::string, std::vector<CleanItem>>& items, ScanProgressState& progress, Locked& locked,
    const CancelTokenPtr& token)
{
    // Contents of application bundles are never offered.
    for (const std::string& id : categoryOrder())
        items[id] = extractLanguageResources(std::move(items[id]), locked);

    std::vector<std::string> paths;
    for (const std::string& id : categoryOrder())
        for (const CleanItem& item : items[id])
            paths.push_back(item.path);
    if (paths.empty())
        return;

    progress.emitScanProgress(L("校验可清理性"), std::nullopt, 97);
    const Deletability::Report report = checkItems(paths, token);
    if (isCancelled(token)) {
        // Stopped: only what passed the check is offered; the rest was not judged.
        for (const std::string& id : categoryOrder())
            std::erase_if(items[id], [&](const CleanItem& item) { return !report.allowed.contains(item.path); });
        // Items dropped on a stop are not booked in the locked totals.
        return;
    }
    const auto reasons = reasonsOf(report);
    std::vector<RejectedEntry> refused;
    for (const std::string& id : categoryOrder()) {
        auto& list = items[id];
        std::vector<CleanItem> kept;
        for (CleanItem& item : list) {
            if (report.allowed.contains(item.path)) {
                kept.push_back(std::move(item));
                continue;
            }
            const auto reason = reasons.find(item.path);
            // Carries the category id along, so that entries admitted from inside this folder can
            // be filed where the folder was.
            refused.push_back({std::move(item), reason != reasons.end() ? reason->second : PathRejectionReason::unknown, id});
        }
        list = std::move(kept);
    }

    progress.emitScanProgress(L("复核可清理性"), std::nullopt, 98);
    // The second look uses the same checkItems(), so an entry inside a refused folder has to pass
    // the deletion guard as well.
    auto [admitted, still] = recheckRejected(
        refused, token,
        [this, token](const std::vector<std::string>& batch) { return checkItems(batch, token); },
        [token](const std::vector<std::string>& batch) { return SizeMeter::measureMany(batch, 6, token, nullptr); },
        [this](std::string_view path) { return needsConfirmHere(path); });
    for (RejectedEntry& entry : admitted)
        items[entry.category].push_back(std::move(entry.item));

    for (const RejectedEntry& entry : still) {
        // Every item that stays refused is booked under its reason. One that is in use and has a
        // known running owner also adds its bytes to that owner; without an owner it shows up only
        // under the reason.
        locked.add(entry.reason, entry.item.sizeBytes);
        if (entry.reason == PathRejectionReason::inUse && !isCancelled(token))
            if (auto owner = LiveCacheGuard::shared().runningOwner(entry.item.path))
                locked.owners[*owner] += entry.item.sizeBytes;
    }
}

// Travels through the steps of one scan. enumerateCandidates() creates it, leaveKeptContent()
// replaces folders by their re-creatable parts, addDeepCandidates() appends rule targets, and
// scan() turns the flags and silent volumes into parts of the result.
struct CleanEngine::Candidates {
    std::vector<std::string> paths;                           // without overlaps, built-in first
    std::unordered_map<std::string, std::string> categories; // known up front; the rest is classified
    std::vector<KeptContent::Found> kept;                     // what the candidates hold that is not junk
    bool deep = false;                                        // deep-rule targets were added
    bool languagesUndetected = false;                         // no language resources could be looked for
    std::vector<std::string> silentVolumes;                   // volumes that did not answer in time

    // A category recorded during enumeration wins; otherwise the path is classified with the
    // engine's own layout.
    std::string categoryOf(const CleanEngine& engine, const std::string& path) const
    {
        const auto it = categories.find(path);
        return it != categories.end() ? it->second : engine.classifyHere(path);
    }
};

// Runs the enumerators one after the other and merges their lists, reporting a phase for the first
// four. Nothing is measured or checked for deletability here, so the lists are proposals only.
CleanEngine::Candidates CleanEngine::enumerateCandidates(ScanProgressState& progress, const CancelTokenPtr& token) const
{
    const HomeLayout& layout = *m_layout;
    progress.emitScanProgress(L("枚举应用缓存"), std::nullopt, 4);
    progress.setStatus("app-cache", CategoryStatus::scanning);
    const auto appCaches = JunkEnumerators::enumerateAppCaches(layout);
    progress.publishScanProgress(true);

    progress.emitScanProgress(L("枚举系统日志"), std::nullopt, 7);
    progress.setStatus("system-log", CategoryStatus::scanning);
    const auto logs = JunkEnumerators::enumerateLogs(layout);
    progress.publishScanProgress(true);

    progress.emitScanProgress(L("枚举语言资源（仅检测）"), std::nullopt, 9);
    const auto languageResources = JunkEnumerators::enumerateLanguageResources(layout);
    progress.publishScanProgress(true);

    progress.emitScanProgress(L("枚举废纸篓"), std::nullopt, 11);
    progress.setStatus("trash", CategoryStatus::scanning);
    JunkEnumerators::VolumeSearch search;
    {
        // The lock covers only the copying of the two settings, so a slow volume search does not
        // block other users of the engine.
        std::lock_guard guard(m_lock);
        search.reach = m_volumeReach;
        search.probe.deadline = m_volumeDeadline;
    }
    search.probe.cancel = token;
    JunkEnumerators::TrashFound trashFound = JunkEnumerators::findTrash(layout, search);
    const std::vector<std::string>& trash = trashFound.entries;
    progress.publishScanProgress(true);
    const auto xdg = JunkEnumerators::enumerateXdgCache(layout);
    const auto ai = JunkEnumerators::enumerateAICaches(layout);
    const auto appSupport = JunkEnumerators::enumerateAppSupportCaches(layout);
    const auto builds = JunkEnumerators::enumerateBuildOutputs(layout);

    Candidates found;
    std::vector<std::string> all;
    for (const auto* list : {&appCaches, &logs, &languageResources, &trash, &xdg, &ai, &appSupport, &builds})
        all.insert(all.end(), list->begin(), list->end());
    // Lists can name the same path, or one can name a folder and another something inside it. Only
    // the outermost path stays.
    found.paths = removeOverlaps(all);
    // Later assignments replace earlier ones, so a path that is listed both as an application
    // cache and as a Trash entry ends up as "trash". The last four lists get no category here;
    // categoryOf() classifies their paths when asked.
    for (const std::string& path : appCaches)
        found.categories[path] = classifyHere(path);
    for (const std::string& path : logs)
        found.categories[path] = "system-log";
    for (const std::string& path : languageResources)
        found.categories[path] = "app-cache";
    found.languagesUndetected = languageResources.empty();
    for (const std::string& path : trash)
        found.categories[path] = "trash";
    // A volume left unread because the scan was stopped did not fail to answer.
    if (!isCancelled(token))
        found.silentVolumes = std::move(trashFound.silentVolumes);
    return found;
}

// Runs before the sizes are measured, so the sizes belong to the parts that can be offered and not
// to the whole folders.
void CleanEngine::leaveKeptContent(Candidates& candidates, const CancelTokenPtr& token) const
{
    candidates.paths = withoutKeptContent(candidates.paths, candidates.categories, candidates.kept, token);
}

std::unordered_map<std::string, int64_t> CleanEngine::measureCandidates(
    const Candidates& candidates, ScanProgressState& progress, const CancelTokenPtr& token) const
{
    // Sizes go into the size map and the category rows as they arrive.
    std::mutex measuringLock;
    std::unordered_map<std::string, int64_t> sizes;
    int64_t measuredCount = 0;
    const auto& paths = candidates.paths;
    const int64_t candidateCount = static_cast<int64_t>(paths.size());
    progress.emitScanProgress(L("统计占用空间"), paths.empty() ? std::nullopt : std::optional<std::string>(paths.front()), 12);
    // The callback can run on several threads, so the map and the counter are changed under
    // measuringLock. A path without a size is left out of the map, which itemsByCategory() later
    // reads as an unknown size.
    SizeMeter::measureMany(paths, 6, token, [&](const std::string& path, std::optional<int64_t> size) {
        if (!size)
            return;
        const std::string category = candidates.categoryOf(*this, path);
        int64_t m = 0;
        {
            std::lock_guard guard(measuringLock);
            sizes[path] = *size;
            m = ++measuredCount;
        }
        // Reported outside measuringLock. The count was taken under it, so two reports do not
        // carry the same number.
        progress.measured(category, path, *size, m, candidateCount);
    });
    return sizes;
}

void CleanEngine::addDeepCandidates(Candidates& candidates, std::unordered_map<std::string, int64_t>& sizes,
    ScanProgressState& progress, const CancelTokenPtr& token) const
{
    progress.emitScanProgress(L("深度扫描"), L("正在按深度清理规则展开候选目标…"), 86);
    // Serves twice: rule targets that equal a built-in path are skipped, and targets below one are
    // not searched for kept content a second time.
    const std::unordered_set<std::string> builtin(candidates.paths.begin(), candidates.paths.end());
    const auto pairs = expandDeepRules(progress, token);
    std::vector<std::string> deepList;
    std::unordered_map<std::string, std::string> deepCategories;
    for (const auto& [path, rule] : pairs) {
        if (builtin.contains(path))
            continue;
        deepList.push_back(path);
        // When several rules name the same path, the last one decides its category. The repeated
        // entries in deepList are removed by removeOverlaps().
        deepCategories[path] = std::string(toString(rule->kind));
    }
    deepList = removeOverlaps(deepList);
    deepList = withoutKeptContent(deepList, deepCategories, candidates.kept, token, builtin);
    // Up to here only the kept list may have changed. A stop therefore leaves the paths, their
    // categories and the sizes as the built-in part made them, and the result is reported as a
    // built-in scan.
    if (isCancelled(token))
        return;
    progress.emitScanProgress(L("深度扫描"), Lp("正在统计深度扫描目标（{0} 项）", static_cast<int64_t>(deepList.size())), 92);
    for (const auto& [path, size] : SizeMeter::measureMany(deepList, 6, token, nullptr))
        sizes[path] = size;
    // A deep target can still lie inside a built-in path, or contain one. fillCategories() settles
    // that across all categories.
    candidates.paths.insert(candidates.paths.end(), deepList.begin(), deepList.end());
    for (auto& [path, category] : deepCategories)
        candidates.categories[path] = std::move(category);
    candidates.deep = true;
}

// Turns the candidates into items, files them by category and hands back the description files of
// Trash entries through companions, which rememberIssued() needs later. Sizes come from the
// earlier measuring, whereas the identity is taken here.
std::map<std::string, std::vector<CleanItem>> CleanEngine::itemsByCategory(const Candidates& candidates,
    const std::unordered_map<std::string, int64_t>& sizes, const CancelTokenPtr& token,
    std::map<std::string, SafeDelete::Companion>& companions) const
{
    std::map<std::string, std::vector<CleanItem>> items;
    // Creates an empty list for every category, also for those without any candidate.
    for (const std::string& id : categoryOrder())
        items[id];
    for (const std::string& path : candidates.paths) {
        // After a stop nothing more is judged, so nothing more is offered: building stops too.
        if (isCancelled(token))
            break;
        const auto size = sizes.find(path);
        // What is at the path now is what the clean may remove later; what cannot be reached or
        // examined any more is not offered.
        auto identity = HeldPath::measure(path);
        if (!identity)
            continue;
        CleanItem item{path, size != sizes.end() ? size->second : 0, size != sizes.end(), 1, true, needsConfirmHere(path)};
        item.scanned = std::move(identity);
        // Looked up once the entry itself has been measured, so companions holds no path that was
        // left out above.
        if (auto companion = companionOf(path))
            companions.emplace(path, std::move(*companion));
        items[candidates.categoryOf(*this, path)].push_back(std::move(item));
    }
    return items;
}

// Consumes the items and builds the categories of the result in their fixed order, with totals for
// the result and for the progress rows. Categories without items are included.
void CleanEngine::fillCategories(CleanScanResult& result, std::map<std::string, std::vector<CleanItem>>& items,
    std::map<std::string, std::pair<int64_t, int64_t>>& totals)
{
    // No offered item may lie inside another, whatever their categories, so no byte is counted or
    // deleted twice; the outer item stays.
    std::vector<std::string> offered;
    for (const std::string& id : categoryOrder())
        for (const CleanItem& item : items[id])
            offered.push_back(item.path);
    // A folder's path is shorter than those inside it, so it is decided first. If "/a/cache" is
    // offered as one category and "/a/cache/x" as another, only "/a/cache" is retained.
    std::stable_sort(offered.begin(), offered.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    std::unordered_set<std::string> retained;
    for (const std::string& path : offered) {
        if (retained.contains(path) || anyAncestor(path, [&](std::string_view a) { return retained.contains(std::string(a)); }))
            continue;
        retained.insert(path);
    }

    bool partial = false;
    for (const std::string& id : categoryOrder()) {
        // Shorter paths (in user-perceived characters) first, so equal sizes keep them first below.
        std::vector<std::pair<size_t, CleanItem>> list;
        for (CleanItem& item : items[id])
            list.emplace_back(characterCount(item.path), std::move(item));
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // erase() succeeds once for a path, so a path listed under two categories stays in the one
        // that comes first in categoryOrder().
        std::vector<CleanItem> kept;
        for (auto& [length, item] : list)
            if (retained.erase(item.path)) // each path is offered once
                kept.push_back(std::move(item));
        std::stable_sort(kept.begin(), kept.end(), [](const CleanItem& a, const CleanItem& b) { return a.sizeBytes > b.sizeBytes; });
        CleanCategory category;
        category.id = id;
        const auto meta = categoryMeta();
        category.name = meta.at(id).name;
        category.description = meta.at(id).description;
        for (const CleanItem& item : kept) {
            // Only the kept items are added up, so the totals match the listed items. An item of
            // unknown size adds 0 and marks the whole result as partial.
            category.totalBytes += item.sizeBytes;
            partial = partial || !item.sizeKnown;
        }
        category.itemCount = static_cast<int64_t>(kept.size());
        category.items = std::move(kept);
        totals[id] = {category.totalBytes, category.itemCount};
        result.totalBytes += category.totalBytes;
        result.totalItems += category.itemCount;
        result.categories.push_back(std::move(category));
    }
    result.sizePartial = partial;
}

// Records what execute() will accept. It has to be called after fillCategories(), so that items
// dropped for overlapping are not issued. The new map replaces the old one, and paths offered only
// by an earlier scan are refused from then on.
void CleanEngine::rememberIssued(const CleanScanResult& result, const std::map<std::string, SafeDelete::Companion>& companions)
{
    std::map<std::string, Issued> issued;
    for (const CleanCategory& category : result.categories)
        for (const CleanItem& item : category.items) {
            const auto companion = companions.find(item.path);
            issued.emplace(item.path, Issued{item.scanned, companion != companions.end()
                                                               ? std::optional<SafeDelete::Companion>(companion->second)
                                                               : std::nullopt});
        }
    std::lock_guard guard(m_lock);
    m_issuedTargets = std::move(issued);
}

// The built-in and the deep pass can report the same find. Sorting by path brings such repeats
// together, because unique() removes neighbours only. A find without a measured size is listed
// with 0 bytes.
void CleanEngine::fillKept(CleanScanResult& result, std::vector<KeptContent::Found> kept, const CancelTokenPtr& token)
{
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    kept.erase(std::unique(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.path == b.path; }), kept.end());
    std::vector<std::string> paths;
    for (const KeptContent::Found& found : kept)
        paths.push_back(found.path);
    const auto sizes = SizeMeter::measureMany(paths, 6, token, nullptr);
    for (const KeptContent::Found& found : kept) {
        const auto size = sizes.find(found.path);
        result.kept.push_back({found.path, size != sizes.end() ? size->second : 0, std::string(KeptContent::reasonOf(found.kind))});
    }
    std::stable_sort(result.kept.begin(), result.kept.end(), [](const KeptEntry& a, const KeptEntry& b) { return a.bytes > b.bytes; });
}

// The maps deliver reasons and owners in key order and the sorts are stable, so entries with equal
// bytes keep that order. Owners with no bytes are left out.
void CleanEngine::fillLockedTotals(CleanScanResult& result, const Locked& locked)
{
    result.lockedCount = locked.count;
    result.lockedBytes = locked.bytes;
    for (const auto& [reason, total] : locked.reasons)
        result.lockedReasons.push_back({reason, total.first, total.second});
    std::stable_sort(result.lockedReasons.begin(), result.lockedReasons.end(),
        [](const LockedReasonSummary& a, const LockedReasonSummary& b) { return a.bytes > b.bytes; });
    result.languageResources = locked.languageResources;
    for (const auto& [owner, bytes] : locked.owners)
        if (bytes > 0)
            result.inUseOwners.push_back({owner, bytes});
    std::stable_sort(result.inUseOwners.begin(), result.inUseOwners.end(),
        [](const InUseOwner& a, const InUseOwner& b) { return a.bytes > b.bytes; });
}

// The order of the steps matters: kept content is split off before measuring, the identities are
// taken before the checks, and only what survives the checks and the overlap removal is issued. A
// stop shortens the steps but does not skip the end, so a stopped scan still returns, and issues,
// what it had judged by then.
CleanScanResult CleanEngine::scan(bool deep, const ScanCallback& onProgress)
{
    const auto start = SteadyClock::now();
    // The registry holds this token while the scan runs, which is how a stop request reaches it.
    // The matching end() near the return takes it out again.
    const CancelTokenPtr token = TaskRegistry::shared().begin(TaskKind::scan);
    ScanProgressState progress(onProgress);
    progress.publishScanProgress(true);

    Candidates candidates = enumerateCandidates(progress, token);
    leaveKeptContent(candidates, token);
    auto sizes = measureCandidates(candidates, progress, token);
    bool stopped = isCancelled(token);
    if (deep && !stopped)
        addDeepCandidates(candidates, sizes, progress, token);
    stopped = stopped || isCancelled(token);

    progress.emitScanProgress(L("整理扫描结果"), std::nullopt, 97);
    std::map<std::string, SafeDelete::Companion> companions;
    auto items = itemsByCategory(candidates, sizes, token, companions);
    Locked locked;
    preflight(items, progress, locked, token);
    // A stop while the results were built and checked counts too.
    stopped = stopped || isCancelled(token);

    CleanScanResult result;
    std::map<std::string, std::pair<int64_t, int64_t>> totals;
    fillCategories(result, items, totals);
    progress.finishRows(totals);
    progress.emitScanProgress(stopped ? L("已停止扫描") : L("扫描完成"), std::nullopt, 100);
    // Also done after a stop, so the items a stopped scan returns can be cleaned like those of a
    // complete one.
    rememberIssued(result, companions);

    result.scannedAt = std::chrono::system_clock::now();
    result.durationMs = elapsedMs(start);
    fillLockedTotals(result, locked);
    // Called after the duration was taken, so measuring the kept entries is not part of
    // durationMs.
    fillKept(result, candidates.kept, token);
    // Kept as its source text, as category names are, so it shows in the language of the moment.
    if (candidates.languagesUndetected)
        result.warnings.push_back("语言资源未检测：这台电脑上应用的界面语言文件随软件包安装在系统共享目录里，不在各个应用内部，无法按应用检测。");
    // The source follows what was really added and not the deep argument: a deep scan stopped
    // before its targets were added counts as built-in.
    result.source = candidates.deep ? CleanScanSource::deep : CleanScanSource::builtin;
    result.silentVolumes = std::move(candidates.silentVolumes);
    // As a clean does, a stop that came once the last step was done still counts: every stop that
    // reached this scan's token before it left the registry.
    TaskRegistry::shared().end(TaskKind::scan, token);
    result.cancelled = stopped || isCancelled(token);
    return result;
}

// --- clean ---

bool CleanEngine::insideCaptureArea(const std::string& path) const
{
    // Outside capture mode no path gets this exemption, so admitPaths() accepts issued paths only.
    if (!AppPaths::isCaptureMode())
        return false;
    if (auto demo = AppPaths::demoHome(); demo && insideRoot(path, *demo))
        return true;
    // The self-check's fixture folder.
    return insideRoot(path, AppPaths::captureSandbox().string());
}

// The state of one clean: the rows and counters every progress report carries.
struct CleanEngine::CleanRun {
    // A reference, so the callback has to outlive the run. execute() keeps the run as a local
    // variable while its caller's callback exists.
    const CleanCallback& onProgress;
    std::vector<CleanFailure> failures{};
    std::map<std::string, CategoryProgress> rows{};
    std::vector<std::string> removed{};
    std::vector<std::string> alreadyGone{}; // chosen, but gone before the clean came to them
    int64_t released = 0;
    int64_t processed = 0;
    int64_t total = 0;
    std::optional<SteadyClock::time_point> lastReport{};
    // The clean log's entry of this run, written at the start and brought up to date as it goes.
    std::string logId = newLowerUuid();
    std::optional<SteadyClock::time_point> lastLogWrite{};
    bool logWritten = true;     // the last write of the entry went through
    bool auditIncomplete = false;

    // A run with nothing to do counts as complete, which also avoids a division by zero.
    int64_t percent() const
    {
        return total < 1 ? int64_t{100} : wholePercent(static_cast<double>(processed) / static_cast<double>(total) * 100.0);
    }

    void send(std::string phase, int64_t pct, std::optional<std::string> detail, std::optional<bool> ok, const std::string& category) const
    {
        if (!onProgress)
            return;
        CleanProgress report;
        report.phase = std::move(phase);
        report.percent = pct;
        report.detail = std::move(detail);
        report.detailOk = ok;
        report.categoryId = category;
        report.categoryName = name(category);
        report.removedBytes = released;
        report.removedItems = static_cast<int64_t>(removed.size());
        report.processedItems = processed;
        // A clean measures its progress in items, so no byte total is reported.
        report.totalBytes = 0;
        report.totalItems = total;
        report.failedItems = static_cast<int64_t>(failures.size());
        // at() throws for a missing row, so execute() creates one for every category before the
        // first report is sent.
        for (const std::string& id : categoryOrder())
            report.categories.push_back(rows.at(id));
        onProgress(report);
    }
};

// Splits the request into paths that may be deleted and failures. Repeats are dropped by exact
// text, and the first occurrence sets the order. The refused relative paths are listed after the
// refused absolute ones.
std::vector<std::string> CleanEngine::admitPaths(const std::vector<std::string>& paths, std::vector<CleanFailure>& failures) const
{
    std::vector<std::string> absolute;
    std::unordered_set<std::string> seen;
    std::vector<std::string> relative;
    std::unordered_set<std::string> seenRelative;
    for (const std::string& path : paths) {
        if (path.starts_with('/')) {
            if (seen.insert(path).second)
                absolute.push_back(path);
        } else if (seenRelative.insert(path).second) {
            relative.push_back(path);
        }
    }

    // One snapshot serves the whole request, so a scan that finishes meanwhile cannot make some of
    // its paths count and others not.
    const std::set<std::string> issued = issuedTargets();
    const bool enforce = enforceIssuedTargets();
    std::vector<std::string> allowed;
    for (const std::string& path : absolute) {
        // With enforcement off, a path that was not issued is still accepted only inside the
        // capture area.
        if (issued.contains(path) || (!enforce && insideCaptureArea(path)))
            allowed.push_back(path);
        else
            failures.push_back({path, L("未由本次扫描签发，已拒绝删除")});
    }
    for (const std::string& path : relative)
        failures.push_back({path, L("不是绝对路径，已拒绝删除")});
    return allowed;
}

// Expects a group with at least one path, since the first report shows group.front(); execute()
// skips empty groups. Results go into run and into the row of this category.
void CleanEngine::cleanCategory(CleanRun& run, const std::string& id, const std::vector<std::string>& group,
    const CancelTokenPtr& token) const
{
    CategoryProgress& row = run.rows.at(id);
    row.status = CategoryStatus::scanning;
    run.lastReport = SteadyClock::now();
    run.send(L("正在清理{0}", name(id)), run.percent(), group.front(), std::nullopt, id);
    // Each path is removed only while it leads to what the scan measured there; the Trash's
    // description of an entry goes with it, on the same terms.
    std::vector<SafeDelete::Target> targets;
    targets.reserve(group.size());
    for (const std::string& path : group)
        targets.push_back(issuedTarget(path));
    const SafeDelete::Outcome outcome = SafeDelete::deleteTargets(targets, token, [&](const SafeDelete::Event& event) {
        // Changes run without a lock, so it relies on deleteTargets() delivering its events one at
        // a time.
        ++run.processed;
        if (event.ok && event.alreadyGone) {
            // Gone before this clean came to it: nothing was removed, nothing failed.
            run.alreadyGone.push_back(event.path);
        } else if (event.ok) {
            run.removed.push_back(event.path);
            run.released += event.bytes;
            row.removedBytes += event.bytes;
            row.removedItems += 1;
        } else {
            run.failures.push_back({event.path, event.reason ? *event.reason : L("删除失败")});
            row.failedItems += 1;
        }
        // The description file of a Trash entry adds its bytes but does not count as an item. If
        // the entry goes and its description file fails, the run shows one removed item and one
        // failure, while the row's failed count stays unchanged.
        if (event.companion) {
            if (event.companion->ok) {
                run.released += event.companion->bytes;
                row.removedBytes += event.companion->bytes;
            } else {
                run.failures.push_back({event.companion->path, event.companion->reason.value_or(L("删除失败"))});
            }
        }
        const auto now = SteadyClock::now();
        // Events that follow each other too closely are not reported one by one. The report after
        // the last event carries the final figures of the category. The clean log has its own,
        // separate interval below.
        if (!run.lastReport || now - *run.lastReport >= ScanProgressState::kThrottle) {
            run.lastReport = now;
            run.send(L("正在清理{0}", name(id)), run.percent(), event.path, event.ok, id);
        }
        if (!run.lastLogWrite || now - *run.lastLogWrite >= kLogRefresh)
            recordProgress(run);
    });
    run.auditIncomplete = run.auditIncomplete || outcome.auditIncomplete;
    row.status = CategoryStatus::done;
    run.lastReport = SteadyClock::now();
    run.send(L("已完成{0}", name(id)), run.percent(), std::nullopt, std::nullopt, id);
    recordProgress(run);
}

// Builds the entry from the current state of the run. Each version carries the same id but a fresh
// time, and the title tells a running, a stopped and a completed clean apart.
CleanLogEntry CleanEngine::logEntry(const CleanRun& run, bool finished, bool stopped)
{
    const int64_t removedCount = static_cast<int64_t>(run.removed.size());
    const int64_t failedCount = static_cast<int64_t>(run.failures.size());
    CleanLogEntry entry;
    entry.id = run.logId;
    entry.time = nowMs();
    entry.kind = LogKind::clean;
    entry.releasedBytes = static_cast<double>(run.released);
    // An entry that never gets its final form (the program was killed) says so.
    const std::string title = !finished ? L("系统清理（未完成）") : stopped ? L("系统清理（已手动停止）") : L("系统清理");
    entry.summary = Lp("{0} · 释放 {1} · 成功 {2} 项", removedCount, title, Format::bytes(run.released, 2), removedCount);
    if (const int64_t gone = static_cast<int64_t>(run.alreadyGone.size()); gone > 0)
        entry.summary += Lp(" · 已不存在 {0} 项", gone, gone);
    if (failedCount > 0)
        entry.summary += Lp(" · 失败 {0} 项", failedCount, failedCount);
    // At most the first 50 paths, in the order of their removal. With 120 removed items the
    // details hold 50, while the summary still says 120.
    entry.details.assign(run.removed.begin(), run.removed.begin() + std::min<int64_t>(removedCount, 50));
    entry.failedCount = static_cast<int>(failedCount);
    entry.finished = finished;
    return entry;
}

// The time is noted even if the write fails, so a failing log is not tried again at every event.
// logWritten reflects the latest attempt, and a later success clears an earlier failure.
void CleanEngine::recordProgress(CleanRun& run) const
{
    run.lastLogWrite = SteadyClock::now();
    run.logWritten = logStore().put(logEntry(run, false, false));
}

// The last write of the entry, and the one that decides whether execute() adds a warning about the
// log. The setting is updated after a stopped clean as well.
void CleanEngine::recordClean(CleanRun& run, bool stopped) const
{
    run.logWritten = logStore().put(logEntry(run, true, stopped));
    settingsStore().update([](AppSettings& settings) { settings.lastDeepScanAt = nowMs(); });
}

// Admits the paths, groups them by category and cleans the groups in the fixed order. Refused
// paths do not end the run: they are reported as failures next to what was removed. The clean-log
// entry is written before the first deletion, at intervals during the run and once more at the
// end.
CleanExecuteResult CleanEngine::execute(const std::vector<std::string>& paths, const CleanCallback& onProgress)
{
    const auto start = SteadyClock::now();
    const CancelTokenPtr token = TaskRegistry::shared().begin(TaskKind::execute);

    CleanRun run{onProgress};
    const std::vector<std::string> allowed = admitPaths(paths, run.failures);
    std::map<std::string, std::vector<std::string>> groups;
    // rememberIssued() stores no category, so it is worked out again from the path.
    for (const std::string& path : allowed)
        groups[classifyHere(path)].push_back(path);
    for (const std::string& id : categoryOrder()) {
        CategoryProgress row(id, name(id));
        row.items = static_cast<int64_t>(groups[id].size());
        run.rows.emplace(id, std::move(row));
    }
    // Refused paths count as processed from the start. With 2 refused and 8 admitted paths the
    // total is 10, and the run begins at 20 percent.
    run.processed = static_cast<int64_t>(run.failures.size());
    run.total = run.processed + static_cast<int64_t>(allowed.size());

    std::optional<std::string> firstDetail;
    if (!allowed.empty())
        firstDetail = allowed.front();
    else if (!run.failures.empty())
        firstDetail = run.failures.front().path;
    // With nothing to process, this first report shows 0, whereas percent() would give 100.
    run.send(L("准备清理"), run.total >= 1 ? run.percent() : 0, firstDetail, std::nullopt, "app-cache");
    // Written before anything is deleted, so a run that is killed still leaves an entry marked as
    // unfinished.
    recordProgress(run);

    for (const std::string& id : categoryOrder()) {
        const auto& group = groups[id];
        if (group.empty())
            continue;
        // Checked between categories; within one, deleteTargets() gets the same token. Groups not
        // reached are neither removed nor listed as failures.
        if (isCancelled(token))
            break;
        cleanCategory(run, id, group, token);
    }

    const bool stopped = isCancelled(token);
    // A stopped run reports how far it got and not 100. The lower bound of 1 avoids a division by
    // zero when there was nothing to process.
    if (stopped)
        run.send(L("已停止清理"),
            wholePercent(static_cast<double>(run.processed) / static_cast<double>(std::max<int64_t>(run.total, 1)) * 100.0),
            std::nullopt, std::nullopt, "trash");
    else
        run.send(L("清理完成"), 100, std::nullopt, std::nullopt, "trash");

    recordClean(run, stopped);

    CleanExecuteResult result;
    result.releasedBytes = run.released;
    // The counts are read before their lists are moved out, because a moved-from vector no longer
    // gives a dependable size.
    result.removedCount = static_cast<int64_t>(run.removed.size());
    result.removed = std::move(run.removed);
    result.alreadyGoneCount = static_cast<int64_t>(run.alreadyGone.size());
    result.alreadyGone = std::move(run.alreadyGone);
    result.failedCount = static_cast<int64_t>(run.failures.size());
    // failedCount was taken above and stays complete; only the listed failures are cut to the
    // limit. min() keeps resize() from adding empty entries to a shorter list.
    run.failures.resize(std::min(run.failures.size(), kListedFailureLimit));
    result.failed = std::move(run.failures);
    result.durationMs = elapsedMs(start);
    result.logId = run.logId;
    // The value fixed before the log was written, so the title of the log entry and the result
    // agree about the stop.
    result.cancelled = stopped;
    if (!run.logWritten)
        result.warnings.push_back(L("清理日志无法写入（{0}），本次清理不会出现在清理日志中", logStore().location().string()));
    if (run.auditIncomplete)
        result.warnings.push_back(SafeDelete::auditWarning());

    TaskRegistry::shared().end(TaskKind::execute, token);
    return result;
}

} // namespace zelvo
