#include "presenters/UpdatePresenter.h"

#include "model/LanguageManager.h"

namespace zelvo::app {

namespace {

Task<> downloadOf(UpdateModel* model) { co_await model->downloadUpdate(); }

Task<> installOf(UpdateModel* model) { co_await model->installUpdate(); }

Task<> checkOf(UpdateModel* model) { co_await model->checkForUpdates(true); }

} // namespace

UpdatePresenter::UpdatePresenter(QObject* parent) : PresenterBase(parent)
{
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &UpdatePresenter::changed);
}

void UpdatePresenter::connectModel(AppModel& m)
{
    UpdateModel& updates = m.updates();
    for (auto signal : {&UpdateModel::updateChanged, &UpdateModel::updateCheckingChanged,
                        &UpdateModel::updatePhaseChanged})
        connect(&updates, signal, this, &UpdatePresenter::changed);
}

QString UpdatePresenter::notes() const
{
    const auto& u = updates().update();
    if (!u || !u->hasUpdate || !u->notes)
        return {};
    return q(*u->notes);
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
