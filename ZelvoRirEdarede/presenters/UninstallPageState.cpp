/*
 * Works out what the uninstall page lists, selects, removes and says, from a scan result passed
 * into each call. Selections are kept as paths, while the filter functions return indices into the
 * scan's apps, so those indices hold only for the scan they came from. A removal goes through two
 * steps: removalRequest freezes the current tab's selection for the confirmation, and
 * removalTargets later matches it against the scan of that moment. Protection is checked in both
 * steps. UninstallTexts turns the same scan, request and result into the page's strings, and a
 * null scan reads as empty lists.
 */
#include "presenters/UninstallPageState.h"

#include "apps/UninstallEngine.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <algorithm>
#include <unordered_map>

namespace zelvo::app {

namespace {

// Tab is a control character outside Separator_Space, so it needs its own test.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

const std::vector<InstalledApp>& appsOf(const UninstallScanResult* scan)
{
    // The accessors return references, so the empty list must be static: a local one would be gone
    // by the time the caller reads it.
    static const std::vector<InstalledApp> none;
    return scan ? scan->apps : none;
}

const std::vector<OrphanItem>& orphansOf(const UninstallScanResult* scan)
{
    static const std::vector<OrphanItem> none;
    return scan ? scan->orphans : none;
}

} // namespace

QString uninstallSearchKey(const QString& keyword)
{
    qsizetype begin = 0, end = keyword.size();
    while (begin < end && isBlank(keyword[begin]))
        ++begin;
    while (end > begin && isBlank(keyword[end - 1]))
        --end;
    // For "  Fire " the loops stop at begin 2 and end 6, which gives "fire". A keyword of blanks
    // alone ends with begin == end and gives an empty key, which matches every application.
    return keyword.mid(begin, end - begin).toCaseFolded();
}

// Looks for the key inside the name, then inside the bundle id. The key must come from
// uninstallSearchKey: only the application's side is folded here, so a key with capitals would
// miss.
bool matchesSearch(const InstalledApp& app, const QString& key)
{
    if (key.isEmpty())
        return true;
    if (qs(app.name).toCaseFolded().contains(key))
        return true;
    return app.bundleId && qs(*app.bundleId).toCaseFolded().contains(key);
}

bool isProtectedApp(const InstalledApp& app)
{
    // What the system, a package manager or another tool installed is theirs to remove.
    if (!isRemovable(app.kind))
        return true;
    // Reached only for removable kinds, where the one remaining ground for protection is being
    // this program itself.
    return UninstallEngine::isSelf(app.path, app.bundleId);
}

// Narrower than isProtectedApp: a userManaged application can be protected and still not carry the
// system tag.
bool isSystemManaged(const InstalledApp& app) { return !isRemovable(app.kind) && app.kind != AppKind::userManaged; }

std::vector<size_t> UninstallPageState::filteredApps(const UninstallScanResult* scan) const
{
    const auto& apps = appsOf(scan);
    const QString key = uninstallSearchKey(keyword);
    std::vector<size_t> rows;
    rows.reserve(apps.size());
    for (size_t i = 0; i < apps.size(); ++i)
        if (matchesSearch(apps[i], key))
            rows.push_back(i);
    return rows;
}

// Builds on filteredApps, so the current search also limits what the header box can select.
std::vector<size_t> UninstallPageState::selectableApps(const UninstallScanResult* scan) const
{
    const auto& apps = appsOf(scan);
    std::vector<size_t> rows;
    for (size_t i : filteredApps(scan))
        if (!isProtectedApp(apps[i]))
            rows.push_back(i);
    return rows;
}

bool UninstallPageState::appsHeaderOn(const UninstallScanResult* scan) const
{
    const auto rows = selectableApps(scan);
    // With no rows the loop below would find nothing missing and report the box as on.
    if (rows.empty())
        return false;
    const auto& apps = appsOf(scan);
    // Only rows under the current search are asked. With A selected and a search that shows just
    // A, the box is on even though other applications are unselected.
    for (size_t i : rows)
        if (!selectedApps.contains(apps[i].path))
            return false;
    return true;
}

bool UninstallPageState::orphansHeaderOn(const UninstallScanResult* scan) const
{
    const auto& orphans = orphansOf(scan);
    if (orphans.empty())
        return false;
    for (const auto& o : orphans)
        if (!selectedOrphans.contains(o.path))
            return false;
    return true;
}

int64_t UninstallPageState::selectedCount() const
{
    // Any tab other than orphans counts the applications' selection, launch included;
    // selectedBytes and removalRequest split the tabs the same way.
    return static_cast<int64_t>(tab == UninstallTab::orphans ? selectedOrphans.size() : selectedApps.size());
}

// Sums over the scan rather than the selection, since the sizes are held there and the selection
// has paths alone.
int64_t UninstallPageState::selectedBytes(const UninstallScanResult* scan) const
{
    int64_t sum = 0;
    if (tab == UninstallTab::orphans) {
        for (const auto& o : orphansOf(scan))
            if (selectedOrphans.contains(o.path))
                sum += o.sizeBytes;
    } else {
        for (const auto& a : appsOf(scan))
            if (selectedApps.contains(a.path))
                sum += a.sizeBytes;
    }
    return sum;
}

void UninstallPageState::toggleApp(const std::string& path)
{
    // erase returns how many entries it removed; 0 means the path was not selected, so it is
    // added.
    if (!selectedApps.erase(path))
        selectedApps.insert(path);
}

void UninstallPageState::toggleAllApps(const UninstallScanResult* scan)
{
    const auto& apps = appsOf(scan);
    const auto rows = selectableApps(scan);
    // This must be settled before the clear below, which would make every row look unselected.
    // Starting from false for no rows means an empty list never counts as fully selected.
    bool all = !rows.empty();
    for (size_t i : rows)
        all = all && selectedApps.contains(apps[i].path);
    // The clear also drops selections the search hides. With A and B selected and a search showing
    // A and C, the result is A and C; B is gone.
    selectedApps.clear();
    if (all)
        return;
    for (size_t i : rows)
        selectedApps.insert(apps[i].path);
}

void UninstallPageState::toggleOrphan(const std::string& path)
{
    if (!selectedOrphans.erase(path))
        selectedOrphans.insert(path);
}

void UninstallPageState::toggleAllOrphans(const UninstallScanResult* scan)
{
    // Read before the clear, for the same reason as in toggleAllApps. Orphans have no search or
    // protection, so the whole list is taken.
    const bool all = orphansHeaderOn(scan);
    selectedOrphans.clear();
    if (all)
        return;
    for (const auto& o : orphansOf(scan))
        selectedOrphans.insert(o.path);
}

bool UninstallPageState::selectOnly(const InstalledApp& app)
{
    if (isProtectedApp(app))
        return false;
    // Assignment replaces the set, so earlier selections do not ride along with a single row's
    // uninstall.
    selectedApps = {app.path};
    return true;
}

std::optional<RemovalRequest> UninstallPageState::removalRequest(const UninstallScanResult* scan) const
{
    if (selectedCount() < 1)
        return std::nullopt;
    RemovalRequest request;
    // The kind is stored with the request, so the confirmation text and removalTargets do not
    // depend on the tab, which may change meanwhile.
    request.orphans = tab == UninstallTab::orphans;
    if (request.orphans) {
        for (const auto& o : orphansOf(scan)) {
            if (!selectedOrphans.contains(o.path))
                continue;
            request.paths.push_back(o.path);
            // Orphans are named by bundle id where there is one, otherwise by their own name.
            request.names.push_back(o.bundleId.empty() ? o.name : o.bundleId);
            request.bytes += o.sizeBytes;
        }
    } else {
        for (const auto& a : appsOf(scan)) {
            // toggleApp accepts any path without checking protection, so protected applications
            // are filtered out here, before they reach the names and the total.
            if (!selectedApps.contains(a.path) || isProtectedApp(a))
                continue;
            request.paths.push_back(a.path);
            request.names.push_back(a.name);
            request.bytes += a.sizeBytes;
        }
    }
    return request;
}

// Walks the scan and keeps what the request names, so a path that has since vanished is dropped
// and nothing new is added. The result follows the scan's order: a request for A, B, C against a
// scan listing C, A gives C, A.
std::vector<std::string> removalTargets(const RemovalRequest& request, const UninstallScanResult* scan)
{
    std::set<std::string> wanted(request.paths.begin(), request.paths.end());
    std::vector<std::string> targets;
    if (request.orphans) {
        for (const auto& o : orphansOf(scan))
            if (wanted.contains(o.path))
                targets.push_back(o.path);
    } else {
        for (const auto& a : appsOf(scan))
            if (wanted.contains(a.path) && !isProtectedApp(a) && !UninstallEngine::isSelf(a.path, a.bundleId))
                targets.push_back(a.path);
    }
    return targets;
}

namespace UninstallTexts {

std::string appCount(const UninstallScanResult* scan) { return std::to_string(appsOf(scan).size()); }

std::string appSize(const UninstallScanResult* scan) { return Format::diskBytes(scan ? scan->totalAppBytes : 0, 1); }

std::string unknownSizes(const UninstallScanResult* scan)
{
    int64_t unknown = 0;
    for (const auto& a : appsOf(scan))
        unknown += a.sizeKnown ? 0 : 1;
    // No unknown sizes gives an empty string, so the text can be appended to the total as it is.
    return unknown > 0 ? Lp("（{0} 项未知）", unknown) : std::string();
}

std::string idleCount(const UninstallScanResult* scan)
{
    int64_t idle = 0;
    for (const auto& a : appsOf(scan))
        idle += a.idle ? 1 : 0;
    return std::to_string(idle);
}

std::string orphanCount(const UninstallScanResult* scan) { return std::to_string(orphansOf(scan).size()); }

std::string actionLabel(UninstallTab tab, int64_t selectedCount)
{
    // The launch tab gets the same label as the applications tab.
    return L("{0}（{1}）", tab == UninstallTab::orphans ? L("清理残留") : L("卸载选中"), selectedCount);
}

StyledText selectionSummary(int64_t count, int64_t bytes)
{
    return templateText(I18n::templateOf("已选 {0} 项 · {1}", count),
        {boldText(std::to_string(count), "textStrong"), styled(Format::bytes(bytes, 2))});
}

std::string totals(const UninstallScanResult* scan)
{
    // The apps' total reads exactly as the page's header shows it.
    return L("本机应用程序文件合计 {0} · 孤儿残留 {1}", appSize(scan), Format::bytes(scan ? scan->orphanBytes : 0, 2));
}

StyledText permissionNote(const UninstallScanResult* scan)
{
    if (!scan || scan->orphanPermissionCount < 1)
        return {};
    // The list fills the placeholders by position: {0} the count, {1} the size, {2} the name of
    // the settings to open.
    return templateText(
        I18n::templateOf("另有 {0} 项（{1}）位于本应用无权访问的应用数据目录，无法删除。请在{2}中允许本应用访问文件后重新扫描。",
            scan->orphanPermissionCount),
        {styled(std::to_string(scan->orphanPermissionCount)), styled(Format::bytes(scan->orphanPermissionBytes, 2)),
            boldText(L("桌面环境的隐私设置"))});
}

std::string lockedNote(const UninstallScanResult* scan)
{
    if (!scan || scan->orphanLockedCount < 1)
        return {};
    // The count is passed twice: once ahead of the placeholder values, then as {0}. The size fills
    // {1}.
    return Lp("另有 {0} 项（{1}）正在被系统或应用占用，已排除在可清理范围外", scan->orphanLockedCount,
        scan->orphanLockedCount, Format::bytes(scan->orphanLockedBytes, 2));
}

std::vector<std::string> heldBackNotes(const UninstallScanResult* scan)
{
    if (!scan)
        return {};
    // Without itemised entries there are no reasons or owners to report, so the locked count is
    // the one thing left to say.
    if (scan->heldBack.empty()) {
        const std::string locked = lockedNote(scan);
        return locked.empty() ? std::vector<std::string>{} : std::vector<std::string>{locked};
    }
    std::vector<std::string> notes;
    // This list fixes the order of the notes whatever the order in the scan. A new HeldBackReason
    // needs an entry here as well as a case in the switch, or its items go unmentioned.
    for (const HeldBackReason reason : {HeldBackReason::protectedData, HeldBackReason::inUse, HeldBackReason::noPermission,
             HeldBackReason::usersOwn}) {
        int64_t count = 0, bytes = 0;
        std::vector<std::string> owners;
        for (const auto& item : scan->heldBack) {
            if (item.reason != reason)
                continue;
            ++count;
            bytes += item.sizeBytes;
            // Each owner is named once, in the order first met. An item without an owner still
            // counts towards the number and size.
            if (!item.owner.empty() && std::find(owners.begin(), owners.end(), item.owner) == owners.end())
                owners.push_back(item.owner);
        }
        if (count == 0)
            continue;
        // At most three owners by name; more are counted.
        std::string named;
        for (size_t i = 0; i < owners.size() && i < 3; ++i)
            named += (i > 0 ? L("、") : std::string()) + owners[i];
        // The number is the total, not the rest: owners A to E read as the first three names
        // followed by 5, not 2.
        if (owners.size() > 3)
            named = L("{0} 等 {1} 个", named, static_cast<int64_t>(owners.size()));
        const std::string size = Format::bytes(bytes, 2);
        switch (reason) {
        case HeldBackReason::protectedData:
            // With no known owner the sentence without {2} is used, so no empty brackets appear.
            notes.push_back(named.empty()
                    ? Lp("另有 {0} 项（{1}）是受保护的数据，已排除在可清理范围外", count, count, size)
                    : Lp("另有 {0} 项（{1}）是受保护的应用数据（{2}），已排除在可清理范围外", count, count, size, named));
            break;
        case HeldBackReason::inUse:
            notes.push_back(named.empty()
                    ? Lp("另有 {0} 项（{1}）正在被系统或应用占用，已排除在可清理范围外", count, count, size)
                    : Lp("另有 {0} 项（{1}）正被运行中的程序使用（{2}），已排除在可清理范围外", count, count, size, named));
            break;
        case HeldBackReason::noPermission:
            notes.push_back(named.empty()
                    ? Lp("另有 {0} 项（{1}）你没有删除权限，已排除在可清理范围外", count, count, size)
                    : Lp("另有 {0} 项（{1}）属于 {2}，你没有删除权限，已排除在可清理范围外", count, count, size, named));
            break;
        case HeldBackReason::usersOwn:
            // This reason gives count and size alone, even when owners were collected.
            notes.push_back(Lp("另有 {0} 项（{1}）是你自己的文件、共用文件夹或其他应用的文件，已排除在可清理范围外", count, count, size));
            break;
        }
    }
    return notes;
}

std::string bundleText(const InstalledApp& app) { return app.bundleId ? *app.bundleId : L("未知标识"); }

std::string versionText(const InstalledApp& app) { return app.version ? "· v" + *app.version : std::string(); }

// An unmeasured size is shown as unknown, since a formatted number would pass for a real one.
std::string sizeText(const InstalledApp& app) { return app.sizeKnown ? Format::diskBytes(app.sizeBytes, 1) : L("未知"); }

std::string uninstallHelp(const InstalledApp& app, bool isProtected)
{
    if (!isProtected)
        return L("卸载 {0}", app.name);
    const std::string managed = managedByText(app.kind, app.package);
    // Protected applications for which managedByText has nothing to say get the general refusal.
    return managed.empty() ? L("系统应用受保护，不允许卸载") : managed;
}

std::string kindText(const InstalledApp& app)
{
    // A tool of the user's that installed it is named: that is where it is removed.
    if (app.kind == AppKind::userManaged && !app.package.empty())
        return L("由 {0} 安装", app.package);
    return text(app.kind);
}

std::string confirmTitle(bool orphans) { return orphans ? L("确认清理残留") : L("确认卸载"); }

StyledText confirmMessage(const RemovalRequest& request)
{
    const auto count = static_cast<int64_t>(request.paths.size());
    StyledText message;
    if (request.orphans) {
        message = templateText(
            I18n::templateOf("即将清理 {0} 项孤儿残留，合计 {1}（实际释放以删除结果为准）。这些是已卸载应用留下的缓存与支持文件，删除后不可恢复。", count),
            {boldText(std::to_string(count)), boldText(Format::bytes(request.bytes, 2), "mint")});
    } else {
        // The total goes through diskBytes with the same precision as appSize, so the dialog and
        // the page's header write application sizes alike. Orphans use Format::bytes, as totals
        // does.
        message = templateText(
            I18n::templateOf("即将卸载 {0} 个应用并删除关联文件。应用程序文件合计 {1}，缓存与支持文件会一并清理（实际释放以删除结果为准）。删除后不可恢复，请确认没有需要保留的数据。", count),
            {boldText(std::to_string(count)), boldText(Format::diskBytes(request.bytes, 1), "mint")});
    }
    // The dialog names what goes, so a selection made under another search cannot surprise.
    message += styled("\n\n");
    // Names come from the request, filled in step with its paths, so the list covers the same
    // items as the count above.
    message += templateText(I18n::templateOf("将删除：{0}"), {boldText(joinNames(request.names))});
    return message;
}

std::string confirmButton() { return L("永久删除"); }

Toast outcome(const UninstallResult& result, bool orphans)
{
    const std::string label = orphans ? L("残留清理") : L("卸载#label");
    const std::string freed = Format::bytes(result.releasedBytes, 2);
    // Success depends on the failure count alone, so a run that removed nothing and failed at
    // nothing still reads as complete. With 3 removed and 2 failed the toast is info; with 0
    // removed and 2 failed it is an error.
    if (result.failedCount == 0)
        return {L("{0}完成，释放 {1}", label, freed), ToastKind::success};
    if (!result.removed.empty())
        return {Lp("部分完成，释放 {0}，{1} 项未能删除（见下方失败列表）", result.failedCount, freed, result.failedCount),
            ToastKind::info};
    return {Lp("{0}未完成：{1} 项均未能删除（原因见下方列表）", result.failedCount, label, result.failedCount), ToastKind::error};
}

std::string scanDone(const UninstallScanResult& scan)
{
    // Reports the scan's full lists, regardless of the page's search or selection.
    return L("扫描完成：{0} 个应用，{1} 项孤儿残留（{2}）", static_cast<int64_t>(scan.apps.size()),
        static_cast<int64_t>(scan.orphans.size()), Format::duration(scan.durationMs));
}

} // namespace UninstallTexts
} // namespace zelvo::app
