#include "model/AppModel.h"

#include "kit/ThemeManager.h"

#include "CleanEngine.h"
#include "I18n.h"
#include "LogStore.h"
#include "UninstallEngine.h"
#include "platform/RunningApps.h"

#include <QPointer>
#include <QTimer>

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
    std::optional<QString> setLoginItemEnabled(bool) override { return std::nullopt; }
    QString appBundlePath() const override { return {}; }
    void relaunchAndQuit(const QString&) override {}
};

constexpr int toastLifeMs = 3600;
constexpr int errorToastLifeMs = 6000;

} // namespace

QString ShellHooks::appBundlePath() const
{
    const auto bundle = platform::RunningApps::current()->selfBundlePath();
    return bundle ? QString::fromStdString(*bundle) : QString();
}

void ShellHooks::relaunchAndQuit(const QString& bundlePath)
{
    UpdateInstaller::relaunchAfterExit(bundlePath.toStdString());
    quit();
}

AppModel& AppModel::shared()
{
    static AppModel* instance = new AppModel;
    return *instance;
}

AppModel::AppModel(AppModelServices services, QObject* parent)
    : QObject(parent), m_services(services), m_toasts(this), m_settings(settingsStore().current())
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

    const bool enabled = shell().loginItemEnabled();
    if (enabled != m_settings.autoLaunch)
        updateSettings([enabled](AppSettings& s) { s.autoLaunch = enabled; });

    if (m_settings.disclaimerVersion < Disclaimer::version)
        setDisclaimerOpen(true);

    refreshPermissions();
}

int AppModel::toastLifetimeMs(ToastKind kind)
{
    return kind == ToastKind::error ? errorToastLifeMs : toastLifeMs;
}

void AppModel::toast(const QString& text, Ui::ToastKind kind)
{
    const int64_t id = ++m_toastSeq;
    m_toasts.append(Toast{id, text.toStdString(), kind});
    // The timer belongs to the view-model, so it dies with it.
    QTimer::singleShot(toastLifetimeMs(kind), this, [this, id] { m_toasts.remove(id); });
}

void AppModel::navigate(Ui::Route route)
{
    setRoute(route);
}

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
    updateSettings([](AppSettings& s) {
        s.disclaimerAccepted = true;
        s.disclaimerVersion = Disclaimer::version;
    });
    setDisclaimerOpen(false);
    if (m_route == Route::dashboard && !m_cleanScan)
        runFullCheck();
}

AppSettings AppModel::updateSettings(const std::function<void(AppSettings&)>& change)
{
    setSettings(settingsStore().update(change));
    return m_settings;
}

void AppModel::setRoute(Route route)
{
    if (route == m_route)
        return;
    m_route = route;
    emit routeChanged();
}

void AppModel::setSettings(const AppSettings& settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit settingsChanged();
}

void AppModel::setSettingsOpen(bool open)
{
    if (open == m_settingsOpen)
        return;
    m_settingsOpen = open;
    emit settingsOpenChanged();
}

void AppModel::setLogsOpen(bool open)
{
    if (open == m_logsOpen)
        return;
    m_logsOpen = open;
    emit logsOpenChanged();
}

void AppModel::setDisclaimerOpen(bool open)
{
    if (open == m_disclaimerOpen)
        return;
    m_disclaimerOpen = open;
    emit disclaimerOpenChanged();
}

void AppModel::setAssistantBubble(bool shown)
{
    if (shown == m_assistantBubble)
        return;
    m_assistantBubble = shown;
    emit assistantBubbleChanged();
}

void AppModel::setLargeMinSize(qint64 bytes)
{
    if (bytes == m_largeMinSize)
        return;
    m_largeMinSize = bytes;
    emit largeMinSizeChanged();
}

void AppModel::setFileTabDuplicates(bool duplicates)
{
    if (duplicates == m_fileTabDuplicates)
        return;
    m_fileTabDuplicates = duplicates;
    emit fileTabDuplicatesChanged();
}

void AppModel::setAlertActive(bool active)
{
    if (active == m_alertActive)
        return;
    m_alertActive = active;
    emit alertActiveChanged();
}

void AppModel::setUpdatePhase(UpdatePhaseValue phase)
{
    if (phase == m_updatePhase)
        return;
    m_updatePhase = std::move(phase);
    emit updatePhaseChanged();
}

void AppModel::setUpdateChecking(bool checking)
{
    if (checking == m_updateChecking)
        return;
    m_updateChecking = checking;
    emit updateCheckingChanged();
}

void AppModel::setUpdate(std::optional<UpdateChecker::Result> update)
{
    m_update = std::move(update);
    emit updateChanged();
}

void AppModel::setHardware(const HardwareStatus& hardware)
{
    m_hardware = hardware;
    emit hardwareChanged();
}

void AppModel::setPermissions(const PermissionsStatus& permissions)
{
    m_permissions = permissions;
    emit permissionsChanged();
}

void AppModel::setReport(std::optional<HealthReport> report)
{
    m_report = std::move(report);
    emit reportChanged();
}

void AppModel::setAssistantChecking(bool checking)
{
    if (checking == m_assistantChecking)
        return;
    m_assistantChecking = checking;
    emit assistantCheckingChanged();
}

void AppModel::setWizardOpen(bool open)
{
    if (open == m_wizardOpen)
        return;
    m_wizardOpen = open;
    emit wizardOpenChanged();
}

void AppModel::setWizardStage(WizardStage stage)
{
    if (stage == m_wizardStage)
        return;
    m_wizardStage = stage;
    emit wizardStageChanged();
}

void AppModel::setWizardDeep(bool deep)
{
    if (deep == m_wizardDeep)
        return;
    m_wizardDeep = deep;
    emit wizardDeepChanged();
}

void AppModel::setScanProgress(std::optional<ScanProgress> progress)
{
    m_scanProgress = std::move(progress);
    emit scanProgressChanged();
}

void AppModel::setCleanProgress(std::optional<CleanProgress> progress)
{
    m_cleanProgress = std::move(progress);
    emit cleanProgressChanged();
}

void AppModel::setWizardScan(std::optional<CleanScanResult> scan)
{
    m_wizardScan = std::move(scan);
    emit wizardScanChanged();
}

void AppModel::setWizardResult(std::optional<CleanExecuteResult> result)
{
    m_wizardResult = std::move(result);
    emit wizardResultChanged();
}

void AppModel::setWizardTargets(std::optional<std::vector<std::string>> targets)
{
    m_wizardTargets = std::move(targets);
    emit wizardTargetsChanged();
}

void AppModel::setWizardError(std::string error)
{
    if (error == m_wizardError)
        return;
    m_wizardError = std::move(error);
    emit wizardErrorChanged();
}

void AppModel::setCleanScan(std::optional<CleanScanResult> scan)
{
    m_cleanScan = std::move(scan);
    emit cleanScanChanged();
}

void AppModel::setCleanResult(std::optional<CleanExecuteResult> result)
{
    m_cleanResult = std::move(result);
    emit cleanResultChanged();
}

void AppModel::setLastScanAt(std::optional<std::chrono::system_clock::time_point> at)
{
    m_lastScanAt = at;
    emit lastScanAtChanged();
}

void AppModel::setFileScanning(bool scanning)
{
    if (scanning == m_fileScanning)
        return;
    m_fileScanning = scanning;
    emit fileScanningChanged();
}

void AppModel::setFileScanProgress(std::optional<FileScanProgress> progress)
{
    if (progress == m_fileScanProgress)
        return;
    m_fileScanProgress = std::move(progress);
    emit fileScanProgressChanged();
}

void AppModel::setUninstallScanning(bool scanning)
{
    if (scanning == m_uninstallScanning)
        return;
    m_uninstallScanning = scanning;
    emit uninstallScanningChanged();
}

void AppModel::setUninstallProgress(std::optional<UninstallProgress> progress)
{
    m_uninstallProgress = std::move(progress);
    emit uninstallProgressChanged();
}

void AppModel::cancelAllWork()
{
    if (m_fileScanToken)
        m_fileScanToken->cancel();
    if (m_updateCheckToken)
        m_updateCheckToken->cancel();
    if (m_updateDownload)
        m_updateDownload->cancel();
    stopHardwareMonitoring();
}

} // namespace zelvo::app
