/*
 * Feeds Qt views with scan categories, their items, failures, recent paths, progress chips and
 * summary cards. Each model keeps its own rows, answers data() by role with ready-made values, and
 * returns an empty QVariant for a row out of range or an unknown role. New lists arrive inside a
 * model reset, while changed check marks, expansion or chip figures go out as dataChanged. The
 * item and category models hold the selection, and the category model the expanded ids, by
 * reference: the owner must keep these alive, change them first, and then call selectionChanged()
 * or expandedChanged().
 */
#include "presenters/CleanListModels.h"

#include "presenters/CleanItemRules.h"

#include "CleanEngine.h"
#include "Format.h"
#include "I18n.h"

#include <algorithm>

namespace zelvo::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The sign is tested before the cast, because a negative row would become a huge size_t. With size
// 0 no row passes, so an empty model never indexes its vector.
bool validRow(const QModelIndex& index, size_t size)
{
    return index.isValid() && index.row() >= 0 && static_cast<size_t>(index.row()) < size;
}

} // namespace

// ---- CleanItemListModel ----

CleanItemListModel::CleanItemListModel(const CleanSelection& selection, std::vector<CleanItem> items, QObject* parent)
    : QAbstractListModel(parent), m_selection(selection), m_items(std::move(items))
{
    // Only this copy is cut: of 250 items 200 become rows, while the category record keeps all 250
    // and can still report that there are more.
    if (m_items.size() > kShownRows)
        m_items.resize(kShownRows);
}

int CleanItemListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row of this flat list, and rows have no children. Returning the full
    // count there would make the model look like an endless tree.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant CleanItemListModel::data(const QModelIndex& index, int role) const
{
    if (!validRow(index, m_items.size()))
        return {};
    const CleanItem& item = m_items[static_cast<size_t>(index.row())];
    switch (role) {
    case PathRole: return q(item.path);
    case ShortPathRole: return q(Format::shortenPath(item.path, 62));
    // The byte figure is used only when the size is known; otherwise the row says so in words
    // instead of showing a misleading number.
    case SizeTextRole: return q(item.sizeKnown ? Format::bytes(item.sizeBytes, 2) : L("未知"));
    case NeedsConfirmRole: return item.needsConfirm;
    // Looked up on each call and not cached, so the row is right as soon as the view asks again.
    // selectionChanged() is what makes it ask.
    case CheckedRole: return m_selection.contains(item.path);
    default: return {};
    }
}

QHash<int, QByteArray> CleanItemListModel::roleNames() const
{
    return {{PathRole, "path"},
            {ShortPathRole, "shortPath"},
            {SizeTextRole, "sizeText"},
            {NeedsConfirmRole, "needsConfirm"},
            {CheckedRole, "checked"}};
}

void CleanItemListModel::selectionChanged()
{
    // Without rows the last index would be index(-1), which is invalid, so nothing is announced.
    // Naming CheckedRole alone spares the view from reading paths and sizes again.
    if (!m_items.empty())
        emit dataChanged(index(0), index(static_cast<int>(m_items.size()) - 1), {CheckedRole});
}

// ---- CleanCategoryListModel ----

CleanCategoryListModel::CleanCategoryListModel(const CleanSelection& selection, const std::set<std::string>& expanded,
                                               QObject* parent)
    : QAbstractListModel(parent), m_selection(selection), m_expanded(expanded)
{
}

int CleanCategoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_categories.size());
}

QVariant CleanCategoryListModel::data(const QModelIndex& index, int role) const
{
    if (!validRow(index, m_categories.size()))
        return {};
    const auto row = static_cast<size_t>(index.row());
    const CleanCategory& category = m_categories[row];
    switch (role) {
    case IdRole: return q(category.id);
    case NameRole: return q(localizedName(category));
    case DescriptionRole: return q(localizedDescription(category));
    case SymbolRole: return q(categorySymbol(category.id));
    case TotalTextRole: return q(Format::bytes(category.totalBytes, 2));
    // The count text uses the record's itemCount, whereas EmptyRole and MoreNoteRole look at the
    // items actually held in the record.
    case CountTextRole: return q(Lp("{0} 项", category.itemCount));
    case CheckStateRole: return q(toString(m_selection.categoryState(category)));
    case ExpandedRole: return m_expanded.contains(category.id);
    case EmptyRole: return category.items.empty();
    // Strictly greater: 200 items all fit and need no note, while 201 leave one hidden.
    case MoreNoteRole: return category.items.size() > CleanItemListModel::kShownRows;
    // m_items runs parallel to m_categories, so the same row number serves both. It is handed out
    // as a QObject pointer so that QML can use it as a nested model.
    case ItemsRole: return QVariant::fromValue<QObject*>(m_items[row]);
    default: return {};
    }
}

QHash<int, QByteArray> CleanCategoryListModel::roleNames() const
{
    return {{IdRole, "categoryId"},       {NameRole, "name"},          {DescriptionRole, "description"},
            {SymbolRole, "symbol"},       {TotalTextRole, "totalText"}, {CountTextRole, "countText"},
            {CheckStateRole, "checkState"}, {ExpandedRole, "expanded"}, {EmptyRole, "empty"},
            {MoreNoteRole, "moreNote"},   {ItemsRole, "items"}};
}

// Replaces all cards and their item models together. Pointers from category() and from ItemsRole
// belong to the old list and must not be kept beyond this call.
void CleanCategoryListModel::setCategories(std::vector<CleanCategory> categories)
{
    beginResetModel();
    // Delegates may still hold the old item models while the reset runs, so these are deleted
    // later from the event loop rather than at once.
    for (CleanItemListModel* items : m_items)
        items->deleteLater();
    m_items.clear();
    m_categories = std::move(categories);
    // Reads the categories already moved into place, and must finish before endResetModel(), since
    // views then ask for ItemsRole of each row. Each item model gets a copy of the items and is
    // owned by this model.
    for (const CleanCategory& category : m_categories)
        m_items.push_back(new CleanItemListModel(m_selection, category.items, this));
    endResetModel();
}

// Gives the first category with this id, or nullptr when there is none. The pointer leads into
// m_categories and holds only until the next setCategories().
const CleanCategory* CleanCategoryListModel::category(const std::string& id) const
{
    const auto it = std::find_if(m_categories.begin(), m_categories.end(),
                                 [&id](const CleanCategory& c) { return c.id == id; });
    return it != m_categories.end() ? &*it : nullptr;
}

void CleanCategoryListModel::selectionChanged()
{
    if (m_categories.empty())
        return;
    // The card's own mark depends on its items' marks, so both levels are told: first the cards,
    // then the rows of each card.
    emit dataChanged(index(0), index(static_cast<int>(m_categories.size()) - 1), {CheckStateRole});
    for (CleanItemListModel* items : m_items)
        items->selectionChanged();
}

void CleanCategoryListModel::expandedChanged()
{
    if (!m_categories.empty())
        emit dataChanged(index(0), index(static_cast<int>(m_categories.size()) - 1), {ExpandedRole});
}

// ---- CleanFailureListModel ----

int CleanFailureListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_failures.size());
}

QVariant CleanFailureListModel::data(const QModelIndex& index, int role) const
{
    if (!validRow(index, m_failures.size()))
        return {};
    const CleanFailure& failure = m_failures[static_cast<size_t>(index.row())];
    switch (role) {
    case PathRole: return q(failure.path);
    case ShortPathRole: return q(Format::shortenPath(failure.path, 70));
    case ReasonRole: return q(failure.reason);
    default: return {};
    }
}

QHash<int, QByteArray> CleanFailureListModel::roleNames() const
{
    return {{PathRole, "path"}, {ShortPathRole, "shortPath"}, {ReasonRole, "reason"}};
}

void CleanFailureListModel::setFailures(std::vector<CleanFailure> failures)
{
    // An equal list is dropped here because a reset makes the view rebuild its delegates and lose
    // its place for nothing.
    if (failures == m_failures)
        return;
    beginResetModel();
    m_failures = std::move(failures);
    endResetModel();
}

// ---- RecentPathListModel ----

int RecentPathListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant RecentPathListModel::data(const QModelIndex& index, int role) const
{
    if (!validRow(index, m_entries.size()))
        return {};
    const RecentPath& entry = m_entries[static_cast<size_t>(index.row())];
    switch (role) {
    case PathRole: return q(entry.path);
    case ShortPathRole: return q(Format::shortenPath(entry.path, 56));
    case OkRole: return entry.ok;
    // Each row is 0.12 fainter than the one above: 1.0, 0.88, 0.76. The value stays positive up to
    // row 8, which gives 0.04, so the list has to stay short.
    case OpacityRole: return 1.0 - 0.12 * index.row();
    default: return {};
    }
}

QHash<int, QByteArray> RecentPathListModel::roleNames() const
{
    return {{PathRole, "path"}, {ShortPathRole, "shortPath"}, {OkRole, "ok"}, {OpacityRole, "rowOpacity"}};
}

void RecentPathListModel::setEntries(std::vector<RecentPath> entries)
{
    if (entries == m_entries)
        return;
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

// ---- StatChipListModel ----

int StatChipListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_chips.size());
}

QVariant StatChipListModel::data(const QModelIndex& index, int role) const
{
    if (!validRow(index, m_chips.size()))
        return {};
    const auto row = static_cast<size_t>(index.row());
    const ChipTexts& chip = m_chips[row];
    switch (role) {
    // m_ids and m_chips are parallel and of equal length; setRows() must keep them so.
    case IdRole: return q(m_ids[row]);
    case SymbolRole: return q(chip.symbol);
    case NameRole: return q(chip.name);
    case BytesRole: return q(chip.bytes);
    case CountRole: return q(chip.count);
    case FailedRole: return q(chip.failed);
    case StatusRole: return q(chip.status);
    default: return {};
    }
}

QHash<int, QByteArray> StatChipListModel::roleNames() const
{
    return {{IdRole, "categoryId"}, {SymbolRole, "symbol"}, {NameRole, "name"}, {BytesRole, "bytes"},
            {CountRole, "count"},   {FailedRole, "failed"}, {StatusRole, "status"}};
}

void StatChipListModel::setRows(const std::vector<CategoryProgress>& rows, bool cleaning)
{
    std::vector<std::string> ids;
    std::vector<ChipTexts> chips;
    for (const CategoryProgress& row : rows) {
        ids.push_back(row.id);
        chips.push_back(chipTexts(row, cleaning));
    }
    // Order counts too: an id that is added, removed or moved starts the list anew. Past this
    // block both chip vectors have the same length, so one index fits both.
    if (ids != m_ids) {
        beginResetModel();
        m_ids = std::move(ids);
        m_chips = std::move(chips);
        endResetModel();
        return;
    }
    // If only the second of three chips has new figures, one dataChanged goes out, for row 1. No
    // roles are named, so the view reads all of that row again.
    for (size_t i = 0; i < chips.size(); ++i) {
        if (chips[i] == m_chips[i])
            continue;
        m_chips[i] = std::move(chips[i]);
        emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
    }
}

// ---- SummaryCardListModel ----

int SummaryCardListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_categories.size());
}

QVariant SummaryCardListModel::data(const QModelIndex& index, int role) const
{
    if (!validRow(index, m_categories.size()))
        return {};
    const CleanCategory& category = m_categories[static_cast<size_t>(index.row())];
    switch (role) {
    case IdRole: return q(category.id);
    case SymbolRole: return q(categorySymbol(category.id));
    case TitleRole: return q(L("已发现 {0} 的{1}", Format::bytes(category.totalBytes, 2), localizedName(category)));
    case DescriptionRole: return q(localizedDescription(category));
    // The bar is measured against the scan's own total, stored by setScan(), not against a sum
    // over the cards.
    case FractionRole: return barFraction(category.totalBytes, m_total);
    case CountTextRole: return q(Lp("{0} 项", category.itemCount));
    case EmptyRole: return category.totalBytes == 0;
    default: return {};
    }
}

QHash<int, QByteArray> SummaryCardListModel::roleNames() const
{
    return {{IdRole, "categoryId"},   {SymbolRole, "symbol"},      {TitleRole, "title"}, {DescriptionRole, "description"},
            {FractionRole, "fraction"}, {CountTextRole, "countText"}, {EmptyRole, "empty"}};
}

void SummaryCardListModel::setScan(const std::optional<CleanScanResult>& scan)
{
    // Rows and total change within one reset, because the bar of each card depends on both. No
    // scan leaves an empty list and a total of 0.
    beginResetModel();
    m_categories = scan ? sortedCategories(scan->categories) : std::vector<CleanCategory>{};
    for (CleanCategory& category : m_categories)
        category.items = {}; // a card shows totals only
    m_total = scan ? scan->totalBytes : 0;
    endResetModel();
}

} // namespace zelvo::app
