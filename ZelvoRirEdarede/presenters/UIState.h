#pragma once

#include "records/UninstallRecords.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zelvo::app {

class AppModel;

// One pending confirmation. `message` is styled text (built with `templateText`).
struct ConfirmRequest {
    QUuid id = QUuid::createUuid();
    QString title;
    QString message;
    QString confirmText;
    bool danger = false;
    std::function<void()> onConfirm;
};

// What one Escape press may close, top layer first.
struct EscapeLayers {
    bool uninstallRunning = false;
    bool confirmPending = false;
    bool confirmBusy = false;
    bool logsOpen = false;
    bool settingsOpen = false;
    bool disclaimerOpen = false;
    // A menu is open: it closes itself on that press, and nothing beneath it does.
    bool menuOpen = false;
    // The assistant's bubble is on screen.
    bool bubbleShown = false;
};

enum class EscapeAction { none, cancelConfirm, closeLogs, closeSettings, closeBubble };

// The one closing step of an Escape press. An open menu takes the press; a running uninstall or
// the disclaimer (which lies over everything) blocks every step; a busy confirmation stays open;
// the assistant's bubble closes last; the wizard never closes.
EscapeAction escapeStep(const EscapeLayers& layers);

// The window-level state the views share: the pending confirmation, the running uninstall shown
// over the window, and the hooks the self-check drives pages with. Main thread only.
class UIState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasConfirm READ hasConfirm NOTIFY confirmChanged)
    Q_PROPERTY(QString confirmId READ confirmId NOTIFY confirmChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY confirmChanged)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY confirmChanged)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY confirmChanged)
    Q_PROPERTY(bool confirmDanger READ confirmDanger NOTIFY confirmChanged)
    Q_PROPERTY(bool confirmBusy READ confirmBusy WRITE setConfirmBusy NOTIFY confirmBusyChanged)
    Q_PROPERTY(bool uninstallRunning READ uninstallRunning NOTIFY uninstallExecChanged)
    // The next route change was asked for with an animation (the sidebar, the dashboard's cards).
    Q_PROPERTY(bool routeAnimated READ routeAnimated NOTIFY routeAnimatedChanged)
    // What a modal's backdrop blurs: the window's content beneath the overlays (the root view sets it).
    Q_PROPERTY(QQuickItem* backdropSource READ backdropSource WRITE setBackdropSource NOTIFY backdropSourceChanged)
    // Overlays that open later may be built ahead, hidden: set once the window shows its first frame,
    // so that building never holds the first frame up.
    Q_PROPERTY(bool buildAhead READ buildAhead NOTIFY buildAheadChanged)

public:
    static UIState& shared();
    // Tests make their own; the application uses `shared()`, over `AppModel::shared()`.
    explicit UIState(AppModel& model, QObject* parent = nullptr);

    // ---- confirmation ----
    const std::optional<ConfirmRequest>& confirm() const { return m_confirm; }
    // Shows a request, replacing a pending one (whose action then never runs); none clears.
    void setConfirm(std::optional<ConfirmRequest> request);
    void ask(ConfirmRequest request) { setConfirm(std::move(request)); }
    // QML producers: `action` is called with no arguments when the user confirms.
    Q_INVOKABLE void ask(const QString& title, const QString& message, const QString& confirmText, bool danger,
                         const QJSValue& action);
    // The dialog's confirm button: takes the pending request out first, so a second click or
    // Enter finds nothing to run, then runs its action. `id` must name the request shown;
    // empty means the pending one.
    Q_INVOKABLE void confirmPending(const QString& id = {});
    // The dialog's cancel button: clears the request without running it.
    Q_INVOKABLE void cancelConfirm();
    // The dialog's backdrop: as cancel, except while the action is busy.
    Q_INVOKABLE void dismissConfirm();

    bool hasConfirm() const { return m_confirm.has_value(); }
    QString confirmId() const { return m_confirm ? m_confirm->id.toString(QUuid::WithoutBraces) : QString(); }
    QString confirmTitle() const { return m_confirm ? m_confirm->title : QString(); }
    QString confirmMessage() const { return m_confirm ? m_confirm->message : QString(); }
    QString confirmText() const { return m_confirm ? m_confirm->confirmText : QString(); }
    bool confirmDanger() const { return m_confirm && m_confirm->danger; }
    bool confirmBusy() const { return m_confirmBusy; }
    void setConfirmBusy(bool busy);

    // ---- running uninstall ----
    const std::optional<UninstallProgress>& uninstallExec() const { return m_uninstallExec; }
    bool uninstallRunning() const { return m_uninstallExec.has_value(); }
    void setUninstallExec(std::optional<UninstallProgress> progress);

    // ---- navigation and keys ----
    bool routeAnimated() const;
    // Navigates with the page transition (the sidebar and the dashboard's cards).
    Q_INVOKABLE void navigateAnimated(int route);
    // The page container took the flag.
    Q_INVOKABLE void clearRouteAnimated();
    QQuickItem* backdropSource() const { return m_backdropSource; }
    void setBackdropSource(QQuickItem* item);
    bool buildAhead() const { return m_buildAhead; }
    void setBuildAhead(bool on);
    // One Escape press: closes one layer; returns what it did.
    Q_INVOKABLE int handleEscape();
    // A menu reports that it opens or closes (and closing when it goes away).
    Q_INVOKABLE void setMenuOpen(QObject* menu, bool open);
    bool menuOpen() const;

signals:
    void confirmChanged();
    void confirmBusyChanged();
    void uninstallExecChanged();
    void routeAnimatedChanged();
    void backdropSourceChanged();
    void buildAheadChanged();

private:
    AppModel& m_model;
    std::optional<ConfirmRequest> m_confirm;
    bool m_confirmBusy = false;
    std::optional<UninstallProgress> m_uninstallExec;
    QPointer<QQuickItem> m_backdropSource;
    bool m_buildAhead = false;
    QList<QPointer<QObject>> m_openMenus;
};

} // namespace zelvo::app
