// Health check, hardware refresh and permissions in the view-model.
#include "model/AppModel.h"

#include "CpuSampler.h"
#include "HardwareMonitor.h"
#include "LogStore.h"

#include <QPointer>
#include <QTimer>

namespace zelvo::app {

namespace {

constexpr int cpuSettleMs = 1000;
constexpr int bubbleHideMs = 9000;
constexpr int urgentBubbleHideMs = 20000;
constexpr int hardwareRefreshMs = 5000;

std::optional<CleanLogEntry> newestEntry(std::vector<CleanLogEntry> entries)
{
    if (entries.empty())
        return std::nullopt;
    return std::move(entries.front());
}

} // namespace

Task<PermissionsStatus> AppModel::refreshPermissions()
{
    QPointer<AppModel> self(this);
    PermissionsStatus status = co_await background([] { return SystemMetrics::permissions(); });
    if (self)
        setPermissions(status);
    co_return status;
}

Task<> AppModel::runStartupCheck(bool showBubble)
{
    QPointer<AppModel> self(this);
    setAssistantChecking(true);
    // The first sample gives the processor counters a starting point, so the one inside the
    // snapshot measures the following second.
    co_await background([] { CpuSampler::shared().sample(); });
    co_await delay{cpuSettleMs};
    const HardwareStatus hardware = co_await background([] { return HardwareMonitor::collect(); });
    if (!self)
        co_return;
    setHardware(hardware);
    const PermissionsStatus permissions = co_await refreshPermissions();
    if (!self)
        co_return;
    LogStore* log = &logStore();
    auto entry = co_await background([log] { return newestEntry(log->list()); });
    if (!self)
        co_return;
    setReport(HealthCheck::run(hardware, permissions, entry, std::chrono::system_clock::now()));
    setAssistantChecking(false);
    if (showBubble) {
        setAssistantBubble(true);
        // Closes the bubble on its schedule, whatever happened to it in between.
        const bool urgent = m_report->severity == HealthSeverity::urgent;
        QTimer::singleShot(urgent ? urgentBubbleHideMs : bubbleHideMs, this, [this] { setAssistantBubble(false); });
    }
    shell().evaluateAlerts();
}

Task<> AppModel::runFullCheck()
{
    QPointer<AppModel> self(this);
    scanUninstall(); // runs beside the junk scan, not awaited
    co_await m_cleaning.scanClean(false);
    if (!self)
        co_return;
    const HardwareStatus hardware = co_await background([] { return HardwareMonitor::collect(); });
    if (self)
        setHardware(hardware);
}

void AppModel::startHardwareMonitoring()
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

void AppModel::stopHardwareMonitoring()
{
    if (!m_hardwareTimer)
        return;
    m_hardwareTimer->stop();
    m_hardwareTimer->deleteLater();
    m_hardwareTimer = nullptr;
}

Task<> AppModel::refreshHardware()
{
    QPointer<AppModel> self(this);
    m_hardwareRefreshing = true;
    const HardwareStatus hardware = co_await background([] { return HardwareMonitor::collect(); });
    if (!self)
        co_return;
    m_hardwareRefreshing = false;
    setHardware(hardware);
}

void AppModel::refreshAfterLanguageChange()
{
    if (const auto manifest = UpdateChecker::loadCache()) {
        const auto checkedAt = m_update ? m_update->checkedAt : std::chrono::system_clock::now();
        applyManifest(*manifest, std::chrono::duration<double, std::milli>(checkedAt.time_since_epoch()).count());
    }

    // Same snapshot, permissions and time as before: only the texts change.
    const auto rebuild = [this](const PermissionsStatus& permissions) {
        if (!m_report || !m_hardware)
            return;
        setReport(HealthCheck::run(*m_hardware, permissions, newestEntry(logStore().list()), m_report->checkedAt));
    };
    if (m_permissions) {
        rebuild(*m_permissions);
        refreshPermissions();
        return;
    }
    // No probe yet: take one off the main thread and rebuild with it.
    [](AppModel* model, auto rebuild) -> Task<> {
        QPointer<AppModel> self(model);
        const PermissionsStatus permissions = co_await model->refreshPermissions();
        if (self)
            rebuild(permissions);
    }(this, rebuild);
}

} // namespace zelvo::app
