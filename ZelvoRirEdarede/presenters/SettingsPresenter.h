#pragma once

#include "presenters/PresenterBase.h"
#include "presenters/SettingsRules.h"

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zelvo::app {

// The interface-language menu of the settings' picker and the title bar's globe: its items, the
// picker's label, and the choice stored, republished and applied.
class LanguageMenuPresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    // {value, label, secondary, checked, separatorBefore} per item.
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)

public:
    explicit LanguageMenuPresenter(QObject* parent = nullptr);

    QVariantList items() const;
    QString label() const;
    // Stores the choice ("system" as such), republishes the settings, then applies it with refresh.
    // False for an unknown value.
    Q_INVOKABLE bool select(const QString& value);

    // The preferred languages the "system" item resolves (tests set their own).
    void setPreferredLanguages(std::function<std::vector<std::string>()> source) { m_preferred = std::move(source); }

signals:
    void changed();

protected:
    void connectModel(AppModel& model) override;

private:
    std::function<std::vector<std::string>()> m_preferred;
};

// The settings modal: appearance, tray and login, automatic update checks, full disk access and
// quitting. Every change is stored at once.
class SettingsPresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    // {mode, label, symbol, selected} per segment; `mode` is a `Ui.ThemeChoice`.
    Q_PROPERTY(QVariantList themeSegments READ themeSegmentList NOTIFY changed)
    Q_PROPERTY(bool trayKeepAlive READ trayKeepAlive NOTIFY changed)
    Q_PROPERTY(bool autoLaunch READ autoLaunch NOTIFY changed)
    Q_PROPERTY(bool autoCheckUpdates READ autoCheckUpdates NOTIFY changed)
    Q_PROPERTY(bool accessGranted READ accessGranted NOTIFY changed)
    Q_PROPERTY(QString accessTag READ accessTag NOTIFY changed)
    Q_PROPERTY(QString accessDetail READ accessDetail NOTIFY changed)
    Q_PROPERTY(bool showGrantButton READ showGrantButton NOTIFY changed)
    Q_PROPERTY(bool grantEnabled READ grantEnabled NOTIFY changed)
    Q_PROPERTY(QString grantDisabledReason READ grantDisabledReason NOTIFY changed)
    Q_PROPERTY(bool rechecking READ rechecking NOTIFY recheckingChanged)

public:
    explicit SettingsPresenter(QObject* parent = nullptr);

    QVariantList themeSegmentList() const;
    bool trayKeepAlive() const { return model().settings().trayKeepAlive; }
    bool autoLaunch() const { return model().settings().autoLaunch; }
    bool autoCheckUpdates() const { return model().settings().autoCheckUpdates; }
    bool accessGranted() const { return row().granted; }
    QString accessTag() const { return q(row().tag); }
    QString accessDetail() const { return q(row().detail); }
    bool showGrantButton() const { return row().showGrantButton; }
    bool grantEnabled() const { return row().grantEnabled; }
    QString grantDisabledReason() const { return q(row().grantDisabledReason); }
    bool rechecking() const { return m_rechecking; }

    PermissionRow row() const;

    // The modal appeared: the permission status is read again (its result only republished).
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void close();
    Q_INVOKABLE void selectTheme(int choice);
    Q_INVOKABLE void toggleTrayKeepAlive();
    Q_INVOKABLE void toggleAutoLaunch();
    Q_INVOKABLE void toggleAutoCheckUpdates();
    Q_INVOKABLE void recheckPermissions();
    Task<> recheckFlow();
    // "去授权": opens the system's page for granting access; the toast only when it opened.
    Q_INVOKABLE void openFullDiskAccessSettings();
    Q_INVOKABLE void quit();

    // Whether this system withholds data at all, and its settings page (tests set their own).
    void setAccessPlatform(bool systemProtects, std::optional<std::string> settingsLink)
    {
        m_platformSet = true;
        m_systemProtects = systemProtects;
        m_settingsLink = std::move(settingsLink);
    }

signals:
    void changed();
    void recheckingChanged();

protected:
    void connectModel(AppModel& model) override;

private:
    bool m_rechecking = false;
    bool m_platformSet = false;
    bool m_systemProtects = false;
    std::optional<std::string> m_settingsLink;
};

} // namespace zelvo::app
