// Health check, hardware refresh and permissions.
#include "model/HealthModel.h"

#include "model/AppModel.h"
#include "model/ModelStore.h"

#include "monitor/CpuSampler.h"
#include "monitor/HardwareMonitor.h"
#include "store/LogStore.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace zelvo::app {

namespace {

constexpr int cpuSettleMs = 1000;
constexpr int bubbleHideMs = 9000;
constexpr int urgentBubbleHideMs = 20000;
constexpr int hardwareRefreshMs = 5000;

// Takes the first element, so it relies on the log listing its newest entry first; an empty log
// gives nullopt.
std::optional<CleanLogEntry> newestEntry(std::vector<CleanLogEntry> entries)
{
    if (entries.empty())
        return std::nullopt;
    return std::move(entries.front());
}

} // namespace

HealthModel::HealthModel(AppModel& app, QObject* parent) : QObject(parent), m_app(app) {}

void HealthModel::setAssistantBubble(bool shown)
{
    storeIfChanged(*this, m_assistantBubble, shown, &HealthModel::assistantBubbleChanged);
}

void HealthModel::setAlertActive(bool active)
{
    storeIfChanged(*this, m_alertActive, active, &HealthModel::alertActiveChanged);
}

void HealthModel::setAssistantChecking(bool checking)
{
    storeIfChanged(*this, m_assistantChecking, checking, &HealthModel::assistantCheckingChanged);
}

void HealthModel::publishHardware(HardwareStatus hardware)
{
    store(*this, m_hardware, std::move(hardware), &HealthModel::hardwareChanged);
}

void HealthModel::publishPermissions(PermissionsStatus permissions)
{
    store(*this, m_permissions, std::move(permissions), &HealthModel::permissionsChanged);
}

void HealthModel::publishReport(std::optional<HealthReport> report)
{
    store(*this, m_report, std::move(report), &HealthModel::reportChanged);
}

// The model may be destroyed while the probe runs, so publishing is skipped then, but the status
// is still returned. A caller that awaits this must check its own guard before touching members.
Task<PermissionsStatus> HealthModel::refreshPermissions()
{
    QPointer<HealthModel> self(this);
    PermissionsStatus status = co_await background([] { return SystemMetrics::permissions(); });
    if (self)
        publishPermissions(status);
    co_return status;
}

// Hardware and permissions are published as they arrive, and the report is built last from both
// plus the newest log entry. The model can vanish at an await, so self is tested before members
// are used again; the first two awaits need no test because the steps right after them touch no
// member.
Task<> HealthModel::runStartupCheck(bool showBubble)
{
    QPointer<HealthModel> self(this);
    setAssistantChecking(true);
    // The first sample gives the processor counters a starting point, so the one inside the
    // snapshot measures the following second.
    co_await background([] { CpuSampler::shared().sample(); });
    co_await delay{cpuSettleMs};
    const HardwareStatus hardware = co_await background([] { return HardwareMonitor::collect(); });
    if (!self)
        co_return;
    publishHardware(hardware);
    const PermissionsStatus permissions = co_await refreshPermissions();
    if (!self)
        co_return;
    // The worker captures the store instead of this, so it does not touch the model; the store
    // itself has to stay alive until the list is read.
    LogStore* log = &m_app.logStore();
    auto entry = co_await background([log] { return newestEntry(log->list()); });
    if (!self)
        co_return;
    // Must come before the bubble step, which dereferences m_report to choose how long the bubble
    // stays.
    publishReport(HealthCheck::run(hardware, permissions, entry, std::chrono::system_clock::now()));
    setAssistantChecking(false);
    if (showBubble) {
        setAssistantBubble(true);
        // Closes the bubble on its schedule, whatever happened to it in between.
        const bool urgent = m_report->severity == HealthSeverity::urgent;
        // With this as the context object, the timer does nothing once the model is destroyed. A
        // non-urgent bubble hidden after 3 s and shown again after 5 s still closes at 9 s.
        QTimer::singleShot(urgent ? urgentBubbleHideMs : bubbleHideMs, this, [this] { setAssistantBubble(false); });
    }
    m_app.shell().evaluateAlerts();
}

// The snapshot waits for the junk scan, while the uninstall scan may still be running when it is
// taken. This flow publishes hardware but builds no report itself.
Task<> HealthModel::runFullCheck(bool asked)
{
    QPointer<HealthModel> self(this);
    m_app.uninstaller().scanUninstall(); // runs beside the junk scan, not awaited
    co_await m_app.cleaning().scanClean(false, asked);
    if (!self)
        co_return;
    const HardwareStatus hardware = co_await background([] { return HardwareMonitor::collect(); });
    if (self)
        publishHardware(hardware);
}

// A second call while the timer exists does nothing. The first refresh starts at once, so views
// need not wait 5 s for the first tick.
void HealthModel::startHardwareMonitoring()
{
    if (m_hardwareTimer)
        return;
    refreshHardware();
    m_hardwareTimer = new QTimer(this);
    m_hardwareTimer->setInterval(hardwareRefreshMs);
    connect(m_hardwareTimer, &QTimer::timeout, this, [this] {
        // A tick while the previous snapshot is still being taken is skipped, so slow samplers
        // never pile up threads.
        if (!m_hardwareRefreshing)
            refreshHardware();
    });
    m_hardwareTimer->start();
}

// A snapshot already in flight still finishes and publishes. Nulling the pointer makes
// hardwareRefreshRunning() false and lets a later start create a new timer.
void HealthModel::stopHardwareMonitoring()
{
    if (!m_hardwareTimer)
        return;
    m_hardwareTimer->stop();
    m_hardwareTimer->deleteLater();
    m_hardwareTimer = nullptr;
}

Task<> HealthModel::refreshHardware()
{
    QPointer<HealthModel> self(this);
    m_hardwareRefreshing = true;
    const HardwareStatus hardware = co_await background([] { return HardwareMonitor::collect(); });
    if (!self)
        co_return;
    // Cleared before publishing, so listeners of hardwareChanged already see the refresh as
    // finished.
    m_hardwareRefreshing = false;
    publishHardware(hardware);
}

void HealthModel::retranslateReport()
{
    // Reuses the stored hardware and the old checkedAt, so the report keeps its time, but reads
    // the log again. Without a report or hardware there is nothing to rebuild.
    const auto rebuild = [this](const PermissionsStatus& permissions) {
        if (!m_report || !m_hardware)
            return;
        publishReport(HealthCheck::run(*m_hardware, permissions, newestEntry(m_app.logStore().list()), m_report->checkedAt));
    };
    if (m_permissions) {
        rebuild(*m_permissions);
        refreshPermissions();
        return;
    }
    // No probe yet: take one off the main thread and rebuild with it.
    [](HealthModel* model, auto rebuild) -> Task<> {
        // The model and rebuild arrive as parameters because a coroutine copies those into its
        // frame; captures would die with the temporary lambda before it resumes.
        QPointer<HealthModel> self(model);
        const PermissionsStatus permissions = co_await model->refreshPermissions();
        if (self)
            rebuild(permissions);
    }(this, rebuild);
}

} // namespace zelvo::app
