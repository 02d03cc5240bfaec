#pragma once

#include "presenters/LogRules.h"
#include "presenters/PresenterBase.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <set>
#include <vector>

namespace zelvo::app {

// The clean-log modal: the history read once when the modal opens (on the worker pool: up to 500
// entries of 50 paths each), the cards with their expanded details, and clearing after a
// confirmation of the modal's own.
class LogPresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    // False until the history has been read; the modal shows neither cards nor its empty note.
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
    // {id, tag, tagTone, stateTag, stateNote, summary, time, released, releasedTemplate, hasFailures, failed,
    //  failedTemplate, detailsLabel, details} per entry, newest first.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    // Ids of the cards whose details are shown.
    Q_PROPERTY(QStringList expandedIds READ expandedIds NOTIFY expandedChanged)
    Q_PROPERTY(bool confirmClear READ confirmClear NOTIFY changed)

public:
    explicit LogPresenter(QObject* parent = nullptr);

    bool loaded() const { return m_loaded; }
    int count() const { return static_cast<int>(entries().size()); }
    QString countLine() const { return QString::fromStdString(logCountLine(entries().size())); }
    QVariantList cards() const;
    bool confirmClear() const { return m_confirmClear; }
    QStringList expandedIds() const { return QStringList(m_expanded.begin(), m_expanded.end()); }

    Q_INVOKABLE void close();
    Q_INVOKABLE void toggleDetails(const QString& id);
    Q_INVOKABLE void askClear();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void cancelClear();

    const std::vector<CleanLogEntry>& entries() const { return m_entries; }
    bool expanded(const QString& id) const { return m_expanded.contains(id); }

signals:
    void changed();
    void expandedChanged();

protected:
    void connectModel(AppModel& model) override;

private:
    LogStore& store();

    std::vector<CleanLogEntry> m_entries;
    bool m_loaded = false;
    // Bumped by a clear: a read still under way then brings a history that is gone.
    int m_generation = 0;
    std::set<QString> m_expanded;
    bool m_confirmClear = false;
};

} // namespace zelvo::app
