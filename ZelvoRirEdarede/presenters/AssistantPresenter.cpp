/*
 * Turns the model's health, update and settings state into kept values for the QML bubble. Model
 * signals are mapped to group bits in connectModel, and refresh recomputes just those groups,
 * compares them with what is kept and emits where they differ. User actions run the other way:
 * they call into the model and assign no kept value themselves, so what they change is shown once
 * a model signal leads back to refresh.
 */
#include "presenters/AssistantPresenter.h"

#include "model/LanguageManager.h"

#include "text/I18n.h"

#include <QSignalBlocker>

#include <vector>

namespace zelvo::app {

namespace {

// The coroutine's frame holds the model pointer and not the presenter, so nothing of the presenter
// is touched after the await.
Task<> startupCheckOf(AppModel* model) { co_await model->health().runStartupCheck(true); }

std::string languageCode() { return std::string(toString(I18n::language())); }

} // namespace

AssistantPresenter::AssistantPresenter(QObject* parent) : PresenterBase(parent)
{
    // Every text is worked out again in the new language; the report's group also shows its
    // time line again, which is worded when read.
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        // The language can change before a model is connected, and then there is nothing to
        // refresh from.
        if (!hasModel())
            return;
        // Without the reset, an unchanged report would compare equal in refresh, reportChanged
        // would stay silent and bindings would keep the time line in the old language. With no
        // report both sides are empty and nothing is emitted.
        m_report.reset();
        refresh(AllGroups);
    });
}

void AssistantPresenter::connectModel(AppModel& m)
{
    connect(&m.health(), &HealthModel::reportChanged, this, [this] { refresh(DotGroup | HeaderGroup | ReportGroup); });
    connect(&m.health(), &HealthModel::assistantCheckingChanged, this, [this] { refresh(HeaderGroup); });
    connect(&m.health(), &HealthModel::alertActiveChanged, this, [this] { refresh(DotGroup); });
    // The announcement and the offered update come with the update check; settings hold what was
    // dismissed or put off.
    const auto updated = [this] { refresh(DotGroup | AnnouncementGroup | UpdateGroup); };
    connect(&m.updates(), &UpdateModel::updateChanged, this, updated);
    connect(&m.updates(), &UpdateModel::installKindChanged, this, updated);
    connect(&m, &AppModel::settingsChanged, this, updated);
    // The first state, taken while a view's binding may be reading it: no change signals.
    const QSignalBlocker quiet(this);
    refresh(AllGroups);
}

// The dot draws on the alert, the report and the updates, so signals from each of these must
// include DotGroup.
void AssistantPresenter::refresh(unsigned groups)
{
    const AppModel& m = model();
    const auto& report = m.health().report();
    if (groups & DotGroup) {
        AttentionInputs in;
        in.alertActive = m.health().alertActive();
        if (report)
            in.reportSeverity = report->severity;
        in.updateAvailable = m.updates().availableUpdate().has_value();
        if (const auto a = m.updates().visibleAnnouncement())
            in.announcementLevel = a->level;
        const QString dot = q(attentionDotColor(in));
        if (dot != m_dot) {
            m_dot = dot;
            emit dotChanged();
        }
    }
    if (groups & HeaderGroup) {
        const bool checking = m.health().assistantChecking();
        BubbleHeader header = bubbleHeader(checking, report);
        if (checking != m_checking || header != m_header) {
            m_checking = checking;
            m_header = std::move(header);
            emit headerChanged();
        }
    }
    // The & binds tighter than &&, so the reports are compared only when the bit is set. m_report
    // is replaced before the rows are built from it, and an absent report leaves the rows empty,
    // which clears the list.
    if (groups & ReportGroup && report != m_report) {
        m_report = report;
        std::vector<AssistantFinding> rows;
        if (m_report)
            for (const HealthFinding& f : shownFindings(*m_report))
                rows.push_back({q(f.id), q(f.symbol), q(f.title), q(f.detail), q(severityColor(f.severity))});
        m_findings.assign(std::move(rows));
        emit reportChanged();
    }
    if (groups & AnnouncementGroup) {
        const auto a = m.updates().visibleAnnouncement();
        // The card holds texts already chosen for the language, so the comparison also notices a
        // language switch while the announcement stays the same.
        auto card = a ? std::optional(announcementCard(*a, languageCode())) : std::nullopt;
        if (card != m_announcement) {
            m_announcement = std::move(card);
            emit announcementChanged();
        }
    }
    if (groups & UpdateGroup) {
        const auto u = m.updates().availableUpdate();
        auto card = u ? std::optional(updateCard(*u, m.updates().notifyOnly())) : std::nullopt;
        if (card != m_update) {
            m_update = std::move(card);
            emit updateCardChanged();
        }
    }
}

// Reads the clock on each call. Passing time alone emits nothing, so a binding keeps its text
// until the next reportChanged.
QString AssistantPresenter::checkedAt() const
{
    return m_report ? q(checkedAtText(*m_report, std::chrono::system_clock::now())) : QString();
}

// A check starts only with no report and none in progress, so a tap during a running check does
// not start a second one.
void AssistantPresenter::tap()
{
    AppModel& m = model();
    m.health().setAssistantBubble(!m.health().assistantBubble());
    if (!m.health().report() && !m.health().assistantChecking())
        keep(startupCheckOf(&m));
}

void AssistantPresenter::close() { model().health().setAssistantBubble(false); }

void AssistantPresenter::later() { model().health().hideAssistantBubble(); }

void AssistantPresenter::download() { model().updates().downloadUpdateFromAssistant(); }

void AssistantPresenter::dismissAnnouncement()
{
    if (const auto a = model().updates().visibleAnnouncement())
        model().updates().dismissAnnouncement(a->id);
}

// Uses the link of the kept card, which announcementCard has already passed through safeURL, so
// the link opened belongs to the card on show.
bool AssistantPresenter::openAnnouncementLink()
{
    if (!m_announcement || !m_announcement->link)
        return false;
    return model().openExternal(q(*m_announcement->link));
}

// Unlike tap, this starts a check even when a report exists.
void AssistantPresenter::recheck() { keep(startupCheckOf(&model())); }

} // namespace zelvo::app
