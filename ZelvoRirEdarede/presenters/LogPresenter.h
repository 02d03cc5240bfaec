#pragma once

#include "model/GadgetListModel.h"
#include "presenters/LogRules.h"
#include "presenters/PresenterBase.h"

#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <set>
#include <vector>

namespace zelvo::app {

// One card of the clean log as its delegate reads it.
class LogCardRow {
    Q_GADGET
    Q_PROPERTY(QString cardId MEMBER cardId)
    Q_PROPERTY(QString tag MEMBER tag)
    Q_PROPERTY(int tagTone MEMBER tagTone) // a Kit.TagTone
    Q_PROPERTY(QString stateTag MEMBER stateTag)
    Q_PROPERTY(QString stateNote MEMBER stateNote)
    Q_PROPERTY(QString summary MEMBER summary)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(QString released MEMBER released)
    Q_PROPERTY(QString releasedTemplate MEMBER releasedTemplate)
    Q_PROPERTY(bool hasFailures MEMBER hasFailures)
    Q_PROPERTY(QString failed MEMBER failed)
    Q_PROPERTY(QString failedTemplate MEMBER failedTemplate)
    Q_PROPERTY(QString detailsLabel MEMBER detailsLabel)
    Q_PROPERTY(QStringList details MEMBER details)
    Q_PROPERTY(bool expanded MEMBER expanded)

public:
    QString cardId;
    QString tag;
    int tagTone = 0;
    QString stateTag;
    QString stateNote;
    QString summary;
    QString time;
    QString released;
    QString releasedTemplate;
    bool hasFailures = false;
    QString failed;
    QString failedTemplate;
    QString detailsLabel;
    QStringList details;
    bool expanded = false;

    bool operator==(const LogCardRow&) const = default;
};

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
    // One card per entry, newest first. Rows change in place when a card opens or the language
    // changes; the list is rebuilt only when the log itself changes.
    Q_PROPERTY(zelvo::app::GadgetListBase* cards READ cardList CONSTANT)
    // Ids of the cards whose details are shown.
    Q_PROPERTY(QStringList expandedIds READ expandedIds NOTIFY expandedChanged)
    Q_PROPERTY(bool confirmClear READ confirmClear NOTIFY changed)

public:
    explicit LogPresenter(QObject* parent = nullptr);

    bool loaded() const { return m_loaded; }
    int count() const { return static_cast<int>(entries().size()); }
    QString countLine() const { return QString::fromStdString(logCountLine(entries().size())); }
    const GadgetListModel<LogCardRow>& cards() const { return m_cards; }
    GadgetListBase* cardList() { return &m_cards; }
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
    std::vector<LogCardRow> cardRows() const;
    void showCards() { m_cards.assign(cardRows()); }

    std::vector<CleanLogEntry> m_entries;
    bool m_loaded = false;
    // Bumped by a clear: a read still under way then brings a history that is gone.
    int m_generation = 0;
    std::set<QString> m_expanded;
    bool m_confirmClear = false;
    GadgetListModel<LogCardRow> m_cards;
};

} // namespace zelvo::app
