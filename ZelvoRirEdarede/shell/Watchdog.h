#pragma once

#include "support/Task.h"

#include "monitor/AlertPolicy.h"
#include "records/HardwareRecords.h"

#include <QObject>
#include <QString>

#include <functional>

namespace zelvo::app {

class AppModel;
class Notifications;
class UserDefaults;

// Watches the startup disk and the thermal state for the life of the process: publishes the
// critical state as the view-model's alert flag and the status item's dot, and notifies the user
// as often as the alert policy allows. Main thread only.
class Watchdog final : public QObject {
    Q_OBJECT

public:
    using Clock = AlertPolicy::Clock;

    // Everything outside the watchdog; empty members mean the process-wide services.
    struct Services {
        AppModel* model = nullptr;
        Notifications* notifications = nullptr;
        UserDefaults* defaults = nullptr;
        std::function<Clock::time_point()> now;
        std::function<DiskUsage()> sampleDisk;
        std::function<ThermalState()> sampleThermal;
        std::function<bool()> captureMode;
    };

    static constexpr const char* defaultsKey = "zelvo.watchdog.memory";

    static Watchdog& shared();
    explicit Watchdog(Services services, QObject* parent = nullptr);

    // A fresh sample (the disk off the main thread), then an evaluation. A tick that finds the
    // previous one still sampling is skipped.
    Task<> tick();
    bool tickRunning() const { return m_ticking; }

    void evaluate(const DiskUsage& disk, ThermalState thermal);
    // Evaluates the view-model's latest hardware snapshot (after a health check); nothing without one.
    void evaluate();

    AlertPolicy::Memory loadMemory() const;
    void saveMemory(const AlertPolicy::Memory& memory);
    void notify(const QString& title, const QString& body);

private:
    AppModel& model() const;
    Notifications& notifications() const;
    UserDefaults& defaults() const;
    Clock::time_point now() const;
    bool captureMode() const;
    void post(const QString& title, const QString& body);

    Services m_services;
    bool m_ticking = false;
};

} // namespace zelvo::app
