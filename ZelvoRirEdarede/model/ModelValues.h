#pragma once

// Small records and enumerations of the view-model, with the value types QML reads them through.

#include "apps/AppQuitter.h"
#include "store/Settings.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::app {

// Enumerations the views compare against: `Ui.Route.clean`, `Ui.WizardStage.summary`, ...
namespace Ui {
Q_NAMESPACE
QML_NAMED_ELEMENT(Ui)

// The five pages of the main window, in sidebar order.
enum class Route { dashboard, clean, files, uninstall, about };
Q_ENUM_NS(Route)

enum class WizardStage { idle, scanning, summary, cleaning, done };
Q_ENUM_NS(WizardStage)

enum class ToastKind { info, success, error };
Q_ENUM_NS(ToastKind)

// The appearance choice as the views pass it.
enum class ThemeChoice { dark, light, system };
Q_ENUM_NS(ThemeChoice)

enum class UpdatePhaseKind { idle, downloading, verifying, ready, installing, manual, failed };
Q_ENUM_NS(UpdatePhaseKind)
} // namespace Ui

using Route = Ui::Route;
using WizardStage = Ui::WizardStage;
using ToastKind = Ui::ToastKind;
using ThemeChoice = Ui::ThemeChoice;
using UpdatePhaseKind = Ui::UpdatePhaseKind;

// "dashboard", "clean", ...
std::string_view toString(Route route);
std::optional<Route> routeFromString(std::string_view text);
const std::vector<Route>& allRoutes();
// Milliseconds since 1970, as the settings and the update manifest store times.
double nowMs();

// The translated window title of a page ("钧禾 Zov iz · 系统清理").
std::string windowTitle(Route route);

ThemeMode toThemeMode(ThemeChoice choice);
ThemeChoice toThemeChoice(ThemeMode mode);

struct Toast {
    int64_t id = 0;
    std::string text;
    ToastKind kind = ToastKind::info;
    bool operator==(const Toast&) const = default;
};

// Live progress of a file scan: files examined so far and the folder being walked.
struct FileScanProgress {
    int64_t count = 0;
    std::string dir;
    bool operator==(const FileScanProgress&) const = default;
};

// A running application whose caches the junk scan found in use.
struct RunningCacheOwner {
    std::string bundleId;
    std::string name;
    int64_t bytes = 0;
    std::vector<zelvo::platform::RunningApp> apps;
};

// The update flow's phase: `fraction` while downloading, `version` when ready or manual, a
// translated `message` when failed.
class UpdatePhaseValue {
    Q_GADGET
    QML_VALUE_TYPE(updatePhase)
    Q_PROPERTY(zelvo::app::Ui::UpdatePhaseKind kind MEMBER kind)
    Q_PROPERTY(double fraction MEMBER fraction)
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(QString message MEMBER message)

public:
    UpdatePhaseKind kind = UpdatePhaseKind::idle;
    double fraction = 0;
    QString version;
    QString message;

    static UpdatePhaseValue idle() { return {}; }
    static UpdatePhaseValue downloading(double fraction) { return {UpdatePhaseKind::downloading, fraction, {}, {}}; }
    static UpdatePhaseValue verifying() { return {UpdatePhaseKind::verifying, 0, {}, {}}; }
    static UpdatePhaseValue ready(QString version) { return {UpdatePhaseKind::ready, 0, std::move(version), {}}; }
    static UpdatePhaseValue installing() { return {UpdatePhaseKind::installing, 0, {}, {}}; }
    static UpdatePhaseValue manual(QString version) { return {UpdatePhaseKind::manual, 0, std::move(version), {}}; }
    static UpdatePhaseValue failed(QString message) { return {UpdatePhaseKind::failed, 0, {}, std::move(message)}; }

    bool operator==(const UpdatePhaseValue&) const = default;
};

// The stored settings as the views read them.
class SettingsValue {
    Q_GADGET
    QML_VALUE_TYPE(settingsValue)
    Q_PROPERTY(bool trayKeepAlive READ trayKeepAlive)
    Q_PROPERTY(bool autoLaunch READ autoLaunch)
    Q_PROPERTY(bool disclaimerAccepted READ disclaimerAccepted)
    Q_PROPERTY(int disclaimerVersion READ disclaimerVersion)
    Q_PROPERTY(zelvo::app::Ui::ThemeChoice theme READ theme)
    Q_PROPERTY(QString language READ language)
    Q_PROPERTY(bool autoCheckUpdates READ autoCheckUpdates)
    Q_PROPERTY(bool hasLastDeepScan READ hasLastDeepScan)
    Q_PROPERTY(double lastDeepScanAt READ lastDeepScanAt)
    Q_PROPERTY(QStringList dismissedAnnouncements READ dismissedAnnouncements)

public:
    SettingsValue() = default;
    explicit SettingsValue(AppSettings s) : m_s(std::move(s)) {}
    const AppSettings& value() const { return m_s; }

    bool trayKeepAlive() const { return m_s.trayKeepAlive; }
    bool autoLaunch() const { return m_s.autoLaunch; }
    bool disclaimerAccepted() const { return m_s.disclaimerAccepted; }
    int disclaimerVersion() const { return m_s.disclaimerVersion; }
    ThemeChoice theme() const { return toThemeChoice(m_s.theme); }
    QString language() const;
    bool autoCheckUpdates() const { return m_s.autoCheckUpdates; }
    bool hasLastDeepScan() const { return m_s.lastDeepScanAt.has_value(); }
    double lastDeepScanAt() const { return m_s.lastDeepScanAt.value_or(0); }
    QStringList dismissedAnnouncements() const;

    bool operator==(const SettingsValue&) const = default;

private:
    AppSettings m_s;
};

class FileScanProgressValue {
    Q_GADGET
    QML_VALUE_TYPE(fileScanProgress)
    Q_PROPERTY(bool active READ active)
    Q_PROPERTY(qint64 count READ count)
    Q_PROPERTY(QString dir READ dir)

public:
    FileScanProgressValue() = default;
    explicit FileScanProgressValue(std::optional<FileScanProgress> p) : m_p(std::move(p)) {}
    bool active() const { return m_p.has_value(); }
    qint64 count() const { return m_p ? m_p->count : 0; }
    QString dir() const { return m_p ? QString::fromStdString(m_p->dir) : QString(); }

private:
    std::optional<FileScanProgress> m_p;
};

} // namespace zelvo::app
