#include "presenters/AssistantPresenter.h"

#include "model/LanguageManager.h"

#include "I18n.h"

#include <QVariantMap>

namespace zelvo::app {

namespace {

Task<> startupCheckOf(AppModel* model) { co_await model->health().runStartupCheck(true); }

std::string languageCode() { return std::string(toString(I18n::language())); }

} // namespace

AssistantPresenter::AssistantPresenter(QObject* parent) : PresenterBase(parent)
{
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &AssistantPresenter::changed);
}

void AssistantPresenter::connectModel(AppModel& m)
{
    for (auto signal : {&HealthModel::reportChanged, &HealthModel::assistantCheckingChanged, &HealthModel::alertActiveChanged})
        connect(&m.health(), signal, this, &AssistantPresenter::changed);
    connect(&m, &AppModel::settingsChanged, this, &AssistantPresenter::changed);
    connect(&m.updates(), &UpdateModel::updateChanged, this, &AssistantPresenter::changed);
}

QString AssistantPresenter::dotColor() const
{
    const AppModel& m = model();
    AttentionInputs in;
    in.alertActive = m.health().alertActive();
    if (m.health().report())
        in.reportSeverity = m.health().report()->severity;
    in.updateAvailable = m.updates().availableUpdate().has_value();
    if (const auto a = m.updates().visibleAnnouncement())
        in.announcementLevel = a->level;
    return q(attentionDotColor(in));
}

BubbleHeader AssistantPresenter::header() const
{
    return bubbleHeader(model().health().assistantChecking(), model().health().report());
}

QString AssistantPresenter::summary() const
{
    return model().health().report() ? q(model().health().report()->summary) : QString();
}

QVariantList AssistantPresenter::findings() const
{
    QVariantList out;
    if (!model().health().report())
        return out;
    for (const HealthFinding& f : shownFindings(*model().health().report())) {
        out.append(QVariantMap{{"id", q(f.id)},
                               {"symbol", q(f.symbol)},
                               {"title", q(f.title)},
                               {"detail", q(f.detail)},
                               {"color", q(severityColor(f.severity))}});
    }
    return out;
}

QString AssistantPresenter::checkedAt() const
{
    return model().health().report() ? q(checkedAtText(*model().health().report(), std::chrono::system_clock::now())) : QString();
}

bool AssistantPresenter::offersClean() const
{
    return model().health().report() && offersCleanButton(*model().health().report());
}

std::optional<AnnouncementCard> AssistantPresenter::announcement() const
{
    const auto a = model().updates().visibleAnnouncement();
    if (!a)
        return std::nullopt;
    return announcementCard(*a, languageCode());
}

QString AssistantPresenter::updateTitle() const
{
    const auto u = model().updates().availableUpdate();
    return u ? q(updateCard(*u).title) : QString();
}

QString AssistantPresenter::updateNotes() const
{
    const auto u = model().updates().availableUpdate();
    return u ? q(updateCard(*u).notes) : QString();
}

QString AssistantPresenter::updateButton() const
{
    const auto u = model().updates().availableUpdate();
    return u ? q(updateCard(*u).mainButton) : QString();
}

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

bool AssistantPresenter::openAnnouncementLink()
{
    const auto card = announcement();
    if (!card || !card->link)
        return false;
    return model().openExternal(q(*card->link));
}

void AssistantPresenter::recheck() { keep(startupCheckOf(&model())); }

} // namespace zelvo::app
