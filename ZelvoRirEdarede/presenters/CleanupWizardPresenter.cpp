/*
 * Presents a wizard that scans for junk, sums up the finds and cleans them. Signals of the
 * cleaning and health models come in through connectModel(); onStageChanged() begins each stage
 * afresh, onProgress() updates recent paths and chips, and showCards() rebuilds the summary. The
 * three list models hold no rows but call back into the presenter's vectors, so a vector must
 * change before its model is told. Both ways to clean meet in cleanItems(), which asks for
 * confirmation if needed and then runs the cleanFlow() coroutine.
 */
#include "presenters/CleanupWizardPresenter.h"

#include "kit/WindowRequests.h"
#include "presenters/CleanItemRules.h"
#include "presenters/RichTemplate.h"
#include "presenters/SystemCleanRules.h"

#include "junk/CleanEngine.h"
#include "store/AppPaths.h"

#include "text/Format.h"
#include "text/I18n.h"

#include <algorithm>
#include <set>

namespace zelvo::app {

namespace {

// A free coroutine that takes only the model, so the running task never touches the presenter.
Task<> refreshPermissionsOf(AppModel* model) { co_await model->health().refreshPermissions(); }

Task<> scanOf(AppModel* model, bool deep) { co_await model->cleaning().scanClean(deep); }

} // namespace

// m_now starts as a copy of m_cleanStarted, so the elapsed time begins at zero; this needs
// m_cleanStarted to be declared before m_now. m_hint gets two functions: one reads the wizard's
// scan, the other makes a new scan task of the same depth.
CleanupWizardPresenter::CleanupWizardPresenter(QObject* parent)
    : PresenterBase(parent),
      m_cleanStarted(Clock::now()),
      m_now(m_cleanStarted),
      m_recentModel({{RecentPathRole, "path"}, {RecentShortPathRole, "shortPath"}, {OkRole, "ok"}, {RowOpacityRole, "rowOpacity"}},
                    this),
      m_chips({{ChipIdRole, "categoryId"},
               {ChipSymbolRole, "symbol"},
               {ChipNameRole, "name"},
               {BytesRole, "bytes"},
               {CountRole, "count"},
               {FailedRole, "failed"},
               {StatusRole, "status"}},
              this),
      m_cards({{CardIdRole, "categoryId"},
               {CardSymbolRole, "symbol"},
               {TitleRole, "title"},
               {DescriptionRole, "description"},
               {FractionRole, "fraction"},
               {CountTextRole, "countText"},
               {EmptyRole, "empty"}},
              this),
      m_hint([](const AppModel& m) -> const std::optional<CleanScanResult>& { return m.cleaning().wizardScan(); },
             [this] { return scanOf(&model(), model().cleaning().wizardDeep()); }, this)
{
    // Both lists change in place, so each reads its rows through one function from the start.
    m_recentModel.reset(0, [this](int row, int role) { return recentData(row, role); });
    // Later resets of this list pass only a row count and rely on the function given here.
    m_chips.reset(0, [this](int row, int role) { return chipData(row, role); });
    // Twice a second is enough to keep the remaining time moving while the model sends no
    // progress.
    m_ticker.setInterval(500);
    connect(&m_ticker, &QTimer::timeout, this, &CleanupWizardPresenter::tick);
}

void CleanupWizardPresenter::connectModel(AppModel& m)
{
    // Stage and current path are taken before the signals are connected, so they count as already
    // seen. Only a later change clears the recent list or adds a path to it.
    m_stage = m.cleaning().wizardStage();
    m_lastSeenDetail = currentDetail();
    connect(&m.cleaning(), &CleanModel::wizardStageChanged, this, &CleanupWizardPresenter::onStageChanged);
    connect(&m.cleaning(), &CleanModel::scanProgressChanged, this, &CleanupWizardPresenter::onProgress);
    connect(&m.cleaning(), &CleanModel::cleanProgressChanged, this, &CleanupWizardPresenter::onProgress);
    connect(&m.cleaning(), &CleanModel::wizardResultChanged, this, &CleanupWizardPresenter::resultChanged);
    connect(&m.cleaning(), &CleanModel::wizardErrorChanged, this, &CleanupWizardPresenter::errorChanged);
    connect(&m.health(), &HealthModel::permissionsChanged, this, &CleanupWizardPresenter::permissionsChanged);
    // The cards are rebuilt first, so whoever reacts to scanChanged() already finds the new rows.
    connect(&m.cleaning(), &CleanModel::wizardScanChanged, this, [this] {
        showCards();
        m_hint.refresh();
        emit scanChanged();
    });
    // The model may already hold a scan or progress from before the page opened, and no signal
    // will repeat it, so the lists are filled by hand.
    showCards();
    updateChips();
    // Joining a clean that is already running brings no stage change, so the ticker has to be
    // started here.
    if (m_stage == WizardStage::cleaning)
        m_ticker.start();
}

// Asks the model for the stage instead of using m_stage, so the answer fits the progress held
// there even before onStageChanged() has run. Outside cleaning it reads the scan's progress.
// Without progress, or when the progress names no path, the result is empty.
std::optional<std::string> CleanupWizardPresenter::currentDetail() const
{
    const AppModel& m = model();
    if (m.cleaning().wizardStage() == WizardStage::cleaning)
        return m.cleaning().cleanProgress() ? m.cleaning().cleanProgress()->detail : std::nullopt;
    return m.cleaning().scanProgress() ? m.cleaning().scanProgress()->detail : std::nullopt;
}

void CleanupWizardPresenter::onStageChanged()
{
    const WizardStage stage = model().cleaning().wizardStage();
    // A repeated signal for the same stage must not wipe the recent paths or restart the clean's
    // clock.
    if (stage == m_stage)
        return;
    m_stage = stage;
    m_recent.reset();
    showRecent();
    // A stop request applies to the stage that has just ended. Clearing the flag lets
    // requestStop() work again and puts the normal button text back.
    if (m_stopping) {
        m_stopping = false;
        emit stoppingChanged();
    }
    if (stage == WizardStage::cleaning) {
        m_cleanStarted = m_clock();
        m_ticker.start();
    } else {
        m_ticker.stop();
    }
    emit stageChanged();
    // The chips depend on the stage as well as on the progress, so they are brought up to date now
    // instead of at the next progress signal.
    onProgress();
}

void CleanupWizardPresenter::onProgress()
{
    const std::optional<std::string> detail = currentDetail();
    // Many progress signals change only figures. Comparing with the last path seen keeps one path
    // from being recorded again and again.
    if (detail != m_lastSeenDetail) {
        m_lastSeenDetail = detail;
        const AppModel& m = model();
        // Only a clean can report a path as failed. Scanned paths, and cleaned ones without a
        // verdict, count as fine.
        const bool ok = m.cleaning().wizardStage() == WizardStage::cleaning && m.cleaning().cleanProgress()
                            ? m.cleaning().cleanProgress()->detailOk.value_or(true)
                            : true;
        // The visible list is touched only when recording really changed the entries.
        if (m_recent.record(detail, ok))
            showRecent();
    }
    updateChips();
    emit progressChanged();
}

void CleanupWizardPresenter::updateChips()
{
    const AppModel& m = model();
    const bool cleaning = m.cleaning().wizardStage() == WizardStage::cleaning;
    const std::vector<CategoryProgress> none;
    // Binds to the model's rows without copying them; the empty vector above exists so that the
    // reference has something to bind to when there is no progress. A clean that has no progress
    // yet goes on showing the scan's rows.
    const std::vector<CategoryProgress>& rows = cleaning && m.cleaning().cleanProgress() ? m.cleaning().cleanProgress()->categories
                                                : m.cleaning().scanProgress()                ? m.cleaning().scanProgress()->categories
                                                                                  : none;
    std::vector<std::string> ids;
    std::vector<ChipTexts> chips;
    for (const CategoryProgress& row : rows) {
        ids.push_back(row.id);
        chips.push_back(chipTexts(row, cleaning));
    }
    // Rows that stay keep their delegates (a blinking dot keeps its rhythm): only their figures
    // change. Categories that join at the end get rows of their own; any other change is a new list.
    const bool appended = ids.size() >= m_chipIds.size() && std::equal(m_chipIds.begin(), m_chipIds.end(), ids.begin());
    // The shown ids must be the beginning of the new ones: after a, b the list a, b, c is an
    // addition, while a, c or a alone is a new list. The size is compared first so that std::equal
    // cannot run past the end of ids. An empty list is the beginning of any other, so the first
    // chips are added too.
    if (!appended) {
        m_chipIds = std::move(ids);
        m_chipTexts = std::move(chips);
        m_chips.reset(static_cast<int>(m_chipIds.size()));
        return;
    }
    const size_t kept = m_chipIds.size();
    // Only chips whose texts differ are refreshed, each on its own, so the other delegates are
    // left alone.
    for (size_t i = 0; i < kept; ++i)
        if (!(chips[i] == m_chipTexts[i])) {
            m_chipTexts[i] = std::move(chips[i]);
            m_chips.refreshRows(static_cast<int>(i), static_cast<int>(i));
        }
    if (ids.size() > kept) {
        // Ids and texts must both hold the new rows before addRows() announces them, since
        // chipData() indexes the two with one row number. With 2 kept and 3 ids, one row is added
        // at position 2.
        m_chipIds = std::move(ids);
        m_chipTexts.insert(m_chipTexts.end(), std::make_move_iterator(chips.begin() + static_cast<std::ptrdiff_t>(kept)),
                           std::make_move_iterator(chips.end()));
        m_chips.addRows(static_cast<int>(kept), static_cast<int>(m_chipIds.size() - kept));
    }
}

void CleanupWizardPresenter::showRecent()
{
    const std::vector<RecentPath>& now = m_recent.entries();
    // The usual change, a new path on top: one new row, the oldest gone, the others a step fainter.
    const size_t below = now.empty() ? 0 : now.size() - 1;
    const bool pushed = !now.empty() && below <= m_shownRecent.size()
                        && std::equal(now.begin() + 1, now.end(), m_shownRecent.begin());
    // The new list without its top entry must match the start of the shown one. If c, b, a is
    // shown and d, c, b arrives, below is 2 and c, b matches: a is dropped from the end and d goes
    // on top. Anything else, such as a cleared list, is shown by a reset.
    if (pushed) {
        if (m_shownRecent.size() > below) {
            // Old rows leave before the new one enters, while row numbers still match the list as
            // shown. Shrinking from 3 to 2 drops one row at position 2.
            const auto gone = static_cast<int>(m_shownRecent.size() - below);
            m_shownRecent.resize(below);
            m_recentModel.dropRows(static_cast<int>(below), gone);
        }
        m_shownRecent.insert(m_shownRecent.begin(), now.front());
        m_recentModel.addRows(0, 1);
        // Opacity follows from the row number, so each older row needs a new value after moving
        // down by one; its path and result stay the same.
        m_recentModel.refreshRows(1, static_cast<int>(m_shownRecent.size()) - 1, {RowOpacityRole});
        return;
    }
    m_shownRecent = now;
    m_recentModel.reset(static_cast<int>(m_shownRecent.size()));
}

// Has no range check of its own: the row must lie within m_shownRecent, which is why showRecent()
// always changes the vector and the model's row count together.
QVariant CleanupWizardPresenter::recentData(int row, int role) const
{
    const RecentPath& entry = m_shownRecent[static_cast<size_t>(row)];
    switch (role) {
    case RecentPathRole: return q(entry.path);
    case RecentShortPathRole: return q(Format::shortenPath(entry.path, 56, AppPaths::home()));
    case OkRole: return entry.ok;
    // The top row is fully opaque, the next has 0.88, the one after 0.76.
    case RowOpacityRole: return 1.0 - 0.12 * row;
    default: return {};
    }
}

QVariant CleanupWizardPresenter::chipData(int row, int role) const
{
    const auto r = static_cast<size_t>(row);
    const ChipTexts& chip = m_chipTexts[r];
    switch (role) {
    case ChipIdRole: return q(m_chipIds[r]);
    case ChipSymbolRole: return q(chip.symbol);
    case ChipNameRole: return q(chip.name);
    case BytesRole: return q(chip.bytes);
    case CountRole: return q(chip.count);
    case FailedRole: return q(chip.failed);
    case StatusRole: return q(chip.status);
    default: return {};
    }
}

void CleanupWizardPresenter::showCards()
{
    const auto& scan = model().cleaning().wizardScan();
    // The cards work on a sorted copy, so they stay usable when the model replaces its scan.
    // Without a scan there are no cards.
    m_cardCategories = scan ? sortedCategories(scan->categories) : std::vector<CleanCategory>{};
    for (CleanCategory& category : m_cardCategories)
        category.items = {}; // a card shows totals only
    m_cardTotal = scan ? scan->totalBytes : 0;
    // The function reads the members at the time of each call and captures only the presenter, so
    // categories and total must be set before this reset.
    m_cards.reset(static_cast<int>(m_cardCategories.size()), [this](int row, int role) -> QVariant {
        const CleanCategory& category = m_cardCategories[static_cast<size_t>(row)];
        switch (role) {
        case CardIdRole: return q(category.id);
        case CardSymbolRole: return q(categorySymbol(category.id));
        case TitleRole: return q(L("已发现 {0} 的{1}", Format::bytes(category.totalBytes, 2), localizedName(category)));
        case DescriptionRole: return q(localizedDescription(category));
        case FractionRole: return barFraction(category.totalBytes, m_cardTotal);
        case CountTextRole: return q(Lp("{0} 项", category.itemCount));
        case EmptyRole: return category.totalBytes == 0;
        default: return {};
        }
    });
}

// Nothing in the model has changed here; the signal is sent so that bindings read the status line
// again with a later m_now.
void CleanupWizardPresenter::tick()
{
    m_now = m_clock();
    emit progressChanged();
}

std::string CleanupWizardPresenter::eta() const
{
    if (model().cleaning().wizardStage() != WizardStage::cleaning)
        return {};
    const auto& progress = model().cleaning().cleanProgress();
    // Uses the time of the last tick rather than the clock, so several reads between two ticks
    // give the same elapsed time.
    const double elapsed = std::chrono::duration<double>(m_now - m_cleanStarted).count();
    // Without progress there is no percentage to reckon with, and etaText() is told so by an empty
    // optional rather than by 0.
    return etaText(progress ? std::optional(progress->percent) : std::nullopt, elapsed);
}

QString CleanupWizardPresenter::title() const
{
    switch (stage()) {
    case WizardStage::scanning: return q(L("正在查找垃圾文件……"));
    case WizardStage::cleaning: return q(L("正在清理……"));
    default: return {};
    }
}

QString CleanupWizardPresenter::subtitle() const
{
    const AppModel& m = model();
    switch (stage()) {
    case WizardStage::scanning: return q(m.cleaning().scanProgress() ? m.cleaning().scanProgress()->phase : L("准备扫描"));
    // Before the first progress of a clean the subtitle stays empty, unlike the scan, which has a
    // text for that moment.
    case WizardStage::cleaning: return q(m.cleaning().cleanProgress() ? m.cleaning().cleanProgress()->categoryName : std::string());
    default: return {};
    }
}

// The cast cuts off the fraction, so 99.9 shows as 99 and 100 appears only when the work has
// reached it. Any stage other than scanning reads the clean's progress.
int CleanupWizardPresenter::percent() const
{
    const AppModel& m = model();
    if (stage() == WizardStage::scanning)
        return m.cleaning().scanProgress() ? static_cast<int>(m.cleaning().scanProgress()->percent) : 0;
    return m.cleaning().cleanProgress() ? static_cast<int>(m.cleaning().cleanProgress()->percent) : 0;
}

QVariantList CleanupWizardPresenter::statusLine() const
{
    switch (stage()) {
    case WizardStage::scanning: return toVariantList(scanStatusLine(model().cleaning().scanProgress()));
    case WizardStage::cleaning: return toVariantList(cleanStatusLine(model().cleaning().cleanProgress(), eta()));
    default: return {};
    }
}

QString CleanupWizardPresenter::detail() const
{
    const std::optional<std::string> detail = currentDetail();
    // The path is shortened with the home folder in view; until a path is known a waiting text
    // stands in its place.
    return q(detail ? Format::shortenPath(*detail, 64, AppPaths::home()) : L("正在准备…"));
}

QString CleanupWizardPresenter::stopText() const { return q(m_stopping ? L("正在停止…") : L("停止")); }

OrbTone CleanupWizardPresenter::tone() const { return doneTone(model().cleaning().wizardResult()); }
QString CleanupWizardPresenter::doneTitleText() const { return q(doneTitle(model().cleaning().wizardResult())); }
QString CleanupWizardPresenter::releasedTextValue() const { return q(releasedText(model().cleaning().wizardResult())); }
QVariantList CleanupWizardPresenter::removedLineText() const { return toVariantList(removedLine(model().cleaning().wizardResult())); }

QVariantList CleanupWizardPresenter::failedLineText() const
{
    // No line about failures is turned into an empty list, so the page can simply show nothing.
    const auto line = failedLine(model().cleaning().wizardResult());
    return line ? toVariantList(*line) : QVariantList{};
}

QString CleanupWizardPresenter::durationLineText() const { return q(durationLine(model().cleaning().wizardResult())); }

QVariantList CleanupWizardPresenter::headline() const { return toVariantList(summaryHeadline(model().cleaning().wizardScan())); }
QString CleanupWizardPresenter::statsLine() const { return q(summaryStatsLine(model().cleaning().wizardScan())); }

QString CleanupWizardPresenter::cleanNowText() const
{
    const auto& scan = model().cleaning().wizardScan();
    return q(L("立即清理（{0}）", Format::bytes(scan ? scan->totalBytes : 0, 2)));
}

// Without a scan, or with nothing found, the button is off, though its label still shows a size of
// zero.
bool CleanupWizardPresenter::cleanNowEnabled() const
{
    const auto& scan = model().cleaning().wizardScan();
    return scan && scan->totalBytes > 0;
}

QString CleanupWizardPresenter::errorPill() const { return q(model().cleaning().wizardError()); }

QString CleanupWizardPresenter::warningPill() const
{
    const auto& scan = model().cleaning().wizardScan();
    // Only the first warning is shown. It passes through L() here, at display time, so it appears
    // in the interface language.
    return scan && !scan->warnings.empty() ? q(L(scan->warnings.front())) : QString();
}

bool CleanupWizardPresenter::fullDiskAccessPill() const
{
    const auto& permissions = model().health().permissions();
    // Permissions not yet known do not raise the notice; it appears only once access is known to
    // be missing.
    return permissions && !permissions->fullDiskAccess;
}

QString CleanupWizardPresenter::inUseNote() const
{
    const int64_t bytes = inUseBytes(model().cleaning().wizardScan());
    return bytes >= 1 ? q(L("另有 {0} 正在被系统或应用使用，暂不可清理", Format::bytes(bytes, 2))) : QString();
}

// The full qualification is needed because this method hides the free function of the same name
// and would otherwise be found first.
QString CleanupWizardPresenter::keptNote() const { return q(zelvo::app::keptNote(model().cleaning().wizardScan())); }

void CleanupWizardPresenter::requestStop()
{
    // Further presses do nothing until a stage change clears the flag, so the cancel and its
    // message go out once per stage.
    if (m_stopping)
        return;
    m_stopping = true;
    emit stoppingChanged();
    model().cleaning().cancelWizard();
    model().toast(L("已请求停止，正在安全收尾…"), ToastKind::info);
}

void CleanupWizardPresenter::finish()
{
    model().cleaning().closeWizard();
    navigateAnimated(Route::dashboard);
}

void CleanupWizardPresenter::openLogs()
{
    model().cleaning().closeWizard();
    model().setLogsOpen(true);
}

void CleanupWizardPresenter::summaryShown()
{
    // Permissions are fetched when the summary appears, but only if none are held yet. Their
    // arrival updates the notice through permissionsChanged.
    if (!model().health().hasPermissions())
        keep(refreshPermissionsOf(&model()));
}

void CleanupWizardPresenter::close() { model().cleaning().closeWizard(); }

void CleanupWizardPresenter::viewAll()
{
    model().cleaning().closeWizard();
    navigateAnimated(Route::clean);
}

void CleanupWizardPresenter::rescan() { keep(scanOf(&model(), model().cleaning().wizardDeep())); }

void CleanupWizardPresenter::cleanAll()
{
    const auto& scan = model().cleaning().wizardScan();
    const auto& targets = model().cleaning().wizardTargets();
    // Absent targets and an empty target list differ: without targets each item is taken, with an
    // empty list none is. For targets /a and /c, the items /a, /b, /c give /a and /c. The set
    // spares a search through the list for each item.
    const std::set<std::string> wanted = targets ? std::set<std::string>(targets->begin(), targets->end())
                                                 : std::set<std::string>{};
    std::vector<CleanItem> items;
    if (scan)
        for (const CleanCategory& category : scan->categories)
            for (const CleanItem& item : category.items)
                if (!targets || wanted.contains(item.path))
                    items.push_back(item);
    cleanItems(std::move(items), true);
}

// Takes all items of one category and asks for no closing message. A missing scan or an unknown id
// does nothing.
void CleanupWizardPresenter::cleanCategory(const QString& id)
{
    const auto& scan = model().cleaning().wizardScan();
    if (!scan)
        return;
    const auto it = std::find_if(scan->categories.begin(), scan->categories.end(),
                                 [&id](const CleanCategory& c) { return c.id == id.toStdString(); });
    if (it != scan->categories.end())
        cleanItems(it->items, false);
}

void CleanupWizardPresenter::cleanItems(std::vector<CleanItem> items, bool reportToast)
{
    std::vector<std::string> paths;
    paths.reserve(items.size());
    for (const CleanItem& item : items)
        paths.push_back(item.path);
    // The question depends on the chosen items and on how many of their paths are entries of the
    // Trash, which a clean removes for good.
    const CleanConfirmation confirmation
        = wizardCleanConfirmation(items, trashEntryCount(model().cleaning().wizardScan(), paths));
    if (!confirmation.ask) {
        keep(cleanFlow(std::move(paths), reportToast));
        return;
    }
    ConfirmSpec spec;
    spec.title = q(L("确认清理"));
    spec.message = richText(confirmation.message, windowPalette());
    spec.confirmText = q(L("全部清理"));
    spec.danger = true;
    // The dialog may outlive both this call and the presenter. The paths are therefore copied into
    // the callback, and the guarded pointer is tested before the clean starts.
    spec.onConfirm = [self = QPointer<CleanupWizardPresenter>(this), paths, reportToast] {
        WindowRequests::shared().dismiss();
        if (self)
            self->keep(self->cleanFlow(paths, reportToast));
    };
    WindowRequests::shared().ask(std::move(spec));
}

// The paths come by value, so they live in the coroutine's frame while the caller has long
// returned.
Task<> CleanupWizardPresenter::cleanFlow(std::vector<std::string> paths, bool reportToast)
{
    QPointer<CleanupWizardPresenter> self(this);
    // Fetched before the wait, because the presenter may be gone afterwards and model() could then
    // not be called.
    AppModel* m = &model();
    const std::optional<CleanExecuteResult> result = co_await m->cleaning().clean(std::move(paths));
    // The first thing after the wait: no member may be used until self is known to be alive. If
    // the page has gone, the clean has still run but no message is shown.
    if (!self || !reportToast)
        co_return;
    // An empty result is passed on too, together with the wizard's error, and there may be no
    // message to show.
    if (const auto toast = summaryCleanToast(result, m->cleaning().wizardError()))
        m->toast(toast->text, toast->kind);
}

} // namespace zelvo::app
