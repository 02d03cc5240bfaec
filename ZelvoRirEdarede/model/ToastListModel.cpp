/*
 * Holds the toasts in a vector and offers them to QML as a flat list, one row per toast. New ones
 * join at the end and leave by id, each change made between the begin and end calls that keep
 * attached views in step with the rows.
 */
#include "model/ToastListModel.h"

#include <algorithm>

namespace zelvo::app {

int ToastListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a toast itself, and toasts have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_toasts.size());
}

QVariant ToastListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Toast& t = m_toasts[static_cast<size_t>(index.row())];
    switch (role) {
    case IdRole:
        return QVariant::fromValue<qint64>(t.id);
    case TextRole:
    case Qt::DisplayRole:
        return QString::fromStdString(t.text);
    case KindRole:
        return QVariant::fromValue(t.kind);
    default:
        return {};
    }
}

QHash<int, QByteArray> ToastListModel::roleNames() const
{
    return {{IdRole, "toastId"}, {TextRole, "text"}, {KindRole, "kind"}};
}

void ToastListModel::append(Toast toast)
{
    const int row = static_cast<int>(m_toasts.size());
    beginInsertRows({}, row, row);
    m_toasts.push_back(std::move(toast));
    endInsertRows();
}

void ToastListModel::remove(int64_t id)
{
    // Looked up by id, since rows move up as earlier toasts leave.
    const auto it = std::find_if(m_toasts.begin(), m_toasts.end(), [id](const Toast& t) { return t.id == id; });
    if (it == m_toasts.end())
        return;
    const int row = static_cast<int>(it - m_toasts.begin());
    beginRemoveRows({}, row, row);
    m_toasts.erase(it);
    endRemoveRows();
}

} // namespace zelvo::app
