#pragma once

#include "model/ModelValues.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace zelvo::app {

// The toasts on screen, oldest first.
class ToastListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by AppModel")

public:
    enum Role { IdRole = Qt::UserRole + 1, TextRole, KindRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Toast>& toasts() const { return m_toasts; }
    void append(Toast toast);
    // Removes the toast with this id, if it is still shown.
    void remove(int64_t id);

private:
    std::vector<Toast> m_toasts;
};

} // namespace zelvo::app
