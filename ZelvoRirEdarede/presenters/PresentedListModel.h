#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zelvo::app {

// A list a presenter hands to its view. The presenter owns the records and says how each role of a
// row reads; rows are formatted only when a delegate asks for them, so a list of tens of thousands
// of rows costs nothing until it scrolls into view.
class PresentedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(PresentedListModel)
    QML_UNCREATABLE("Lists come from their page's presenter.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using DataFn = std::function<QVariant(int row, int role)>;

    explicit PresentedListModel(QHash<int, QByteArray> roles, QObject* parent = nullptr);

    int count() const { return m_count; }
    // Replaces every row.
    void reset(int count, DataFn data);
    // Replaces every row, read through the data function given before.
    void reset(int count);
    // Rows whose shown values changed in place (a selection, a busy mark).
    void refreshRows(int first, int last, const QList<int>& roles = {});
    void refreshAll(const QList<int>& roles = {});
    // Rows added at `first` or taken away from it; the data function already reads the rows as
    // they are after the change. Only the rows added get new delegates.
    void addRows(int first, int count);
    void dropRows(int first, int count);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return m_roles; }

signals:
    void countChanged();

private:
    QHash<int, QByteArray> m_roles;
    int m_count = 0;
    DataFn m_data;
};

} // namespace zelvo::app
