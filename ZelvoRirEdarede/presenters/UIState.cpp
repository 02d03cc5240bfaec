/*
 * Holds the window's pending confirmation, uninstall progress and open menus, and decides what an
 * Escape press closes. Requests reach setConfirm from QML or through the WindowRequests hooks that
 * shared() installs, and end in confirmPending or cancelConfirm. handleEscape gathers the state of
 * this object and the AppModel into EscapeLayers, lets escapeStep pick one action, then carries it
 * out. Routes, logs and settings stay in the AppModel, which this class forwards to.
 */
#include "presenters/UIState.h"

#include "kit/WindowRequests.h"
#include "model/AppModel.h"

#include <algorithm>

namespace zelvo::app {

EscapeAction escapeStep(const EscapeLayers& layers)
{
    if (layers.menuOpen)
        return EscapeAction::none;
    if (layers.uninstallRunning || layers.disclaimerOpen)
        return EscapeAction::none;
    // A busy confirmation ends the search here rather than falling through, or the press would
    // close the logs or settings beneath it.
    if (layers.confirmPending)
        return layers.confirmBusy ? EscapeAction::none : EscapeAction::cancelConfirm;
    if (layers.logsOpen)
        return EscapeAction::closeLogs;
    if (layers.settingsOpen)
        return EscapeAction::closeSettings;
    if (layers.bubbleShown)
        return EscapeAction::closeBubble;
    return EscapeAction::none;
}

UIState& UIState::shared()
{
    static UIState* instance = [] {
        auto* ui = new UIState(AppModel::shared());
        // The pages' presenters ask for confirmations and show uninstall progress through these.
        WindowRequests& requests = WindowRequests::shared();
        // The hooks capture a raw pointer, which stays valid because this instance is never
        // deleted. An object made through the constructor does not install them.
        requests.confirm = [ui](ConfirmSpec spec) {
            ui->ask(ConfirmRequest{QUuid::createUuid(), std::move(spec.title), std::move(spec.message),
                                   std::move(spec.confirmText), spec.danger, std::move(spec.onConfirm)});
        };
        requests.dismissConfirm = [ui] { ui->cancelConfirm(); };
        requests.uninstallExec = [ui](const std::optional<UninstallProgress>& progress) { ui->setUninstallExec(progress); };
        return ui;
    }();
    return *instance;
}

UIState::UIState(AppModel& model, QObject* parent) : QObject(parent), m_model(model)
{
    connect(&m_model, &AppModel::routeAnimatedChanged, this, &UIState::routeAnimatedChanged);
}

void UIState::setConfirm(std::optional<ConfirmRequest> request)
{
    // Clearing an empty slot is silent, but a new request emits even when it replaces another, as
    // its id and texts may differ.
    if (!request && !m_confirm)
        return;
    m_confirm = std::move(request);
    emit confirmChanged();
}

void UIState::ask(const QString& title, const QString& message, const QString& confirmText, bool danger,
                  const QJSValue& action)
{
    ConfirmRequest request;
    request.title = title;
    request.message = message;
    request.confirmText = confirmText;
    request.danger = danger;
    request.onConfirm = [action]() mutable {
        // A value that is not a function still shows the dialog; confirming it then just closes
        // it.
        if (action.isCallable())
            action.call();
    };
    setConfirm(std::move(request));
}

void UIState::confirmPending(const QString& id)
{
    if (!m_confirm || m_confirmBusy)
        return;
    // The id must be in the form confirmId() gives, without braces, to match.
    if (!id.isEmpty() && id != confirmId())
        return;
    // The action is moved out first because reset() destroys the request that holds it. It runs
    // last, so an action that asks a new question fills an empty slot and its request is not wiped
    // by the reset.
    std::function<void()> action = std::move(m_confirm->onConfirm);
    m_confirm.reset();
    emit confirmChanged();
    if (action)
        action();
}

void UIState::cancelConfirm()
{
    setConfirm(std::nullopt);
}

void UIState::dismissConfirm()
{
    if (!m_confirmBusy)
        cancelConfirm();
}

void UIState::setConfirmBusy(bool busy)
{
    if (busy == m_confirmBusy)
        return;
    m_confirmBusy = busy;
    emit confirmBusyChanged();
}

void UIState::setUninstallExec(std::optional<UninstallProgress> progress)
{
    if (progress == m_uninstallExec)
        return;
    m_uninstallExec = std::move(progress);
    emit uninstallExecChanged();
}

void UIState::navigateAnimated(int route)
{
    // QML passes a plain int, so the range is checked before the cast to Route.
    if (route < static_cast<int>(Route::dashboard) || route > static_cast<int>(Route::about))
        return;
    m_model.navigateAnimated(static_cast<Route>(route));
}

bool UIState::routeAnimated() const
{
    return m_model.routeAnimated();
}

void UIState::setBuildAhead(bool on)
{
    if (on == m_buildAhead)
        return;
    m_buildAhead = on;
    emit buildAheadChanged();
}

void UIState::clearRouteAnimated()
{
    m_model.clearRouteAnimated();
}

void UIState::setBackdropSource(QQuickItem* item)
{
    // The member is a QPointer, so it reads as null once the item is destroyed, without a signal
    // from here.
    if (m_backdropSource == item)
        return;
    m_backdropSource = item;
    emit backdropSourceChanged();
}

int UIState::handleEscape()
{
    AppModel& m = m_model;
    // The values follow the field order of EscapeLayers. They are all bools, so a swapped pair
    // would still compile and close the wrong layer. The bubble counts as shown only while the
    // wizard is closed.
    const EscapeAction action = escapeStep(EscapeLayers{uninstallRunning(), hasConfirm(), m_confirmBusy, m.logsOpen(),
                                                        m.settingsOpen(), m.disclaimerOpen(), menuOpen(),
                                                        m.health().assistantBubble() && !m.cleaning().wizardOpen()});
    switch (action) {
    case EscapeAction::none:
        break;
    case EscapeAction::cancelConfirm:
        cancelConfirm();
        break;
    case EscapeAction::closeLogs:
        m.setLogsOpen(false);
        break;
    case EscapeAction::closeSettings:
        m.setSettingsOpen(false);
        break;
    case EscapeAction::closeBubble:
        m.health().hideAssistantBubble();
        break;
    }
    // QML gets the position in EscapeAction, from 0 for none to 4 for closeBubble, so reordering
    // the enum changes what callers see.
    return static_cast<int>(action);
}

void UIState::setMenuOpen(QObject* menu, bool open)
{
    // Removing the menu before adding it keeps one entry however often it reports open. Entries of
    // destroyed menus are dropped in the same pass.
    m_openMenus.removeIf([menu](const QPointer<QObject>& m) { return m.isNull() || m.data() == menu; });
    if (open && menu)
        m_openMenus.append(menu);
}

bool UIState::menuOpen() const
{
    // A menu destroyed without reporting stays in the list as a null entry until the next
    // setMenuOpen, so nulls must not count as open.
    return std::any_of(m_openMenus.begin(), m_openMenus.end(), [](const QPointer<QObject>& m) { return !m.isNull(); });
}

} // namespace zelvo::app
