#pragma once

#include "model/CleanModel.h"
#include "model/FilesModel.h"
#include "model/HealthModel.h"
#include "model/ModelValues.h"
#include "model/SettingsWriter.h"
#include "model/UninstallModel.h"
#include "model/UpdateModel.h"
#include "model/ToastListModel.h"
#include "support/Task.h"

#include "base/CancelToken.h"
#include "files/FileScanner.h"
#include "files/FileTrash.h"
#include "monitor/HealthCheck.h"
#include "monitor/SystemMetrics.h"
#include "records/CleanRecords.h"
#include "records/HardwareRecords.h"
#include "records/LaunchItemRecords.h"
#include "records/UninstallRecords.h"
#include "store/Settings.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {
class CleanEngine;
class LogStore;
class UninstallEngine;
} // namespace zelvo

namespace zelvo::app {

class ShellHooks;

// What the view-model reaches outside itself. Every pointer left empty means the process-wide
// instance; tests hand in engines and stores of their own demo home and a fake shell.
struct AppModelServices {
    CleanEngine* cleanEngine = nullptr;
    UninstallEngine* uninstallEngine = nullptr;
    SettingsStore* settingsStore = nullptr;
    LogStore* logStore = nullptr;
    ShellHooks* shell = nullptr;
};

// The one view-model every page, the popup and the self-check read and drive. Lives on the main
// thread for the whole process; blocking engine work leaves the main thread only through
// `background`, and results are published back on the main thread.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(zelvo::app::Ui::Route route READ route NOTIFY routeChanged)
    // The current page's translated title; a language switch rebuilds the views that show it.
    Q_PROPERTY(QString windowTitle READ windowTitleText NOTIFY routeChanged)
    Q_PROPERTY(bool settingsOpen READ settingsOpen WRITE setSettingsOpen NOTIFY settingsOpenChanged)
    Q_PROPERTY(bool logsOpen READ logsOpen WRITE setLogsOpen NOTIFY logsOpenChanged)
    Q_PROPERTY(bool disclaimerOpen READ disclaimerOpen WRITE setDisclaimerOpen NOTIFY disclaimerOpenChanged)
    Q_PROPERTY(zelvo::app::ToastListModel* toasts READ toastModel CONSTANT)
    Q_PROPERTY(zelvo::app::SettingsValue settings READ settingsValue NOTIFY settingsChanged)

    // One model per feature; the facade owns them for the life of the process.
    Q_PROPERTY(zelvo::app::CleanModel* cleaning READ cleaningModel CONSTANT)
    Q_PROPERTY(zelvo::app::FilesModel* files READ filesModel CONSTANT)
    Q_PROPERTY(zelvo::app::UninstallModel* uninstaller READ uninstallerModel CONSTANT)
    Q_PROPERTY(zelvo::app::UpdateModel* updates READ updatesModel CONSTANT)
    Q_PROPERTY(zelvo::app::HealthModel* health READ healthModel CONSTANT)




public:
    // The process-wide instance, created on first use (at start-up) and never released.
    static AppModel& shared();

    explicit AppModel(AppModelServices services = {}, QObject* parent = nullptr);
    ~AppModel() override;

    // ---- the feature models ----
    CleanModel& cleaning() { return m_cleaning; }
    const CleanModel& cleaning() const { return m_cleaning; }
    CleanModel* cleaningModel() { return &m_cleaning; }
    FilesModel& files() { return m_files; }
    const FilesModel& files() const { return m_files; }
    FilesModel* filesModel() { return &m_files; }
    UninstallModel& uninstaller() { return m_uninstaller; }
    const UninstallModel& uninstaller() const { return m_uninstaller; }
    UninstallModel* uninstallerModel() { return &m_uninstaller; }
    UpdateModel& updates() { return m_updates; }
    const UpdateModel& updates() const { return m_updates; }
    UpdateModel* updatesModel() { return &m_updates; }
    HealthModel& health() { return m_health; }
    const HealthModel& health() const { return m_health; }
    HealthModel* healthModel() { return &m_health; }

    // ---- state (one getter per published field; C++ callers read the core records) ----
    Route route() const { return m_route; }
    QString windowTitleText() const { return QString::fromStdString(windowTitle(m_route)); }
    bool settingsOpen() const { return m_settingsOpen; }
    bool logsOpen() const { return m_logsOpen; }
    bool disclaimerOpen() const { return m_disclaimerOpen; }
    ToastListModel* toastModel() { return &m_toasts; }
    const std::vector<Toast>& toasts() const { return m_toasts.toasts(); }
    const AppSettings& settings() const { return m_settings; }
    SettingsValue settingsValue() const { return SettingsValue(m_settings); }




    // ---- shared actions ----
    void bootstrap();
    // How long a toast of this kind stays on screen.
    static int toastLifetimeMs(ToastKind kind);
    Q_INVOKABLE void toast(const QString& text, zelvo::app::Ui::ToastKind kind);
    void toast(const std::string& text, ToastKind kind) { toast(QString::fromStdString(text), kind); }
    Q_INVOKABLE void navigate(zelvo::app::Ui::Route route);
    // A route change with the page transition (the sidebar, the dashboard's cards); the page
    // container takes the flag when it changes the page. The same route again does nothing.
    void navigateAnimated(Route route);
    bool routeAnimated() const { return m_routeAnimated; }
    void clearRouteAnimated();
    Q_INVOKABLE bool allowOperation();
    Q_INVOKABLE void setAutoLaunch(bool on);
    Q_INVOKABLE void setTheme(zelvo::app::Ui::ThemeChoice mode);
    void setTheme(ThemeMode mode);
    Q_INVOKABLE void acceptDisclaimer();
    // Stores a settings change and republishes what the store returned; the file is written
    // shortly after on the worker pool, one write for a burst of changes.
    AppSettings updateSettings(const std::function<void(AppSettings&)>& change);
    // Republishes the stored settings after an engine wrote them (a clean stamps its time).
    void reloadSettings();
    // Writes settings changes not yet on disk now (at quit).
    void flushSettings();
    // Rebuilds the translated state after a language switch (update result, health report).
    void refreshAfterLanguageChange();
    // Opens a web address with the desktop's default handler; false when it did not open.
    bool openExternal(const QString& url);
    // Ends the application through the normal quit path: the main window may close and the tray
    // keep-alive setting does not keep the process.
    Q_INVOKABLE void quitApplication();

    void setSettingsOpen(bool open);
    void setLogsOpen(bool open);
    void setDisclaimerOpen(bool open);



    // Termination: cancels the file scan, the update check and download, and stops the hardware
    // refresh. Scans, cleans and uninstalls are cancelled through the task registry.
    void cancelAllWork();

    const AppModelServices& services() const { return m_services; }
    // The engines, stores and shell in use: the ones handed in, else the process-wide ones.
    CleanEngine& cleanEngine() const;
    UninstallEngine& uninstallEngine() const;
    SettingsStore& settingsStore() const;
    LogStore& logStore() const;
    ShellHooks& shell() const;
    // The running application installs its shell before the bootstrap.
    void setShellHooks(ShellHooks* shell) { m_services.shell = shell; }

signals:
    void routeChanged();
    void routeAnimatedChanged();
    void settingsOpenChanged();
    void logsOpenChanged();
    void disclaimerOpenChanged();
    void settingsChanged();

private:
    void setRoute(Route route);
    void setSettings(const AppSettings& settings);

    AppModelServices m_services;

    Route m_route = Route::dashboard;
    bool m_routeAnimated = false;
    bool m_settingsOpen = false;
    bool m_logsOpen = false;
    bool m_disclaimerOpen = false;
    ToastListModel m_toasts;
    qint64 m_toastSeq = 0;
    AppSettings m_settings;
    SettingsWriter m_settingsWriter;




    // Last, so they are built after and gone before the state above that they read.
    CleanModel m_cleaning{*this, this};
    FilesModel m_files{*this, this};
    UninstallModel m_uninstaller{*this, this};
    UpdateModel m_updates{*this, this};
    HealthModel m_health{*this, this};
};

// What the view-model asks of the application shell. The running application answers with its
// windows, status item and process; tests answer with a recording fake.
class ShellHooks {
public:
    virtual ~ShellHooks() = default;
    // Brings the main window forward without changing its page.
    virtual void showMainWindow() = 0;
    virtual bool mainWindowVisible() const = 0;
    // The status item's red dot request of the update flow (an urgent announcement is visible).
    virtual void setAnnouncementBadge(bool on) = 0;
    // The status item's red dot request of the watchdog.
    virtual void setAlertBadge(bool on) = 0;
    // Lets the watchdog evaluate disk and thermal state now (after every health check).
    virtual void evaluateAlerts() = 0;
    // Ends the application through the normal quit path.
    virtual void quit() = 0;
    // Opens a web address or a file with the desktop's default handler; false when it failed.
    virtual bool openUrl(const QString& url) = 0;
    // The launch-at-login service: whether the autostart entry is registered, and (un)registering it.
    virtual bool loginItemEnabled() const = 0;
    // An error message when it failed.
    virtual std::optional<QString> setLoginItemEnabled(bool on) = 0;
    // How this copy was installed, and so what its updater may do (the package databases are not
    // read here: the view-model asks them off the main thread). By default the process's own kind;
    // in capture mode a copy that replaces itself but has nothing to replace, so the self-check
    // shows the whole update flow and never downloads.
    virtual InstallKind installKind() const;
    // After an installed update: starts the new copy at `program` (the application folder or the
    // AppImage file) once this process has exited, then quits. By default the installer's relaunch
    // helper, then quit().
    virtual void relaunchAndQuit(const QString& program);
};

} // namespace zelvo::app
