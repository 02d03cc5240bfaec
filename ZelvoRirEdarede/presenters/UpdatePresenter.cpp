#include "presenters/UpdatePresenter.h"

#include "model/LanguageManager.h"

#include <QSignalBlocker>

namespace zelvo::app {

namespace {

Task<> downloadOf(UpdateModel* model) { co_await model->downloadUpdate(); }

Task<> installOf(UpdateModel* model) { co_await model->installUpdate(); }

Task<> checkOf(UpdateModel* model) { co_await model->checkForUpdates(true); }

} // namespace

UpdatePresenter::UpdatePresenter(QObject* parent) : PresenterBase(parent)
{
    // Every text is worked out again in the new language; the version card also shows its time
    // line again, which is worded when read.
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        if (!hasModel())
            return;
        m_offer.reset();
        refresh(AllGroups);
    });
}

void UpdatePresenter::connectModel(AppModel& m)
{
    UpdateModel& updates = m.updates();
    // A download reports often: its phase moves the status line and, at its ends, the buttons.
    connect(&updates, &UpdateModel::updatePhaseChanged, this, [this] { refresh(StatusGroup | ActionsGroup); });
    for (auto signal : {&UpdateModel::updateChanged, &UpdateModel::updateCheckingChanged, &UpdateModel::installKindChanged})
        connect(&updates, signal, this, [this] { refresh(AllGroups); });
    // The first state, taken while a view's binding may be reading it: no change signals.
    const QSignalBlocker quiet(this);
    refresh(AllGroups);
}

void UpdatePresenter::refresh(unsigned groups)
{
    const UpdateModel& u = updates();
    const auto update = [](auto& kept, auto next) {
        if (kept == next)
            return false;
        kept = std::move(next);
        return true;
    };
    // A copy only told of new versions shows the line that says how to get one, and no button.
    const bool notifyOnly = u.notifyOnly();
    if (groups & StatusGroup
        && update(m_status, notifyOnly ? notifyStatusLine(u.update()) : updateStatusLine(u.updatePhase())))
        emit statusChanged();
    if (groups & ActionsGroup
        && update(m_actions, ActionValues{u.updateChecking(), notifyOnly ? PhaseButton{} : phaseButton(u.updatePhase(), u.update()),
                                 checkButtonEnabled(u.updateChecking(), u.updatePhase()), u.updaterOn()}))
        emit actionsChanged();
    if (groups & OfferGroup
        && update(m_offer, std::optional(OfferValues{latestVersionValue(u.updateChecking(), u.update()), u.update()})))
        emit offerChanged();
    if (groups & SettingsGroup && update(m_settingsLine, settingsVersionStatus(u.updateChecking(), u.update(), notifyOnly)))
        emit settingsLineChanged();
}

QString UpdatePresenter::notes() const
{
    if (!m_offer || !m_offer->update || !m_offer->update->hasUpdate || !m_offer->update->notes)
        return {};
    return q(*m_offer->update->notes);
}

void UpdatePresenter::runPhaseAction()
{
    UpdateModel& m = model().updates();
    switch (button().action) {
    case PhaseAction::none:
        break;
    case PhaseAction::cancel:
        m.cancelUpdateDownload();
        break;
    case PhaseAction::install:
        keep(installOf(&m));
        break;
    case PhaseAction::openPackage:
        m.openDownloadedPackage();
        break;
    case PhaseAction::download:
        keep(downloadOf(&m));
        break;
    }
}

void UpdatePresenter::check()
{
    if (!checkEnabled())
        return;
    keep(checkOf(&model().updates()));
}

} // namespace zelvo::app
