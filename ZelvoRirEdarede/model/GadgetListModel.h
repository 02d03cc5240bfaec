#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QMetaObject>
#include <QtQml/qqmlregistration.h>

#include <utility>
#include <vector>

namespace zelvo::app {

// A list whose rows are Q_GADGETs: each property of the row type is a role of the same name, in the
// order the type declares them. Delegates bind to the roles (`model.name`), so a row that changes
// updates its own delegate's bindings and the others stay as they are.
class GadgetListBase : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(GadgetList)
    QML_UNCREATABLE("Lists come from C++.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    int count() const { return rowCount(); }
    // The role that carries a row's property of this name, -1 if the rows have none.
    int role(const char* name) const;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return m_roles; }

signals:
    void countChanged();

protected:
    GadgetListBase(const QMetaObject& rowType, QObject* parent);
    virtual const void* gadget(int row) const = 0;
    // The rows [first, last] changed in place.
    void rowsChanged(int first, int last);

private:
    const QMetaObject& m_rowType;
    QHash<int, QByteArray> m_roles;
};

template <class Row>
class GadgetListModel final : public GadgetListBase {
public:
    explicit GadgetListModel(QObject* parent = nullptr) : GadgetListBase(Row::staticMetaObject, parent) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    const std::vector<Row>& rows() const { return m_rows; }
    const Row& at(int row) const { return m_rows.at(static_cast<size_t>(row)); }

    // Takes the new rows place by place: an equal row is left alone, a different one is updated
    // where it stands, and what one list has beyond the other is inserted or removed at the end.
    // The list is never reset, so the view keeps its delegates and its scroll position.
    void assign(std::vector<Row> rows)
    {
        const size_t before = m_rows.size();
        const size_t common = std::min(before, rows.size());
        int changedFrom = -1;
        for (size_t i = 0; i <= common; ++i) {
            const bool changed = i < common && !(m_rows[i] == rows[i]);
            if (changed) {
                m_rows[i] = std::move(rows[i]);
                if (changedFrom < 0)
                    changedFrom = static_cast<int>(i);
            } else if (changedFrom >= 0) {
                rowsChanged(changedFrom, static_cast<int>(i) - 1);
                changedFrom = -1;
            }
        }
        if (rows.size() > before) {
            beginInsertRows({}, static_cast<int>(before), static_cast<int>(rows.size()) - 1);
            m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(before)),
                          std::make_move_iterator(rows.end()));
            endInsertRows();
            emit countChanged();
        } else if (rows.size() < before) {
            beginRemoveRows({}, static_cast<int>(rows.size()), static_cast<int>(before) - 1);
            m_rows.resize(rows.size());
            endRemoveRows();
            emit countChanged();
        }
    }

    // One row changed; nothing happens when it equals what is shown.
    void set(int row, Row value)
    {
        Row& shown = m_rows.at(static_cast<size_t>(row));
        if (shown == value)
            return;
        shown = std::move(value);
        rowsChanged(row, row);
    }

protected:
    const void* gadget(int row) const override { return &m_rows[static_cast<size_t>(row)]; }

private:
    std::vector<Row> m_rows;
};

} // namespace zelvo::app
