/*
 * Finds which owners of in-use junk are running and, once confirmed, asks them to quit and scans
 * again. Each refresh reads the host's scan and hands the look to a worker; show stores the answer
 * and signals only a real change. The quit flow ends in another refresh, so the note reflects what
 * still runs.
 */
#include "presenters/InUseAppsHintPresenter.h"

#include "kit/WindowRequests.h"
#include "presenters/CleanItemRules.h"
#include "presenters/RichTemplate.h"
#include "presenters/SystemCleanRules.h"
#include "support/Task.h"

#include "text/I18n.h"

#include <algorithm>
#include <utility>

namespace zelvo::app {

InUseAppsHintPresenter::InUseAppsHintPresenter(ScanSource scan, Rescan rescan, QObject* parent)
    : PresenterBase(parent), m_scan(std::move(scan)), m_rescan(std::move(rescan))
{
}

void InUseAppsHintPresenter::connectModel(AppModel&)
{
    refresh();
}

void InUseAppsHintPresenter::refresh()
{
    // Raised before the early return too, so a look still under way cannot bring owners back after
    // an empty scan has cleared them.
    const int generation = ++m_generation;
    const auto& scan = m_scan(model());
    if (!scan || scan->inUseOwners.empty()) {
        show({});
        return;
    }
    // Which owners run is a walk through /proc and their desktop entries: on the worker pool. A
    // look superseded by a newer scan is dropped.
    runInBackground(this, [inUse = scan->inUseOwners] { return CleanModel::runningCacheOwners(inUse); },
                    [this, generation](std::vector<RunningCacheOwner> owners) {
                        if (generation == m_generation)
                            show(std::move(owners));
                    });
}

void InUseAppsHintPresenter::show(std::vector<RunningCacheOwner> owners)
{
    // The sizes are compared first because std::equal here has no end for m_owners and would read
    // past a shorter list. Order counts: the same owners in another order are a change.
    const bool same = owners.size() == m_owners.size() &&
                      std::equal(owners.begin(), owners.end(), m_owners.begin(), [](const auto& a, const auto& b) {
                          return a.bundleId == b.bundleId && a.name == b.name && a.bytes == b.bytes;
                      });
    m_owners = std::move(owners);
    if (!same)
        emit changed();
}

std::string InUseAppsHintPresenter::names() const
{
    std::vector<std::string> names;
    for (const RunningCacheOwner& owner : m_owners)
        names.push_back(owner.name);
    return joinNames(names);
}

QVariantList InUseAppsHintPresenter::message() const
{
    int64_t held = 0;
    for (const RunningCacheOwner& owner : m_owners)
        held += owner.bytes;
    return toVariantList(inUseHintMessage(held, names()));
}

void InUseAppsHintPresenter::confirmQuitAndRescan()
{
    // Ignored while a quit and rescan is under way, so two of these flows do not overlap.
    if (m_owners.empty() || m_working)
        return;
    ConfirmSpec spec;
    spec.title = qs(L("退出应用并重新扫描"));
    spec.message = richText(styled(quitConfirmMessage(names())));
    spec.confirmText = qs(L("退出并重新扫描"));
    spec.danger = false;
    // Every owner is asked to quit, also those the message does not name.
    spec.onConfirm = [self = QPointer<InUseAppsHintPresenter>(this), owners = m_owners] {
        // The owners were copied when the question was asked, so a refresh while it is open does
        // not change who is quit. The presenter may be gone by now, hence the guarded pointer.
        WindowRequests::shared().dismiss();
        if (self)
            self->keep(self->quitAndRescan(owners));
    };
    WindowRequests::shared().ask(std::move(spec));
}

Task<> InUseAppsHintPresenter::quitAndRescan(std::vector<RunningCacheOwner> owners)
{
    QPointer<InUseAppsHintPresenter> self(this);
    AppModel* model = &this->model();
    setWorking(true);
    const std::vector<std::string> stillRunning = co_await model->cleaning().quitOwners(std::move(owners));
    // The presenter can be destroyed during either wait, so self is checked after each one before
    // a member is touched.
    if (!self)
        co_return;
    if (!stillRunning.empty())
        model->toast(notQuitToast(stillRunning), ToastKind::info);
    co_await m_rescan();
    if (!self)
        co_return;
    setWorking(false);
    // Owners that did not quit are looked up again here and keep the note visible if the new scan
    // still lists them.
    refresh();
}

void InUseAppsHintPresenter::setWorking(bool working)
{
    if (working == m_working)
        return;
    m_working = working;
    emit workingChanged();
}

} // namespace zelvo::app
