/*
 * Turns the model's uninstall scan into list rows, figures, labels and check marks for a view, and
 * runs the scan and removal flows. A changed scan enters through takeScan() as a private copy;
 * presentScan() rebuilds both lists from it, then refresh() recomputes grouped values and signals
 * those that differ. User actions change m_state first, then refresh the rows and groups that
 * depend on it. A removal passes from confirmRemoval() through the user's answer to removalFlow(),
 * which checks the request against the model's scan again, removes and rescans. The flows hold the
 * presenter through a QPointer and test it before touching it.
 */
#include "presenters/AppUninstallPresenter.h"

#include "kit/WindowRequests.h"
#include "model/AppModel.h"
#include "model/LanguageManager.h"

#include <QSignalBlocker>
#include <QUrl>

#include "apps/UninstallEngine.h"
#include "store/AppPaths.h"
#include "text/Format.h"
#include "text/I18n.h"

namespace zelvo::app {

namespace {

// The pointer leads into the model's own result, so it must be used at once and not kept across a
// wait, during which the model may replace that result.
const UninstallScanResult* currentScan(const AppModel& model)
{
    const auto& scan = model.uninstaller().uninstallScan();
    return scan ? &*scan : nullptr;
}

} // namespace

// Delegates first, so that the lists, the launch presenter and its connections exist before the
// backend and the model are handed over.
AppUninstallPresenter::AppUninstallPresenter(AppModel& model, LaunchItemsPresenter::Backend launchBackend, QObject* parent)
    : AppUninstallPresenter(parent)
{
    m_launch->setBackend(std::move(launchBackend));
    setModel(&model);
}

AppUninstallPresenter::AppUninstallPresenter(QObject* parent)
    : PresenterBase(parent),
      m_apps({{NameRole, "name"}, {PathRole, "path"}, {BundleRole, "bundle"}, {VersionRole, "version"},
                 {ShortPathRole, "shortPath"}, {IdleRole, "idle"}, {ProtectedRole, "isProtected"}, {CheckedRole, "checked"},
                 {LastUsedRole, "lastUsed"}, {SizeRole, "size"}, {HelpRole, "help"}, {KindRole, "kind"},
                 {IconRole, "icon"}, {SystemRole, "isSystem"}},
          this),
      m_orphans({{OrphanBundleRole, "bundleId"}, {OrphanPathRole, "path"}, {OrphanShortPathRole, "shortPath"},
                    {OrphanKindRole, "kind"}, {OrphanSizeRole, "size"}, {OrphanCheckedRole, "checked"}},
          this),
      m_launch(new LaunchItemsPresenter(this))
{
    // The launch badge is worked out from m_launch alone, so this refresh also works while no
    // model is set.
    connect(m_launch, &LaunchItemsPresenter::itemsChanged, this, [this] { refresh(LaunchGroup); });
    // Every text is worked out again in the new language.
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        if (hasModel())
            refresh(AllGroups);
    });
}

AppUninstallPresenter::~AppUninstallPresenter() = default;

void AppUninstallPresenter::connectModel(AppModel& model)
{
    connect(&model.uninstaller(), &UninstallModel::uninstallScanChanged, this, &AppUninstallPresenter::takeScan);
    for (auto signal : {&UninstallModel::uninstallScanningChanged, &UninstallModel::uninstallProgressChanged})
        connect(&model.uninstaller(), signal, this, [this] { refresh(ProgressGroup); });
    // Taken quietly: this runs before a view's first read, where a change signal would re-enter
    // the binding that is reading.
    const QSignalBlocker quiet(this);
    takeScan();
    refresh(AllGroups);
}

// Recomputes the groups named by the bits and signals each one only when its value changed. The
// progress group reads the model, so one must be set before that bit is passed; the other groups
// use the kept scan, m_state and m_launch.
void AppUninstallPresenter::refresh(unsigned groups)
{
    // Stores the new value and answers true only when it differs, so repeated model signals with
    // equal content do not make the view evaluate its bindings again.
    const auto update = [](auto& kept, auto next) {
        if (kept == next)
            return false;
        kept = std::move(next);
        return true;
    };
    const UninstallScanResult* s = scan();
    if (groups & ProgressGroup) {
        const UninstallModel& uninstaller = model().uninstaller();
        const auto& p = uninstaller.uninstallProgress();
        ProgressValues next;
        next.scanning = uninstaller.uninstallScanning();
        // A scan that has started but not yet reported progress stays hidden, and so does progress
        // left over from a scan that has ended.
        next.visible = next.scanning && p.has_value();
        if (p) {
            next.phase = qs(p->phase);
            if (p->detail)
                next.detail = qs("· " + *p->detail);
            // The percentage becomes a fraction held within 0 to 1: 45 gives 0.45, and 130 gives
            // 1.
            next.fraction = std::clamp(static_cast<double>(p->percent) / 100.0, 0.0, 1.0);
        }
        if (update(m_progress, std::move(next)))
            emit progressChanged();
    }
    if (groups & FiguresGroup) {
        const auto lines = [](const std::vector<std::string>& texts) {
            QStringList out;
            for (const auto& t : texts)
                out.push_back(qs(t));
            return out;
        };
        FigureValues next{qs(UninstallTexts::appCount(s)), qs(UninstallTexts::appSize(s)), qs(UninstallTexts::unknownSizes(s)),
            qs(UninstallTexts::idleCount(s)), qs(UninstallTexts::orphanCount(s)),
            s && !s->orphans.empty() ? QString::number(s->orphans.size()) : QString(),
            toVariantList(UninstallTexts::permissionNote(s)), lines(UninstallTexts::heldBackNotes(s)),
            lines(s ? s->notes : std::vector<std::string>{}), qs(UninstallTexts::totals(s))};
        if (update(m_figures, std::move(next)))
            emit figuresChanged();
    }
    if (groups & SelectionGroup) {
        const size_t count = m_state.selectedCount();
        SelectionValues next{m_state.busy, qs(UninstallTexts::actionLabel(m_state.tab, count)), !m_state.busy && count > 0,
            m_state.appsHeaderOn(s), m_state.orphansHeaderOn(s),
            toVariantList(UninstallTexts::selectionSummary(count, m_state.selectedBytes(s)))};
        if (update(m_selection, std::move(next)))
            emit selectionChanged();
    }
    // The group test must come before update(): otherwise a new count would be stored without a
    // signal, and the next refresh would see no change. A count of 0 gives an empty text, 3 gives
    // "3".
    if (groups & LaunchGroup && update(m_launchBadge, m_launch->count() > 0 ? QString::number(m_launch->count()) : QString()))
        emit launchBadgeChanged();
}

const UninstallScanResult* AppUninstallPresenter::scan() const
{
    return m_scan.get();
}

void AppUninstallPresenter::takeScan()
{
    const auto& scan = model().uninstaller().uninstallScan();
    // The scan is copied so that the rows go on reading one unchanging result until the next
    // takeScan(), whatever the model does with its own in between.
    presentScan(scan ? std::make_shared<const UninstallScanResult>(*scan) : nullptr);
}

// Order matters here: m_appRows holds indices into m_scan->apps, so the new scan must be in place
// before the rows are rebuilt, and the figures and selection are derived last. A null scan empties
// the orphan list.
void AppUninstallPresenter::presentScan(std::shared_ptr<const UninstallScanResult> scan)
{
    m_scan = std::move(scan);
    rebuildApps();
    rebuildOrphans();
    refresh(FiguresGroup | SelectionGroup);
}

void AppUninstallPresenter::rebuildApps()
{
    m_appRows = m_state.filteredApps(m_scan.get());
    m_apps.reset(static_cast<int>(m_appRows.size()), [this](int row, int role) { return appData(row, role); });
}

void AppUninstallPresenter::rebuildOrphans()
{
    const int n = m_scan ? static_cast<int>(m_scan->orphans.size()) : 0;
    m_orphans.reset(n, [this](int row, int role) { return orphanData(row, role); });
}

void AppUninstallPresenter::refreshChecks()
{
    m_apps.refreshAll({CheckedRole});
    m_orphans.refreshAll({OrphanCheckedRole});
}

QVariant AppUninstallPresenter::appData(int row, int role) const
{
    // A row of the filtered list is translated to an index in the scan: with m_appRows {0, 3, 7},
    // row 1 shows apps[3]. Nothing is checked here, so the list must be reset whenever m_appRows
    // or m_scan changes.
    const InstalledApp& app = m_scan->apps[m_appRows[static_cast<size_t>(row)]];
    switch (role) {
    case NameRole: return qs(app.name);
    case PathRole: return qs(app.path);
    case BundleRole: return qs(UninstallTexts::bundleText(app));
    case VersionRole: return qs(UninstallTexts::versionText(app));
    case ShortPathRole: return qs("· " + Format::shortenPath(app.path, 46, AppPaths::home()));
    case IdleRole: return app.idle;
    case ProtectedRole: return isProtectedApp(app);
    // Selection is kept by path, not by row, so a check mark stays with its application when the
    // filter or a new scan moves the rows.
    case CheckedRole: return m_state.selectedApps.contains(app.path);
    case LastUsedRole: return qs(Format::idleText(app.lastUsedDays, app.installedDays));
    case SizeRole: return qs(UninstallTexts::sizeText(app));
    case HelpRole: return qs(UninstallTexts::uninstallHelp(app, isProtectedApp(app)));
    case KindRole: return qs(UninstallTexts::kindText(app));
    case IconRole: return app.iconPath.empty() ? QString() : QUrl::fromLocalFile(qs(app.iconPath)).toString();
    case SystemRole: return isSystemManaged(app) || UninstallEngine::isSelf(app.path, app.bundleId);
    }
    return {};
}

QVariant AppUninstallPresenter::orphanData(int row, int role) const
{
    const OrphanItem& item = m_scan->orphans[static_cast<size_t>(row)];
    switch (role) {
    case OrphanBundleRole: return qs(item.bundleId);
    case OrphanPathRole: return qs(item.path);
    case OrphanShortPathRole: return qs(Format::shortenPath(item.path, 66, AppPaths::home()));
    case OrphanKindRole: return qs(text(item.kind));
    case OrphanSizeRole: return qs(Format::bytes(item.sizeBytes, 2));
    case OrphanCheckedRole: return m_state.selectedOrphans.contains(item.path);
    }
    return {};
}

void AppUninstallPresenter::setTab(Tab tab)
{
    // The cast relies on both enums giving the same number to the same tab, so a change to one
    // must be made in the other.
    const auto next = static_cast<UninstallTab>(tab);
    if (next == m_state.tab)
        return;
    m_state.tab = next;
    emit tabChanged();
    refresh(SelectionGroup);
    // The list is read again on every switch to the tab.
    if (next == UninstallTab::launch)
        m_launch->load();
}

void AppUninstallPresenter::setKeyword(const QString& keyword)
{
    if (keyword == m_state.keyword)
        return;
    m_state.keyword = keyword;
    // The rows are rebuilt before the signal goes out, so a listener that reads the list finds it
    // already filtered by the new keyword.
    rebuildApps();
    emit keywordChanged();
    refresh(SelectionGroup);
}

void AppUninstallPresenter::setBusy(bool busy)
{
    if (busy == m_state.busy)
        return;
    m_state.busy = busy;
    refresh(SelectionGroup);
}

void AppUninstallPresenter::setResult(const std::optional<UninstallResult>& result)
{
    m_state.result = result;
    m_result.setResult(result);
}

void AppUninstallPresenter::appear()
{
    // Coming back to the page shows the scan the model already holds; a new one then needs
    // rescan().
    if (!model().uninstaller().hasUninstallScan())
        keep(rescanFlow(this, &model(), true));
}

void AppUninstallPresenter::rescan() { keep(rescanFlow(this, &model(), true)); }

Task<> AppUninstallPresenter::rescanTask(bool notify) { return rescanFlow(this, &model(), notify); }

// The presenter may be gone after the wait, so it is tested again before each use. The model is a
// plain pointer and must live until the flow ends.
Task<> AppUninstallPresenter::rescanFlow(QPointer<AppUninstallPresenter> self, AppModel* model, bool notify)
{
    if (self) {
        self->setBusy(true);
        self->setResult(std::nullopt);
    }
    // The returned scan serves only the toast. The lists are filled through uninstallScanChanged
    // and takeScan(), and a scan that yields nothing ends without a message.
    const auto scan = co_await model->uninstaller().scanUninstall();
    if (self)
        self->setBusy(false);
    if (notify && scan)
        model->toast(UninstallTexts::scanDone(*scan), ToastKind::success);
}

void AppUninstallPresenter::toggleApp(int row)
{
    // A row from the view can be stale after a new scan or keyword, so it is checked against the
    // filtered rows before it is used as an index.
    if (!m_scan || row < 0 || static_cast<size_t>(row) >= m_appRows.size())
        return;
    m_state.toggleApp(m_scan->apps[m_appRows[static_cast<size_t>(row)]].path);
    m_apps.refreshRows(row, row, {CheckedRole});
    refresh(SelectionGroup);
}

void AppUninstallPresenter::toggleAllApps()
{
    m_state.toggleAllApps(m_scan.get());
    refreshChecks();
    refresh(SelectionGroup);
}

void AppUninstallPresenter::uninstallOne(int row)
{
    if (!m_scan || row < 0 || static_cast<size_t>(row) >= m_appRows.size())
        return;
    // confirmRemoval() works from the selection, so this one application has to become the
    // selection first. A refusal ends here, before any confirmation is shown.
    if (!m_state.selectOnly(m_scan->apps[m_appRows[static_cast<size_t>(row)]])) {
        model().toast(L("系统应用受保护，不允许卸载"), ToastKind::error);
        return;
    }
    refreshChecks();
    refresh(SelectionGroup);
    confirmRemoval();
}

void AppUninstallPresenter::toggleOrphan(int row)
{
    if (!m_scan || row < 0 || static_cast<size_t>(row) >= m_scan->orphans.size())
        return;
    m_state.toggleOrphan(m_scan->orphans[static_cast<size_t>(row)].path);
    m_orphans.refreshRows(row, row, {OrphanCheckedRole});
    refresh(SelectionGroup);
}

void AppUninstallPresenter::toggleAllOrphans()
{
    m_state.toggleAllOrphans(m_scan.get());
    refreshChecks();
    refresh(SelectionGroup);
}

void AppUninstallPresenter::confirmRemoval()
{
    // No request ends silently, while a request without paths means the selection has nothing
    // removable left, which the user is told.
    auto request = m_state.removalRequest(scan());
    if (!request)
        return;
    if (request->paths.empty()) {
        // What is selected is protected or no longer listed: nothing to confirm.
        bool anyProtected = false;
        // Looks for a protected application among the selected ones to choose the message; when
        // orphans are being removed the question does not arise.
        if (m_scan && !request->orphans)
            for (const auto& app : m_scan->apps)
                anyProtected = anyProtected || (m_state.selectedApps.contains(app.path) && isProtectedApp(app));
        if (anyProtected)
            model().toast(L("系统应用受保护，不允许卸载"), ToastKind::error);
        else
            model().toast(L("所选项目已不在最新的扫描结果中，未执行任何删除"), ToastKind::info);
        return;
    }
    // The run goes on even when the page was left meanwhile: the overlay must come down again.
    auto onConfirm = [self = QPointer<AppUninstallPresenter>(this), m = &model(), request = *request] {
        // The closure carries its own copy of the request, so what runs is what the confirmation
        // named even if the selection has changed since.
        WindowRequests::shared().dismiss();
        Task<> run = removalFlow(self, m, request);
        if (self)
            self->keep(std::move(run));
    };
    WindowRequests::shared().ask(ConfirmSpec{qs(UninstallTexts::confirmTitle(request->orphans)),
        richText(UninstallTexts::confirmMessage(*request), windowPalette()), qs(UninstallTexts::confirmButton()), true,
        std::move(onConfirm)});
}

Task<> AppUninstallPresenter::removalTask(RemovalRequest request) { return removalFlow(this, &model(), std::move(request)); }

Task<> AppUninstallPresenter::removalFlow(QPointer<AppUninstallPresenter> self, AppModel* model, RemovalRequest request)
{
    const WindowRequests& window = WindowRequests::shared();
    if (self)
        self->setBusy(true);
    // From here on the overlay is up and the page busy, so each way out below has to undo both,
    // with or without the presenter.
    window.showExec(preparingProgress());

    // What the confirmation named, as far as the scan of this moment still lists it, and never a
    // protected application.
    const auto targets = removalTargets(request, currentScan(*model));
    // Items that vanished since the confirmation are dropped and the rest go on; the run stops
    // only when none is left.
    if (targets.empty()) {
        window.showExec(std::nullopt);
        if (self)
            self->setBusy(false);
        model->toast(L("所选项目已不在最新的扫描结果中，未执行任何删除"), ToastKind::info);
        co_return;
    }

    const auto result = co_await model->uninstaller().uninstall(targets, [](const UninstallProgress& progress) {
        WindowRequests::shared().showExec(progress);
    });
    // Overlay and busy state are cleared before the result is looked at, so a refused run leaves
    // neither behind.
    window.showExec(std::nullopt);
    if (self)
        self->setBusy(false);
    if (!result)
        co_return; // the disclaimer gate refused; it opened the disclaimer itself

    if (self)
        self->setResult(*result);
    const auto toast = UninstallTexts::outcome(*result, request.orphans);
    model->toast(toast.text, toast.kind);
    // The selection is emptied after any result, even one that did not remove everything, so no
    // removed path stays selected.
    if (self) {
        self->m_state.selectedApps.clear();
        self->m_state.selectedOrphans.clear();
        self->refreshChecks();
        self->refresh(SelectionGroup);
    }
    co_await rescanFlow(self, model, true);
    // rescanFlow() clears the result when it starts, so the outcome of the removal is put back
    // once the new scan is done.
    if (self)
        self->setResult(*result);
}

} // namespace zelvo::app
