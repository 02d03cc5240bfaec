/*
 * Turns disk and thermal readings into an alert flag, a badge and notifications. A tick takes a
 * new sample, while the overload without arguments reuses the model's hardware snapshot; both end
 * in the same evaluation. That evaluation updates the flag and badge each time, then asks the
 * alert policy, with the memory kept in user defaults, whether a notification is due. Delivery
 * passes through the capture-mode and permission checks before anything is posted.
 */
#include "shell/Watchdog.h"

#include "model/AppModel.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include "monitor/CpuSampler.h"
#include "monitor/DiskMetrics.h"
#include "monitor/HealthCheck.h"
#include "store/AppPaths.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <QUuid>

namespace zelvo::app {

Watchdog& Watchdog::shared()
{
    static Watchdog* instance = new Watchdog(Services{});
    return *instance;
}

Watchdog::Watchdog(Services services, QObject* parent) : QObject(parent), m_services(std::move(services)) {}

// Resolved at each call, not in the constructor, so the shared model is touched only when no
// substitute was given.
AppModel& Watchdog::model() const
{
    return m_services.model ? *m_services.model : AppModel::shared();
}

Notifications& Watchdog::notifications() const
{
    return m_services.notifications ? *m_services.notifications : Notifications::system();
}

UserDefaults& Watchdog::defaults() const
{
    return m_services.defaults ? *m_services.defaults : UserDefaults::standard();
}

Watchdog::Clock::time_point Watchdog::now() const
{
    return m_services.now ? m_services.now() : Clock::now();
}

bool Watchdog::captureMode() const
{
    return m_services.captureMode ? m_services.captureMode() : AppPaths::isCaptureMode();
}

Task<> Watchdog::tick()
{
    // One sample at a time: a disk that answers slowly must not pile up waiting threads.
    if (m_ticking)
        co_return;
    // Set before the co_await: control can return to the caller there, and another tick may arrive
    // while the disk is being read.
    m_ticking = true;
    const auto sampleDisk = m_services.sampleDisk ? m_services.sampleDisk : [] { return DiskMetrics::rootUsage(); };
    const DiskUsage disk = co_await background(sampleDisk);
    const ThermalState thermal = m_services.sampleThermal ? m_services.sampleThermal() : CpuSampler::thermalState();
    // Cleared before evaluating, so tickRunning() is already false while alerts are raised.
    m_ticking = false;
    evaluate(disk, thermal);
}

void Watchdog::evaluate()
{
    if (const auto& hardware = model().health().hardware())
        evaluate(hardware->disk, hardware->cpu.thermalState);
}

void Watchdog::evaluate(const DiskUsage& disk, ThermalState thermal)
{
    AppModel& appModel = model();
    // Either condition alone raises the flag, whatever the alert policy says; it drops at the
    // first evaluation where neither holds.
    appModel.health().setAlertActive(thermal == ThermalState::critical || HealthCheck::diskSeverity(disk) == HealthSeverity::urgent);
    if (ShellHooks* shell = appModel.services().shell)
        shell->setAlertBadge(appModel.health().alertActive());

    // One copy serves both checks: when both alerts fire, the second save still carries the disk
    // fields set by the first.
    AlertPolicy::Memory memory = loadMemory();
    const auto at = now();
    if (AlertPolicy::shouldAlertDisk(disk, memory, at)) {
        memory.diskAlertAt = at;
        memory.diskAlertFreeBytes = disk.freeBytes;
        // Saved before notifying, so the alert counts as given even if capture mode or a denied
        // permission keeps it from appearing.
        saveMemory(memory);
        notify(QString::fromStdString(L("磁盘空间严重不足")),
               QString::fromStdString(L("{0} 仅剩 {1} 可用（已用 {2}%）。打开钧禾 Zov iz清理一下吧。", disk.displayName(),
                                        Format::diskBytes(disk.freeBytes, 1), disk.usedPercent)));
    }
    if (AlertPolicy::shouldAlertThermal(thermal, memory, at)) {
        memory.thermalAlertAt = at;
        saveMemory(memory);
        notify(QString::fromStdString(L("机器温度过高")),
               QString::fromStdString(L("系统已进入严重热状态并可能降频，建议暂停高负载任务。")));
    }
}

AlertPolicy::Memory Watchdog::loadMemory() const
{
    const auto stored = defaults().data(QString::fromLatin1(defaultsKey));
    if (!stored)
        return {};
    // An entry that does not decode is treated like a missing one: evaluation starts from default
    // memory.
    return AlertPolicy::Memory::decode(stored->toStdString()).value_or(AlertPolicy::Memory{});
}

void Watchdog::saveMemory(const AlertPolicy::Memory& memory)
{
    defaults().setData(QString::fromLatin1(defaultsKey), QByteArray::fromStdString(memory.encode()));
}

void Watchdog::notify(const QString& title, const QString& body)
{
    // The self-check never notifies; flag, dot and memory still change.
    if (captureMode())
        return;
    notifications().authorization([this, title, body](Notifications::Authorization status) {
        switch (status) {
        case Notifications::Authorization::authorized:
            post(title, body);
            break;
        // The first alert triggers the permission request and is itself posted once the user
        // grants it.
        case Notifications::Authorization::notDetermined:
            notifications().requestAuthorization([this, title, body](bool granted) {
                if (granted)
                    post(title, body);
            });
            break;
        case Notifications::Authorization::denied:
            break;
        }
    });
}

void Watchdog::post(const QString& title, const QString& body)
{
    notifications().post(UserNotification{
        QStringLiteral("zelvo-alert-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), title, body});
}

} // namespace zelvo::app
