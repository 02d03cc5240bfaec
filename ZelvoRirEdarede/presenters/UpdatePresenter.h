#pragma once

#include "model/UpdateModel.h"
#include "presenters/PresenterBase.h"
#include "presenters/UpdateRules.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo::app {

// The update flow as the update actions, the About page's version card and the settings' update
// section show it. Colours are palette names ("text72": the text colour at 72 %, "text50" at 50 %).
class UpdatePresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(zelvo::app::Pages::StatusLook statusLook READ statusLook NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(bool hasPhaseButton READ hasPhaseButton NOTIFY changed)
    Q_PROPERTY(QString phaseLabel READ phaseLabel NOTIFY changed)
    Q_PROPERTY(QString phaseSymbol READ phaseSymbol NOTIFY changed)
    Q_PROPERTY(bool phaseGhost READ phaseGhost NOTIFY changed)
    Q_PROPERTY(bool checkEnabled READ checkEnabled NOTIFY changed)
    // About's version card.
    Q_PROPERTY(bool updateOffered READ updateOffered NOTIFY changed)
    Q_PROPERTY(QString latestText READ latestText NOTIFY changed)
    Q_PROPERTY(QString latestColor READ latestColor NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(QString lastCheck READ lastCheck NOTIFY changed)
    // The settings' version line.
    Q_PROPERTY(QString settingsStatus READ settingsStatus NOTIFY changed)
    Q_PROPERTY(QString settingsStatusColor READ settingsStatusColor NOTIFY changed)

public:
    explicit UpdatePresenter(QObject* parent = nullptr);

    QString version() const { return q(appVersion()); }
    bool checking() const { return updates().updateChecking(); }
    StatusLook statusLook() const { return status().look; }
    QString statusText() const { return q(status().text); }
    QString statusColor() const { return q(status().color); }
    double fraction() const { return status().fraction; }
    bool hasPhaseButton() const { return button().action != PhaseAction::none; }
    QString phaseLabel() const { return q(button().label); }
    QString phaseSymbol() const { return q(button().symbol); }
    bool phaseGhost() const { return button().kind == "ghost"; }
    bool checkEnabled() const { return checkButtonEnabled(updates().updateChecking(), updates().updatePhase()); }
    bool updateOffered() const { return updates().update() && updates().update()->hasUpdate; }
    QString latestText() const { return q(latestVersionValue(updates().updateChecking(), updates().update()).text); }
    QString latestColor() const { return q(latestVersionValue(updates().updateChecking(), updates().update()).color); }
    QString notes() const;
    QString lastCheck() const { return q(lastCheckText(updates().update(), std::chrono::system_clock::now())); }
    QString settingsStatus() const { return q(settingsVersionStatus(updates().updateChecking(), updates().update()).text); }
    QString settingsStatusColor() const
    {
        return q(settingsVersionStatus(updates().updateChecking(), updates().update()).color);
    }

    const UpdateModel& updates() const { return model().updates(); }
    UpdateStatusLine status() const { return updateStatusLine(updates().updatePhase()); }
    PhaseButton button() const { return phaseButton(updates().updatePhase(), updates().update()); }

    // The phase button: cancel, install, open the package or download, by phase.
    Q_INVOKABLE void runPhaseAction();
    // "检查更新".
    Q_INVOKABLE void check();

signals:
    void changed();

protected:
    void connectModel(AppModel& model) override;
};

} // namespace zelvo::app
