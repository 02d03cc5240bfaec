/*
 * Runs the cleaning page: it scans, keeps what the user chose, asks for confirmation, cleans and
 * lists what failed. Signals of the clean model lead to showCategories and listFailures, which
 * copy the results into m_shown and m_listedFailures; the list models read those copies through
 * callbacks. m_items runs parallel to m_shown, so a row added to or removed from one must change
 * in the other before the views hear of it. The selection is kept apart from the cards, by path,
 * and each change to it is followed by selectionUpdated. The flows are coroutines that check a
 * QPointer after a wait, before they touch the presenter again.
 */
#include "presenters/SystemCleanPresenter.h"

#include "kit/WindowRequests.h"
#include "presenters/CleanItemRules.h"
#include "presenters/RichTemplate.h"

#include "junk/CleanEngine.h"
#include "store/AppPaths.h"

#include "text/Format.h"
#include "text/I18n.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace zelvo::app {

SystemCleanPresenter::SystemCleanPresenter(QObject* parent)
    : PresenterBase(parent),
      m_categories({{CategoryIdRole, "categoryId"},
                    {NameRole, "name"},
                    {DescriptionRole, "description"},
                    {SymbolRole, "symbol"},
                    {TotalTextRole, "totalText"},
                    {CountTextRole, "countText"},
                    {CheckStateRole, "checkState"},
                    {ExpandedRole, "expanded"},
                    {EmptyRole, "empty"},
                    {MoreNoteRole, "moreNote"},
                    {ItemsRole, "items"}},
                   this),
      m_failures({{FailurePathRole, "path"}, {FailureShortPathRole, "shortPath"}, {ReasonRole, "reason"}}, this),
      m_hint([](const AppModel& m) -> const std::optional<CleanScanResult>& { return m.cleaning().cleanScan(); },
             [this] {
                 // Repeats the kind of the last scan.
                 const auto& scan = model().cleaning().cleanScan();
                 // Without an earlier scan the condition is false, which asks for a quick one.
                 return scanFlow(scan && scan->source == CleanScanSource::deep);
             },
             this)
{
    // The cards change in place, so they read their rows through one function from the start.
    m_categories.reset(0, [this](int row, int role) { return categoryData(row, role); });
}

void SystemCleanPresenter::connectModel(AppModel& m)
{
    connect(&m.cleaning(), &CleanModel::cleanScanChanged, this, &SystemCleanPresenter::scanUpdated);
    connect(&m.cleaning(), &CleanModel::cleanResultChanged, this, &SystemCleanPresenter::resultUpdated);
    connect(&m.health(), &HealthModel::permissionsChanged, this, &SystemCleanPresenter::permissionsChanged);
    auto busyUpdated = [this] {
        emit busyChanged();
        emit selectionChanged(); // the clean button's state follows the busy flag too
    };
    // busy() reads both whether the wizard is open and its stage, so either signal has to announce
    // it.
    connect(&m.cleaning(), &CleanModel::wizardOpenChanged, this, busyUpdated);
    connect(&m.cleaning(), &CleanModel::wizardStageChanged, this, busyUpdated);
    // The first state, taken while a view's binding may be reading it: no change signals.
    showCategories();
    listFailures();
}

namespace {

// Whether the categories both lists have come in the same order in each, with no id twice.
bool sameOrder(const std::vector<CleanCategory>& before, const std::vector<CleanCategory>& after)
{
    // Maps each id to its position in after. emplace fails on a repeated id, which ends the
    // comparison.
    std::unordered_map<std::string, size_t> at;
    for (size_t i = 0; i < after.size(); ++i)
        if (!at.emplace(after[i].id, i).second)
            return false;
    std::unordered_set<std::string> seen;
    size_t last = 0;
    bool first = true;
    // The positions must rise along before. For a, b, c against a, x, c they are 0, none and 2,
    // which holds; for a, b against b, a they are 1 and 0, which fails.
    for (const CleanCategory& category : before) {
        if (!seen.insert(category.id).second)
            return false;
        const auto found = at.find(category.id);
        if (found == at.end())
            continue;
        if (!first && found->second < last)
            return false;
        last = found->second;
        first = false;
    }
    return true;
}

} // namespace

// Brings the cards in line with the current scan, either by rebuilding them all or by changing
// them in place. It emits none of the presenter's own signals, so connectModel can call it for the
// first state; scanUpdated sends them afterwards.
void SystemCleanPresenter::showCategories()
{
    const auto& scan = model().cleaning().cleanScan();
    // A copy, because categories are moved out of it below and the model's scan must stay whole.
    std::vector<CleanCategory> next = scan ? scan->categories : std::vector<CleanCategory>{};
    // The steps further down can drop, insert and update a card but not move one, so a changed
    // order or a repeated id means a full rebuild.
    if (m_shown.empty() || next.empty() || !sameOrder(m_shown, next)) {
        m_shown = std::move(next);
        // Deleted later and not at once, since a view may hold the old lists until the reset
        // below.
        for (PresentedListModel* items : m_items)
            items->deleteLater();
        m_items.clear();
        for (const CleanCategory& category : m_shown)
            m_items.push_back(itemsOf(category));
        // Passes just the count; the row function given in the constructor stays in use.
        m_categories.reset(static_cast<int>(m_shown.size()));
        return;
    }
    // A new scan of the same categories (a deep scan after a quick one): cards stay and take the
    // new figures; categories no longer found go and new ones join where they stand.
    std::unordered_set<std::string> found;
    for (const CleanCategory& category : next)
        found.insert(category.id);
    // Runs from the back, so erasing a row does not shift the rows still to be checked.
    for (size_t row = m_shown.size(); row-- > 0;)
        if (!found.contains(m_shown[row].id)) {
            m_shown.erase(m_shown.begin() + static_cast<std::ptrdiff_t>(row));
            m_items[row]->deleteLater();
            m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(row));
            // Told last: a view that reads its rows now finds both vectors already without the
            // category.
            m_categories.dropRows(static_cast<int>(row), 1);
        }
    // What is left in m_shown appears in next in the same order, so one walk without searching is
    // enough. With a, c shown and a, b, c found, row 0 matches, row 1 holds c and b is inserted
    // before it, and row 2 then matches c.
    for (size_t row = 0; row < next.size(); ++row) {
        const int at = static_cast<int>(row);
        if (row < m_shown.size() && m_shown[row].id == next[row].id) {
            if (m_shown[row] == next[row])
                continue;
            m_shown[row] = std::move(next[row]);
            // The number of items may have changed with the figures, so the list is reset although
            // the card and its list object stay.
            showItems(*m_items[row], m_shown[row]);
            m_categories.refreshRows(at, at);
            continue;
        }
        m_shown.insert(m_shown.begin() + static_cast<std::ptrdiff_t>(row), std::move(next[row]));
        // Built from m_shown[row], because next[row] has just been moved from.
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(row), itemsOf(m_shown[row]));
        m_categories.addRows(at, 1);
    }
}

// The presenter is passed as parent and so owns the list until showCategories hands it to
// deleteLater.
PresentedListModel* SystemCleanPresenter::itemsOf(const CleanCategory& category)
{
    auto* items = new PresentedListModel({{PathRole, "path"},
                                          {ShortPathRole, "shortPath"},
                                          {SizeTextRole, "sizeText"},
                                          {NeedsConfirmRole, "needsConfirm"},
                                          {CheckedRole, "checked"}},
                                         this);
    showItems(*items, category);
    return items;
}

// Lists at most kShownRows items. The selection still works on the whole category, and
// MoreNoteRole tells the view that some items are left out.
void SystemCleanPresenter::showItems(PresentedListModel& items, const CleanCategory& category)
{
    // Rows are read by the category's id: a card keeps its list while others come and go.
    items.reset(std::min(static_cast<int>(category.items.size()), kShownRows), [this, id = category.id](int row, int role) -> QVariant {
        const auto shown = std::find_if(m_shown.begin(), m_shown.end(), [&](const CleanCategory& c) { return c.id == id; });
        // A list waiting for its deletion can still be read after its category is gone or has
        // become shorter; it then answers with an empty value.
        if (shown == m_shown.end() || static_cast<size_t>(row) >= shown->items.size())
            return {};
        const CleanItem& item = shown->items[static_cast<size_t>(row)];
        switch (role) {
        case PathRole: return q(item.path);
        case ShortPathRole: return q(Format::shortenPath(item.path, 62, AppPaths::home()));
        case SizeTextRole: return q(item.sizeKnown ? Format::bytes(item.sizeBytes, 2) : L("未知"));
        case NeedsConfirmRole: return item.needsConfirm;
        case CheckedRole: return m_selection.contains(item.path);
        default: return {};
        }
    });
}

// The row is not checked: m_categories is kept at the length of m_shown, and of m_items with it.
QVariant SystemCleanPresenter::categoryData(int row, int role) const
{
    const CleanCategory& category = m_shown[static_cast<size_t>(row)];
    switch (role) {
    case CategoryIdRole: return q(category.id);
    case NameRole: return q(localizedName(category));
    case DescriptionRole: return q(localizedDescription(category));
    case SymbolRole: return q(categorySymbol(category.id));
    case TotalTextRole: return q(Format::bytes(category.totalBytes, 2));
    case CountTextRole: return q(Lp("{0} 项", category.itemCount));
    case CheckStateRole: return static_cast<int>(m_selection.categoryState(category));
    case ExpandedRole: return m_expanded.contains(category.id);
    case EmptyRole: return category.items.empty();
    // With exactly kShownRows items the list is complete, so the note starts at one more.
    case MoreNoteRole: return category.items.size() > static_cast<size_t>(kShownRows);
    case ItemsRole: return QVariant::fromValue<QObject*>(m_items[static_cast<size_t>(row)]);
    default: return {};
    }
}

// Negative numbers are tested before the cast, which would turn -1 into a huge index. Out of range
// gives nullptr.
PresentedListModel* SystemCleanPresenter::items(int category) const
{
    return category >= 0 && static_cast<size_t>(category) < m_items.size() ? m_items[static_cast<size_t>(category)]
                                                                            : nullptr;
}

// The pointer leads into m_shown and holds until the next showCategories, so it must be used at
// once and not kept over a wait.
const CleanCategory* SystemCleanPresenter::category(const QString& id) const
{
    const std::string key = id.toStdString();
    const auto it = std::find_if(m_shown.begin(), m_shown.end(), [&key](const CleanCategory& c) { return c.id == key; });
    return it != m_shown.end() ? &*it : nullptr;
}

bool SystemCleanPresenter::busy() const
{
    const AppModel& m = model();
    // A stage of scanning or cleaning does not count once the wizard is closed.
    return m.cleaning().wizardOpen() && (m.cleaning().wizardStage() == WizardStage::scanning || m.cleaning().wizardStage() == WizardStage::cleaning);
}

QString SystemCleanPresenter::scanSummary() const
{
    const auto& scan = model().cleaning().cleanScan();
    // The count is summed over the categories, while the size is the scan's own total. Without a
    // scan both are 0.
    int64_t count = 0;
    if (scan)
        for (const CleanCategory& category : scan->categories)
            count += category.itemCount;
    return q(Lp("{0} 项 · 可释放 {1}", count, count, Format::bytes(scan ? scan->totalBytes : 0, 2)));
}

QStringList SystemCleanPresenter::scanNotes() const
{
    QStringList notes;
    const AppModel& m = model();
    // The qualifier is needed: inside the class the plain name finds this member function, which
    // takes no arguments.
    for (const std::string& note : app::scanNotes(m.cleanEngine().layout(), m.cleaning().cleanScan()))
        notes.push_back(q(note));
    return notes;
}

QString SystemCleanPresenter::engineTag() const
{
    const auto& scan = model().cleaning().cleanScan();
    if (!scan)
        return {};
    return q(L("引擎：{0}", scan->source == CleanScanSource::deep ? L("深度扫描") : L("内置快速扫描")));
}

Kit::TagTone SystemCleanPresenter::engineTagTone() const
{
    const auto& scan = model().cleaning().cleanScan();
    return scan && scan->source == CleanScanSource::deep ? Kit::TagTone::green : Kit::TagTone::neutral;
}

QString SystemCleanPresenter::cleanButtonText() const
{
    return q(L("清理选中（{0}）", Format::bytes(m_selection.chosenBytes(model().cleaning().cleanScan()), 2)));
}

bool SystemCleanPresenter::cleanEnabled() const { return !busy() && m_selection.chosenCount(model().cleaning().cleanScan()) > 0; }

Kit::CheckState SystemCleanPresenter::selectAllState() const { return m_selection.allState(model().cleaning().cleanScan()); }

QVariantList SystemCleanPresenter::selectionSummary() const
{
    const auto& scan = model().cleaning().cleanScan();
    const int64_t count = m_selection.chosenCount(scan);
    // The template is fetched unfilled, in the form that fits the count, so that templateText can
    // put a bold run in place of {0}. A filled string would have lost where the number stands.
    return toVariantList(templateText(I18n::templateOf("已选 {0} 项 · {1}", count),
                                      {boldText(std::to_string(count), "textStrong"),
                                       styled(Format::bytes(m_selection.chosenBytes(scan), 2))}));
}

bool SystemCleanPresenter::fullDiskAccess() const
{
    const auto& permissions = model().health().permissions();
    // A status not yet known counts as no access.
    return permissions && permissions->fullDiskAccess;
}

QString SystemCleanPresenter::permissionsDetail() const
{
    const auto& permissions = model().health().permissions();
    return permissions ? q(permissions->detail) : QString();
}

QVariantList SystemCleanPresenter::resultSummaryText() const
{
    const auto& result = model().cleaning().cleanResult();
    return result ? toVariantList(resultSummary(*result)) : QVariantList{};
}

QString SystemCleanPresenter::resultShieldColorName() const
{
    const auto& result = model().cleaning().cleanResult();
    return result ? q(resultShieldColor(*result)) : QString();
}

QString SystemCleanPresenter::resultDurationText() const
{
    const auto& result = model().cleaning().cleanResult();
    return result ? q(resultDuration(*result)) : QString();
}

QString SystemCleanPresenter::failureHeadingText() const
{
    const auto& result = model().cleaning().cleanResult();
    return result ? q(failureHeading(*result)) : QString();
}

void SystemCleanPresenter::start() { keep(startFlow()); }

Task<> SystemCleanPresenter::startFlow()
{
    QPointer<SystemCleanPresenter> self(this);
    AppModel* m = &model();
    co_await m->health().refreshPermissions();
    // Tested after the wait and not before: two calls can be waiting at once, and the first to
    // resume sets the flag, so the other leaves here.
    if (!self || m_didInit)
        co_return;
    // Set before the scan is awaited, so a start during that scan does not begin another.
    m_didInit = true;
    if (const auto& scan = m->cleaning().cleanScan()) {
        // A scan made elsewhere: everything it found starts chosen.
        m_selection.selectAll(*scan);
        selectionUpdated();
    } else if (!m->cleaning().wizardOpen()) {
        co_await scanFlow(false);
    }
}

void SystemCleanPresenter::runScan(bool deep)
{
    // busy() reads the model's wizard state, so this also holds back while a scan or clean begun
    // outside this page is running.
    if (busy())
        return;
    keep(scanFlow(deep));
}

Task<> SystemCleanPresenter::scanFlow(bool deep)
{
    QPointer<SystemCleanPresenter> self(this);
    AppModel* m = &model();
    const std::optional<CleanScanResult> result = co_await m->cleaning().scanClean(deep);
    // Without a result the selection stays as it was and the wizard is not closed from here.
    if (!self || !result)
        co_return;
    // Chooses by selectSafe, unlike startFlow, which takes everything from a scan it finds ready.
    m_selection.selectSafe(*result);
    selectionUpdated();
    // A scan's warnings say what it could not look at; they inform, they report no failure.
    if (!result->warnings.empty())
        m->toast(L(result->warnings.front()), ToastKind::info);
    // Closing the wizard ends busy(), and wizardOpenChanged then brings the buttons up to date.
    m->cleaning().closeWizard();
}

void SystemCleanPresenter::toggleSelectAll()
{
    m_selection.toggleAll(model().cleaning().cleanScan());
    selectionUpdated();
}

void SystemCleanPresenter::toggleCategory(const QString& id)
{
    // An id that is no longer shown, such as a click arriving after a new scan dropped the card,
    // is ignored.
    if (const CleanCategory* shown = category(id)) {
        m_selection.toggleCategory(*shown);
        selectionUpdated();
    }
}

void SystemCleanPresenter::toggleExpanded(const QString& id)
{
    const std::string key = id.toStdString();
    // erase returns how many it removed: 1 means the card was open and is now closed, 0 means it
    // was closed and is opened here. Ids stay in the set when a scan drops their category, so a
    // card that comes back is as open as it was left.
    if (!m_expanded.erase(key))
        m_expanded.insert(key);
    m_categories.refreshAll({ExpandedRole});
}

void SystemCleanPresenter::expandCategory(const QString& id)
{
    // insert reports whether the id was new, so opening an open card refreshes nothing.
    if (m_expanded.insert(id.toStdString()).second)
        m_categories.refreshAll({ExpandedRole});
}

void SystemCleanPresenter::toggleItem(const QString& path)
{
    m_selection.toggle(path.toStdString());
    selectionUpdated();
}

void SystemCleanPresenter::confirmClean()
{
    // Exactly what the dialog counts is what the clean receives: the chosen items of the scan
    // shown now, never a path that a newer scan dropped.
    const std::vector<CleanItem> chosen = m_selection.chosenItems(model().cleaning().cleanScan());
    std::vector<std::string> paths;
    paths.reserve(chosen.size());
    for (const CleanItem& item : chosen)
        paths.push_back(item.path);
    ConfirmSpec spec;
    spec.title = q(L("确认清理"));
    // The palette names become fixed colours here, so an open dialog keeps them through a theme
    // switch.
    spec.message = richText(cleanConfirmMessage(chosen, trashEntryCount(model().cleaning().cleanScan(), paths)), windowPalette());
    spec.confirmText = q(L("永久删除"));
    spec.danger = true;
    // The paths are captured by value, so a scan that ends while the dialog is open changes
    // neither the count asked about nor what is cleaned. The dialog is dismissed even if the page
    // has gone; the clean then does not start.
    spec.onConfirm = [self = QPointer<SystemCleanPresenter>(this), paths] {
        WindowRequests::shared().dismiss();
        if (self)
            self->keep(self->cleanFlow(paths));
    };
    WindowRequests::shared().ask(std::move(spec));
}

Task<> SystemCleanPresenter::cleanFlow(std::vector<std::string> paths)
{
    // Confirming with nothing chosen ends here, without a call to the model and without a toast.
    if (paths.empty())
        co_return;
    QPointer<SystemCleanPresenter> self(this);
    AppModel* m = &model();
    const std::optional<CleanExecuteResult> result = co_await m->cleaning().clean(std::move(paths));
    // A page closed during the clean ends the flow: neither the selection nor a toast follows.
    if (!self)
        co_return;
    // The result may be empty, so the wizard's error goes along, and reportCleanResult decides
    // from both whether the selection stays and what the toast says.
    const PageCleanReport report = reportCleanResult(result, m->cleaning().wizardError());
    if (!report.keepSelection) {
        m_selection.clear();
        selectionUpdated();
    }
    if (report.toast)
        m->toast(report.toast->text, report.toast->kind);
}

void SystemCleanPresenter::scanUpdated()
{
    // The cards come first, so a handler of scanChanged that asks for items or a category finds
    // the new ones. selectionChanged is sent although no choice changed, because the chosen count
    // and size are worked out against the scan.
    showCategories();
    m_hint.refresh();
    emit scanChanged();
    emit selectionChanged();
}

void SystemCleanPresenter::resultUpdated()
{
    listFailures();
    emit resultChanged();
}

void SystemCleanPresenter::listFailures()
{
    const auto& result = model().cleaning().cleanResult();
    // Copied before the reset, so the count given to the list and the rows its callback reads
    // agree. Without a result the list becomes empty.
    m_listedFailures = result ? listedFailures(*result) : std::vector<CleanFailure>{};
    m_failures.reset(static_cast<int>(m_listedFailures.size()), [this](int row, int role) -> QVariant {
        const CleanFailure& failure = m_listedFailures[static_cast<size_t>(row)];
        switch (role) {
        case FailurePathRole: return q(failure.path);
        case FailureShortPathRole: return q(Format::shortenPath(failure.path, 70, AppPaths::home()));
        case ReasonRole: return q(failure.reason);
        default: return {};
        }
    });
}

void SystemCleanPresenter::selectionUpdated()
{
    // The marks are read from m_selection on each request, so asking the views to read these two
    // roles again is enough and no row is rebuilt. Every item list is told, since one action such
    // as toggleSelectAll can change them all.
    m_categories.refreshAll({CheckStateRole});
    for (PresentedListModel* items : m_items)
        items->refreshAll({CheckedRole});
    emit selectionChanged();
}

} // namespace zelvo::app
