#pragma once

#include "support/Task.h"

#include "monitor/HealthCheck.h"
#include "monitor/SystemMetrics.h"
#include "records/HardwareRecords.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QTimer;

namespace zelvo::app {

class AppModel;

// Hardware and permission status, the health report, the assistant's check and bubble, the alert.
class HealthModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through AppModel")

    Q_PROPERTY(bool hasHardware READ hasHardware NOTIFY hardwareChanged)
    Q_PROPERTY(bool hasPermissions READ hasPermissions NOTIFY permissionsChanged)
    Q_PROPERTY(bool hasReport READ hasReport NOTIFY reportChanged)
    Q_PROPERTY(bool assistantChecking READ assistantChecking NOTIFY assistantCheckingChanged)
    Q_PROPERTY(bool assistantBubble READ assistantBubble WRITE setAssistantBubble NOTIFY assistantBubbleChanged)
    Q_PROPERTY(bool alertActive READ alertActive NOTIFY alertActiveChanged)

public:
    explicit HealthModel(AppModel& app, QObject* parent = nullptr);

    const std::optional<HardwareStatus>& hardware() const { return m_hardware; }
    bool hasHardware() const { return m_hardware.has_value(); }
    const std::optional<PermissionsStatus>& permissions() const { return m_permissions; }
    bool hasPermissions() const { return m_permissions.has_value(); }
    const std::optional<HealthReport>& report() const { return m_report; }
    bool hasReport() const { return m_report.has_value(); }
    bool assistantChecking() const { return m_assistantChecking; }
    bool assistantBubble() const { return m_assistantBubble; }
    bool alertActive() const { return m_alertActive; }
    bool hardwareRefreshRunning() const { return m_hardwareTimer != nullptr; }
    // A hardware snapshot is being taken (timer ticks meanwhile are skipped).
    bool hardwareRefreshInFlight() const { return m_hardwareRefreshing; }

    void setAssistantBubble(bool shown);
    Q_INVOKABLE void hideAssistantBubble() { setAssistantBubble(false); }
    // The watchdog's verdict; it is the only writer.
    void setAlertActive(bool active);

    // What the flows below publish, open to anyone who holds a status or report of their own
    // (a snapshot taken elsewhere, a report built for a given moment).
    void publishHardware(HardwareStatus hardware);
    void publishPermissions(PermissionsStatus permissions);
    void publishReport(std::optional<HealthReport> report);

    Task<PermissionsStatus> refreshPermissions();
    Task<> runStartupCheck(bool showBubble);
    // `asked`: false when the program starts it by itself, not on a user's action.
    Task<> runFullCheck(bool asked = true);
    void startHardwareMonitoring();
    void stopHardwareMonitoring();
    Task<> refreshHardware();
    // Rebuilds the report's texts in the current language: same snapshot, permissions and time.
    void retranslateReport();

signals:
    void hardwareChanged();
    void permissionsChanged();
    void reportChanged();
    void assistantCheckingChanged();
    void assistantBubbleChanged();
    void alertActiveChanged();

private:
    void setAssistantChecking(bool checking);

    AppModel& m_app;
    std::optional<HardwareStatus> m_hardware;
    std::optional<PermissionsStatus> m_permissions;
    std::optional<HealthReport> m_report;
    bool m_assistantChecking = false;
    bool m_assistantBubble = false;
    bool m_alertActive = false;
    QTimer* m_hardwareTimer = nullptr;
    bool m_hardwareRefreshing = false;
};

} // namespace zelvo::app
