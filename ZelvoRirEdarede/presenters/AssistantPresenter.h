#pragma once

#include "model/GadgetListModel.h"
#include "presenters/AssistantRules.h"
#include "presenters/PresenterBase.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelvo::app {

// One finding of the report as the bubble lists it; color is a palette name.
class AssistantFinding {
    Q_GADGET
    Q_PROPERTY(QString findingId MEMBER findingId)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QString color MEMBER color)

public:
    QString findingId;
    QString symbol;
    QString title;
    QString detail;
    QString color;
    bool operator==(const AssistantFinding&) const = default;
};

// The assistant's avatar and speech bubble: the attention dot, the header, the report, the
// announcement and update cards, and the bubble's actions. Colours are palette names.
// Each group of properties has its own signal, emitted when a change of its inputs changed what
// it shows; the texts are worked out once per change and kept.
class AssistantPresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString dotColor READ dotColor NOTIFY dotChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY headerChanged)
    Q_PROPERTY(QString headerSymbol READ headerSymbol NOTIFY headerChanged)
    Q_PROPERTY(QString headerColor READ headerColor NOTIFY headerChanged)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY headerChanged)
    Q_PROPERTY(bool hasReport READ hasReport NOTIFY reportChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY reportChanged)
    // The findings shown; a new report updates only the rows whose finding changed.
    Q_PROPERTY(zelvo::app::GadgetListBase* findings READ findingList CONSTANT)
    Q_PROPERTY(QString checkedAt READ checkedAt NOTIFY reportChanged)
    Q_PROPERTY(bool offersClean READ offersClean NOTIFY reportChanged)
    Q_PROPERTY(bool hasAnnouncement READ hasAnnouncement NOTIFY announcementChanged)
    Q_PROPERTY(QString announcementAccent READ announcementAccent NOTIFY announcementChanged)
    Q_PROPERTY(QString announcementSymbol READ announcementSymbol NOTIFY announcementChanged)
    Q_PROPERTY(QString announcementTitle READ announcementTitle NOTIFY announcementChanged)
    Q_PROPERTY(QString announcementBody READ announcementBody NOTIFY announcementChanged)
    Q_PROPERTY(bool announcementHasLink READ announcementHasLink NOTIFY announcementChanged)
    Q_PROPERTY(bool hasUpdateCard READ hasUpdateCard NOTIFY updateCardChanged)
    Q_PROPERTY(QString updateTitle READ updateTitle NOTIFY updateCardChanged)
    Q_PROPERTY(QString updateNotes READ updateNotes NOTIFY updateCardChanged)
    Q_PROPERTY(QString updateButton READ updateButton NOTIFY updateCardChanged)

public:
    explicit AssistantPresenter(QObject* parent = nullptr);

    QString dotColor() const { return m_dot; }
    bool checking() const { return m_checking; }
    QString headerSymbol() const { return q(m_header.symbol); }
    QString headerColor() const { return q(m_header.color); }
    QString headerTitle() const { return q(m_header.title); }
    bool hasReport() const { return m_report.has_value(); }
    QString summary() const { return m_report ? q(m_report->summary) : QString(); }
    const GadgetListModel<AssistantFinding>& findings() const { return m_findings; }
    GadgetListBase* findingList() { return &m_findings; }
    // Relative to the moment it is read ("刚刚", "5 分钟前").
    QString checkedAt() const;
    bool offersClean() const { return m_report && offersCleanButton(*m_report); }
    bool hasAnnouncement() const { return m_announcement.has_value(); }
    QString announcementAccent() const { return m_announcement ? q(m_announcement->accent) : QString(); }
    QString announcementSymbol() const { return m_announcement ? q(m_announcement->symbol) : QString(); }
    QString announcementTitle() const { return m_announcement ? q(m_announcement->title) : QString(); }
    QString announcementBody() const { return m_announcement ? q(m_announcement->body) : QString(); }
    bool announcementHasLink() const { return m_announcement && m_announcement->link.has_value(); }
    bool hasUpdateCard() const { return m_update.has_value(); }
    QString updateTitle() const { return m_update ? q(m_update->title) : QString(); }
    QString updateNotes() const { return m_update ? q(m_update->notes) : QString(); }
    QString updateButton() const { return m_update ? q(m_update->mainButton) : QString(); }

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

    std::optional<AnnouncementCard> announcement() const { return m_announcement; }
    BubbleHeader header() const { return m_header; }

signals:
    void dotChanged();
    void headerChanged();
    void reportChanged();
    void announcementChanged();
    void updateCardChanged();

protected:
    void connectModel(AppModel& model) override;

private:
    enum Group : unsigned { DotGroup = 1, HeaderGroup = 2, ReportGroup = 4, AnnouncementGroup = 8, UpdateGroup = 16, AllGroups = 31 };
    // Works out the groups given once and signals those whose texts changed.
    void refresh(unsigned groups);

    QString m_dot;
    bool m_checking = false;
    BubbleHeader m_header;
    std::optional<HealthReport> m_report;
    GadgetListModel<AssistantFinding> m_findings;
    std::optional<AnnouncementCard> m_announcement;
    std::optional<UpdateCard> m_update;
};

} // namespace zelvo::app
