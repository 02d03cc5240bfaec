/*
 * Holds the state that the pages share and publishes changes to it through setters that hand the
 * new value and its signal to storeIfChanged. Engines, stores and the shell are looked up at each
 * use, so one that was handed in wins over the process-wide one. A settings change goes through
 * updateSettings into the store, then into the published copy, and reaches the disk later through
 * the settings writer. bootstrap compares the stored settings with the system's state at start-up,
 * and cancelAllWork stops the feature models at the end.
 */
#include "model/AppModel.h"

#include "model/ModelStore.h"

#include "kit/ThemeManager.h"

#include "apps/UninstallEngine.h"
#include "junk/CleanEngine.h"
#include "store/AppPaths.h"
#include "store/LogStore.h"
#include "store/Settings.h"
#include "text/I18n.h"
#include "update/UpdateInstaller.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace zelvo::app {

namespace {

// Answers for the shell while none is installed (tests that do not care, early start-up).
class NoShell final : public ShellHooks {
public:
    void showMainWindow() override {}
    bool mainWindowVisible() const override { return false; }
    void setAnnouncementBadge(bool) override {}
    void setAlertBadge(bool) override {}
    void evaluateAlerts() override {}
    void quit() override {}
    bool openUrl(const QString&) override { return false; }
    bool loginItemEnabled() const override { return false; }
    // No error here reads as success, so setAutoLaunch shows no toast; loginItemEnabled then
    // answers false, and false is what gets stored.
    std::optional<QString> setLoginItemEnabled(bool) override { return std::nullopt; }
    InstallKind installKind() const override { return {InstallKind::Updates::replace, {}}; }
    void relaunchAndQuit(const QString&) override {}
};

constexpr int toastLifeMs = 3600;
constexpr int errorToastLifeMs = 6000;

} // namespace

InstallKind ShellHooks::installKind() const
{
    if (AppPaths::isCaptureMode())
        return {InstallKind::Updates::replace, {}};
    return InstallKind::current(false);
}

void ShellHooks::relaunchAndQuit(const QString& program)
{
    // Has to come before quit(), since nothing placed after that call can count on still running.
    UpdateInstaller::relaunchAfterExit(program.toStdString());
    quit();
}

AppModel& AppModel::shared()
{
    // Allocated and never deleted, so the destructor does not run for this instance and its work
    // ends only through an explicit cancelAllWork.
    static AppModel* instance = new AppModel;
    return *instance;
}

// m_services is declared ahead of m_settings and m_settingsWriter, so it is already set when
// settingsStore() reads it here. Moving it below them in the class would make that lookup read an
// uninitialised pointer.
AppModel::AppModel(AppModelServices services, QObject* parent)
    : QObject(parent), m_services(services), m_toasts(this), m_settings(settingsStore().current()),
      m_settingsWriter(settingsStore())
{
}

AppModel::~AppModel()
{
    // Late replies of the update check and download find nothing to publish into.
    cancelAllWork();
}

CleanEngine& AppModel::cleanEngine() const
{
    return m_services.cleanEngine ? *m_services.cleanEngine : CleanEngine::shared();
}

UninstallEngine& AppModel::uninstallEngine() const
{
    return m_services.uninstallEngine ? *m_services.uninstallEngine : UninstallEngine::shared();
}

SettingsStore& AppModel::settingsStore() const
{
    return m_services.settingsStore ? *m_services.settingsStore : SettingsStore::shared();
}

LogStore& AppModel::logStore() const
{
    return m_services.logStore ? *m_services.logStore : LogStore::shared();
}

ShellHooks& AppModel::shell() const
{
    static NoShell none;
    return m_services.shell ? *m_services.shell : none;
}

void AppModel::bootstrap()
{
    ThemeManager::shared().setMode(m_settings.theme);
    ThemeManager::shared().apply();

    // The system's registration wins over the stored flag: with autoLaunch stored as true and the
    // entry removed elsewhere, enabled is false and the setting becomes false.
    const bool enabled = shell().loginItemEnabled();
    if (enabled != m_settings.autoLaunch)
        updateSettings([enabled](AppSettings& s) { s.autoLaunch = enabled; });

    // Accepting an older text does not count: a stored version 1 against a current 2 opens the
    // disclaimer again.
    if (m_settings.disclaimerVersion < Disclaimer::version)
        setDisclaimerOpen(true);

    // A store that was there but could not be used (not a regular file, too large, unreadable)
    // was replaced by defaults: the user hears of it once.
    if (settingsStore().problem())
        toast(L("设置文件无法读取（{0}），已改用默认设置", settingsStore().location().string()), ToastKind::error);
    if (logStore().problem())
        toast(L("清理日志无法读取（{0}），原文件会另存一份，日志从空白开始", logStore().location().string()), ToastKind::error);

    m_health.refreshPermissions();
}

int AppModel::toastLifetimeMs(ToastKind kind)
{
    return kind == ToastKind::error ? errorToastLifeMs : toastLifeMs;
}

void AppModel::toast(const QString& text, Ui::ToastKind kind)
{
    // Ids rise by one per toast, so a timer removes just its own toast even when two carry the
    // same text.
    const int64_t id = ++m_toastSeq;
    m_toasts.append(Toast{id, text.toStdString(), kind});
    // The timer belongs to the view-model, so it dies with it.
    QTimer::singleShot(toastLifetimeMs(kind), this, [this, id] { m_toasts.remove(id); });
}

void AppModel::navigate(Ui::Route route)
{
    setRoute(route);
}

void AppModel::navigateAnimated(Route route)
{
    // Leaving before the flag is set matters: setRoute has no change to announce for the same
    // route, and a flag left on would animate a later plain navigate.
    if (route == m_route)
        return;
    // Set ahead of the route, so whoever reacts to routeChanged already finds the flag in place.
    storeIfChanged(*this, m_routeAnimated, true, &AppModel::routeAnimatedChanged);
    setRoute(route);
}

void AppModel::clearRouteAnimated()
{
    storeIfChanged(*this, m_routeAnimated, false, &AppModel::routeAnimatedChanged);
}

// Callers must stop when this returns false; the refusal has then already brought the window
// forward and opened the disclaimer.
bool AppModel::allowOperation()
{
    if (m_settings.disclaimerVersion < Disclaimer::version) {
        shell().showMainWindow();
        setDisclaimerOpen(true);
        return false;
    }
    return true;
}

void AppModel::setAutoLaunch(bool on)
{
    if (const auto error = shell().setLoginItemEnabled(on))
        toast(L("设置开机自启失败：{0}", error->toStdString()), ToastKind::error);
    // Reads the state back instead of trusting the request: if switching on fails and no entry is
    // registered, false is stored.
    const bool enabled = shell().loginItemEnabled();
    updateSettings([enabled](AppSettings& s) { s.autoLaunch = enabled; });
}

void AppModel::setTheme(Ui::ThemeChoice mode)
{
    setTheme(toThemeMode(mode));
}

void AppModel::setTheme(ThemeMode mode)
{
    updateSettings([mode](AppSettings& s) { s.theme = mode; });
    ThemeManager::shared().setMode(mode);
    ThemeManager::shared().apply();
}

void AppModel::acceptDisclaimer()
{
    // Stored before the check below starts, because allowOperation refuses as long as the stored
    // version is behind.
    updateSettings([](AppSettings& s) {
        s.disclaimerAccepted = true;
        s.disclaimerVersion = Disclaimer::version;
    });
    setDisclaimerOpen(false);
    // On another page, or once a clean scan is there, accepting just closes the disclaimer.
    if (m_route == Route::dashboard && !m_cleaning.hasCleanScan())
        m_health.runFullCheck();
}

void AppModel::reloadSettings()
{
    setSettings(settingsStore().current());
}

AppSettings AppModel::updateSettings(const std::function<void(AppSettings&)>& change)
{
    // Published before the write is scheduled, so readers see the change while the file may still
    // hold the old value.
    setSettings(settingsStore().stage(change));
    m_settingsWriter.schedule();
    return m_settings;
}

void AppModel::flushSettings() { m_settingsWriter.flush(); }

void AppModel::refreshAfterLanguageChange()
{
    m_updates.refreshAfterLanguageChange();
    m_health.retranslateReport();
}

void AppModel::setRoute(Route route)
{
    // The assistant's bubble belongs to the page it was opened over; it would cover the next one.
    if (route != m_route)
        m_health.setAssistantBubble(false);
    storeIfChanged(*this, m_route, route, &AppModel::routeChanged);
}

void AppModel::setSettings(const AppSettings& settings)
{
    storeIfChanged(*this, m_settings, settings, &AppModel::settingsChanged);
}

void AppModel::setSettingsOpen(bool open)
{
    storeIfChanged(*this, m_settingsOpen, open, &AppModel::settingsOpenChanged);
}

void AppModel::setLogsOpen(bool open)
{
    storeIfChanged(*this, m_logsOpen, open, &AppModel::logsOpenChanged);
}

void AppModel::setDisclaimerOpen(bool open)
{
    storeIfChanged(*this, m_disclaimerOpen, open, &AppModel::disclaimerOpenChanged);
}

// Can run at termination and again from the destructor, so each step has to accept that nothing is
// left to stop.
void AppModel::cancelAllWork()
{
    m_files.cancelFileScan();
    m_uninstaller.cancelScans();
    m_updates.cancelAllWork();
    m_health.stopHardwareMonitoring();
}

} // namespace zelvo::app
