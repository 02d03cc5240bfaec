#pragma once

#include "model/GadgetListModel.h"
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
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)

public:
    explicit LanguageMenuPresenter(QObject* parent = nullptr);

    // Worked out once per change of the settings or the language, and kept.
    QVariantList items() const { return m_items; }
    QString label() const { return m_label; }
    // Stores the choice ("system" as such), republishes the settings, then applies it with refresh.
    // False for an unknown value.
    Q_INVOKABLE bool select(const QString& value);

    // The preferred languages the "system" item resolves (tests set their own).
    void setPreferredLanguages(std::function<std::vector<std::string>()> source);

signals:
    void itemsChanged();
    void labelChanged();

protected:
    void connectModel(AppModel& model) override;

private:
    // Works out the items and the label and signals each that changed.
    void refresh();

    std::function<std::vector<std::string>()> m_preferred;
    QVariantList m_items;
    QString m_label;
};

// One segment of the appearance picker; `mode` is a `Ui.ThemeChoice`.
class ThemeSegmentRow {
    Q_GADGET
    Q_PROPERTY(int mode MEMBER mode)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(bool selected MEMBER selected)

public:
    int mode = 0;
    QString label;
    QString symbol;
    bool selected = false;
    bool operator==(const ThemeSegmentRow&) const = default;
};

// The settings modal: appearance, tray and login, automatic update checks, full disk access and
// quitting. Every change is stored at once. The switches and the access row each have their own
// signal, emitted when a change of their inputs changed what they show, and the theme segments are
// a list model whose changed rows alone are updated; each is worked out once per change and kept.
class SettingsPresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelvo::app::GadgetListBase* themeSegments READ themeSegmentList CONSTANT)
    Q_PROPERTY(bool trayKeepAlive READ trayKeepAlive NOTIFY switchesChanged)
    Q_PROPERTY(bool autoLaunch READ autoLaunch NOTIFY switchesChanged)
    Q_PROPERTY(bool autoCheckUpdates READ autoCheckUpdates NOTIFY switchesChanged)
    Q_PROPERTY(bool accessGranted READ accessGranted NOTIFY accessChanged)
    Q_PROPERTY(QString accessTag READ accessTag NOTIFY accessChanged)
    Q_PROPERTY(QString accessDetail READ accessDetail NOTIFY accessChanged)
    Q_PROPERTY(bool showGrantButton READ showGrantButton NOTIFY accessChanged)
    Q_PROPERTY(bool grantEnabled READ grantEnabled NOTIFY accessChanged)
    Q_PROPERTY(QString grantDisabledReason READ grantDisabledReason NOTIFY accessChanged)
    Q_PROPERTY(bool rechecking READ rechecking NOTIFY recheckingChanged)
    Q_PROPERTY(bool accessCardVisible READ accessCardVisible NOTIFY accessChanged)
    Q_PROPERTY(bool accessRowVisible READ accessRowVisible NOTIFY accessChanged)
    // {name, path} per place the scans visit that only an administrator may clean.
    Q_PROPERTY(QVariantList lockedPlaces READ lockedPlaces NOTIFY accessChanged)
    Q_PROPERTY(QString lockedNote READ lockedNote NOTIFY accessChanged)

public:
    explicit SettingsPresenter(QObject* parent = nullptr);

    const GadgetListModel<ThemeSegmentRow>& themeSegments() const { return m_themeSegments; }
    GadgetListBase* themeSegmentList() { return &m_themeSegments; }
    bool trayKeepAlive() const { return m_switches.trayKeepAlive; }
    bool autoLaunch() const { return m_switches.autoLaunch; }
    bool autoCheckUpdates() const { return m_switches.autoCheckUpdates; }
    bool accessGranted() const { return m_row.granted; }
    QString accessTag() const { return q(m_row.tag); }
    QString accessDetail() const { return q(m_row.detail); }
    bool showGrantButton() const { return m_row.showGrantButton; }
    bool grantEnabled() const { return m_row.grantEnabled; }
    QString grantDisabledReason() const { return q(m_row.grantDisabledReason); }
    bool rechecking() const { return m_rechecking; }
    bool accessCardVisible() const { return m_row.visible; }
    bool accessRowVisible() const { return m_row.showAccessRow; }
    QVariantList lockedPlaces() const;
    QString lockedNote() const { return q(m_row.lockedNote); }

    const PermissionRow& row() const { return m_row; }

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
    void setAccessPlatform(bool systemProtects, std::optional<std::string> settingsLink);

signals:
    void switchesChanged();
    void accessChanged();
    void recheckingChanged();

protected:
    void connectModel(AppModel& model) override;

private:
    enum Group : unsigned { ThemeGroup = 1, SwitchesGroup = 2, AccessGroup = 4, AllGroups = 7 };
    // Works out the groups given once and signals those whose values changed.
    void refresh(unsigned groups);

    struct SwitchValues {
        bool trayKeepAlive = false;
        bool autoLaunch = false;
        bool autoCheckUpdates = false;
        bool operator==(const SwitchValues&) const = default;
    };
    GadgetListModel<ThemeSegmentRow> m_themeSegments;
    SwitchValues m_switches;
    PermissionRow m_row;
    bool m_rechecking = false;
    bool m_platformSet = false;
    bool m_systemProtects = false;
    std::optional<std::string> m_settingsLink;
};

} // namespace zelvo::app
