#pragma once

#include "presenters/AssistantRules.h"
#include "presenters/PresenterBase.h"

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo::app {

// The assistant's avatar and speech bubble: the attention dot, the header, the report, the
// announcement and update cards, and the bubble's actions. Colours are palette names.
class AssistantPresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString dotColor READ dotColor NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QString headerSymbol READ headerSymbol NOTIFY changed)
    Q_PROPERTY(QString headerColor READ headerColor NOTIFY changed)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed)
    Q_PROPERTY(bool hasReport READ hasReport NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    // {id, symbol, title, detail, color} of the findings shown.
    Q_PROPERTY(QVariantList findings READ findings NOTIFY changed)
    Q_PROPERTY(QString checkedAt READ checkedAt NOTIFY changed)
    Q_PROPERTY(bool offersClean READ offersClean NOTIFY changed)
    Q_PROPERTY(bool hasAnnouncement READ hasAnnouncement NOTIFY changed)
    Q_PROPERTY(QString announcementAccent READ announcementAccent NOTIFY changed)
    Q_PROPERTY(QString announcementSymbol READ announcementSymbol NOTIFY changed)
    Q_PROPERTY(QString announcementTitle READ announcementTitle NOTIFY changed)
    Q_PROPERTY(QString announcementBody READ announcementBody NOTIFY changed)
    Q_PROPERTY(bool announcementHasLink READ announcementHasLink NOTIFY changed)
    Q_PROPERTY(bool hasUpdateCard READ hasUpdateCard NOTIFY changed)
    Q_PROPERTY(QString updateTitle READ updateTitle NOTIFY changed)
    Q_PROPERTY(QString updateNotes READ updateNotes NOTIFY changed)
    Q_PROPERTY(QString updateButton READ updateButton NOTIFY changed)

public:
    explicit AssistantPresenter(QObject* parent = nullptr);

    QString dotColor() const;
    bool checking() const { return model().health().assistantChecking(); }
    QString headerSymbol() const { return q(header().symbol); }
    QString headerColor() const { return q(header().color); }
    QString headerTitle() const { return q(header().title); }
    bool hasReport() const { return model().health().report().has_value(); }
    QString summary() const;
    QVariantList findings() const;
    QString checkedAt() const;
    bool offersClean() const;
    bool hasAnnouncement() const { return announcement().has_value(); }
    QString announcementAccent() const { return announcement() ? q(announcement()->accent) : QString(); }
    QString announcementSymbol() const { return announcement() ? q(announcement()->symbol) : QString(); }
    QString announcementTitle() const { return announcement() ? q(announcement()->title) : QString(); }
    QString announcementBody() const { return announcement() ? q(announcement()->body) : QString(); }
    bool announcementHasLink() const { return announcement() && announcement()->link.has_value(); }
    bool hasUpdateCard() const { return model().updates().availableUpdate().has_value(); }
    QString updateTitle() const;
    QString updateNotes() const;
    QString updateButton() const;

    // The avatar: toggles the bubble, and starts the first health check when there is no report.
    Q_INVOKABLE void tap();
    // The bubble's close button (also "去清理" before its page change).
    Q_INVOKABLE void close();
    // "稍后" on the update card.
    Q_INVOKABLE void later();
    // The update card's main button.
    Q_INVOKABLE void download();
    // "知道了" on the announcement card.
    Q_INVOKABLE void dismissAnnouncement();
    // "了解详情": opens the announcement's checked link; false when there is none or it did not open.
    Q_INVOKABLE bool openAnnouncementLink();
    // "重新体检".
    Q_INVOKABLE void recheck();

    std::optional<AnnouncementCard> announcement() const;
    BubbleHeader header() const;

signals:
    void changed();

protected:
    void connectModel(AppModel& model) override;
};

} // namespace zelvo::app
