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
    // Each group of properties has its own signal, emitted when a change of its inputs changed what
    // it shows; the values are worked out once per change and kept (a download's progress touches
    // only the status line).
    Q_PROPERTY(zelvo::app::Pages::StatusLook statusLook READ statusLook NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString statusColor READ statusColor NOTIFY statusChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY statusChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY actionsChanged)
    Q_PROPERTY(bool hasPhaseButton READ hasPhaseButton NOTIFY actionsChanged)
    Q_PROPERTY(QString phaseLabel READ phaseLabel NOTIFY actionsChanged)
    Q_PROPERTY(QString phaseSymbol READ phaseSymbol NOTIFY actionsChanged)
    Q_PROPERTY(bool phaseGhost READ phaseGhost NOTIFY actionsChanged)
    Q_PROPERTY(bool checkEnabled READ checkEnabled NOTIFY actionsChanged)
    // Whether this copy has an updater at all: without one there is no check, no automatic check
    // and no latest version to show.
    Q_PROPERTY(bool updaterOn READ updaterOn NOTIFY actionsChanged)
    // About's version card.
    Q_PROPERTY(bool updateOffered READ updateOffered NOTIFY offerChanged)
    Q_PROPERTY(QString latestText READ latestText NOTIFY offerChanged)
    Q_PROPERTY(QString latestColor READ latestColor NOTIFY offerChanged)
    Q_PROPERTY(QString notes READ notes NOTIFY offerChanged)
    Q_PROPERTY(QString lastCheck READ lastCheck NOTIFY offerChanged)
    // The settings' version line.
    Q_PROPERTY(QString settingsStatus READ settingsStatus NOTIFY settingsLineChanged)
    Q_PROPERTY(QString settingsStatusColor READ settingsStatusColor NOTIFY settingsLineChanged)

public:
    explicit UpdatePresenter(QObject* parent = nullptr);

    QString version() const { return q(appVersion()); }
    StatusLook statusLook() const { return m_status.look; }
    QString statusText() const { return q(m_status.text); }
    QString statusColor() const { return q(m_status.color); }
    double fraction() const { return m_status.fraction; }
    bool checking() const { return m_actions.checking; }
    bool hasPhaseButton() const { return m_actions.button.action != PhaseAction::none; }
    QString phaseLabel() const { return q(m_actions.button.label); }
    QString phaseSymbol() const { return q(m_actions.button.symbol); }
    bool phaseGhost() const { return m_actions.button.kind == "ghost"; }
    bool checkEnabled() const { return m_actions.checkEnabled; }
    bool updaterOn() const { return m_actions.updaterOn; }
    bool updateOffered() const { return m_offer && m_offer->update && m_offer->update->hasUpdate; }
    QString latestText() const { return m_offer ? q(m_offer->latest.text) : QString(); }
    QString latestColor() const { return m_offer ? q(m_offer->latest.color) : QString(); }
    QString notes() const;
    // Relative to the moment it is read ("刚刚", "5 分钟前").
    QString lastCheck() const { return m_offer ? q(lastCheckText(m_offer->update, std::chrono::system_clock::now())) : QString(); }
    QString settingsStatus() const { return q(m_settingsLine.text); }
    QString settingsStatusColor() const { return q(m_settingsLine.color); }

    const UpdateModel& updates() const { return model().updates(); }
    UpdateStatusLine status() const { return m_status; }
    PhaseButton button() const { return m_actions.button; }

    // The phase button: cancel, install, open the package or download, by phase.
    Q_INVOKABLE void runPhaseAction();
    // "检查更新".
    Q_INVOKABLE void check();

signals:
    void statusChanged();
    void actionsChanged();
    void offerChanged();
    void settingsLineChanged();

protected:
    void connectModel(AppModel& model) override;

private:
    enum Group : unsigned { StatusGroup = 1, ActionsGroup = 2, OfferGroup = 4, SettingsGroup = 8, AllGroups = 15 };
    // Works out the groups given once and signals those whose values changed.
    void refresh(unsigned groups);

    struct ActionValues {
        bool checking = false;
        PhaseButton button;
        bool checkEnabled = false;
        bool updaterOn = false;
        bool operator==(const ActionValues&) const = default;
    };
    struct OfferValues {
        ColoredText latest;
        std::optional<UpdateChecker::Result> update;
        bool operator==(const OfferValues&) const = default;
    };

    UpdateStatusLine m_status;
    ActionValues m_actions;
    // Empty until first worked out, and again after a language change so the time line is worded anew.
    std::optional<OfferValues> m_offer;
    ColoredText m_settingsLine;
};

} // namespace zelvo::app
