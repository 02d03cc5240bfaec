/*
 * A list model that stores a row count and a function for reading values, but no records. The
 * owner changes its records first and then calls the matching method here, which updates the count
 * between Qt's begin and end calls so that attached views stay in step.
 */
#include "presenters/PresentedListModel.h"

namespace zelvo::app {

PresentedListModel::PresentedListModel(QHash<int, QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), m_roles(std::move(roles))
{
}

void PresentedListModel::reset(int count, DataFn data)
{
    m_data = std::move(data);
    reset(count);
}

void PresentedListModel::reset(int count)
{
    // Compared before the count is overwritten; a reset to the same length still renews the rows
    // but doesn't signal a count change.
    const bool countChanges = count != m_count;
    beginResetModel();
    m_count = count;
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void PresentedListModel::refreshRows(int first, int last, const QList<int>& roles)
{
    if (m_count == 0 || first > last || first >= m_count || last < 0)
        return;
    // A range that partly overlaps the list is trimmed: with 10 rows, -2 to 20 becomes 0 to 9.
    emit dataChanged(index(std::max(first, 0)), index(std::min(last, m_count - 1)), roles);
}

void PresentedListModel::addRows(int first, int count)
{
    if (count <= 0 || first < 0 || first > m_count)
        return;
    // Qt takes the last row inclusively, so adding 2 rows at 3 announces rows 3 to 4.
    beginInsertRows({}, first, first + count - 1);
    m_count += count;
    endInsertRows();
    emit countChanged();
}

void PresentedListModel::dropRows(int first, int count)
{
    if (count <= 0 || first < 0 || first + count > m_count)
        return;
    beginRemoveRows({}, first, first + count - 1);
    m_count -= count;
    endRemoveRows();
    emit countChanged();
}

void PresentedListModel::refreshAll(const QList<int>& roles) { refreshRows(0, m_count - 1, roles); }

int PresentedListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_count; }

QVariant PresentedListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_count || !m_data || !m_roles.contains(role))
        return {};
    return m_data(index.row(), role);
}

} // namespace zelvo::app
