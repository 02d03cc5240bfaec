#pragma once

#include "model/GadgetListModel.h"
#include "model/ModelValues.h"
#include "support/Task.h"

#include "apps/TerminalLauncher.h"
#include "monitor/DiskMetrics.h"
#include "monitor/SystemMetrics.h"
#include "records/HardwareRecords.h"
#include "records/SpeedTestRecords.h"

#include <QColor>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

namespace zelvo::app {

// What the popup's state uses of the rest of the application. Empty members mean the process-wide
// engines and objects; tests substitute their own.
struct TrayServices {
    // Blocking work, run on the worker pool.
    std::function<HardwareStatus()> collect;
    // The machine's identity, read once; shown before the first snapshot too.
    std::function<SystemMetrics::Info()> machine;
    std::function<DiskMetrics::EjectResult(const std::string& mountPoint)> eject;
    std::function<SpeedTestResult(const std::function<void(const SpeedTestProgress&)>& onProgress)> runSpeedTest;
    // Main thread.
    std::function<bool()> cancelSpeedTest;
    std::function<bool()> allowOperation; // the disclaimer gate
    std::function<void(TerminalLauncher::Completion)> openTerminal;
    std::function<void()> refit;     // one fit of the panel on the next turn
    std::function<void()> hidePanel; // hides with the reason "api"
    std::function<void(std::optional<Route>)> showMainWindow;
    std::function<void()> openSettings; // the settings modal over the main window
    // Calls `fire` after `ms` on the main thread; the hint line's clearing timer.
    std::function<void(int ms, std::function<void()> fire)> after;
};

// One bar of the processor card: its height (of 13) and opacity.
class CpuBarRow {
    Q_GADGET
    Q_PROPERTY(double barHeight MEMBER barHeight)
    Q_PROPERTY(double barOpacity MEMBER barOpacity)

public:
    double barHeight = 0;
    double barOpacity = 0;
    bool operator==(const CpuBarRow&) const = default;
};

// One listed volume of the devices card.
class DeviceRowValue {
    Q_GADGET
    Q_PROPERTY(QString deviceId MEMBER deviceId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString mountPoint MEMBER mountPoint)
    Q_PROPERTY(QString freeText MEMBER freeText)
    Q_PROPERTY(bool ejecting MEMBER ejecting)

public:
    QString deviceId;
    QString name;
    QString mountPoint;
    QString freeText;
    bool ejecting = false;
    bool operator==(const DeviceRowValue&) const = default;
};

// The status item's popup panel: the machine snapshot it shows, the hint line, the volumes being
// ejected and the speed test, with every text, colour and bar the panel draws. One instance lives
// as long as the process (the status-bar controller owns it); everything runs on the main thread,
// blocking work goes to the worker pool.
class TrayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The status item owns the popup's state")

    // State.
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY statusChanged)
    Q_PROPERTY(bool collecting READ collecting NOTIFY collectingChanged)
    Q_PROPERTY(QStringList ejecting READ ejecting NOTIFY ejectingChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY hintChanged)
    Q_PROPERTY(bool speedRunning READ speedRunning NOTIFY speedChanged)
    // Follows the palette; picks the health colours.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY presentationChanged)

    // Device block and power line.
    Q_PROPERTY(QString healthWord READ healthWord NOTIFY presentationChanged)
    Q_PROPERTY(QColor healthColorA READ healthColorA NOTIFY presentationChanged)
    Q_PROPERTY(QColor healthColorB READ healthColorB NOTIFY presentationChanged)
    Q_PROPERTY(QString machineLine READ machineLine NOTIFY presentationChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY presentationChanged)
    Q_PROPERTY(QString summaryTip READ summaryTip NOTIFY presentationChanged)
    Q_PROPERTY(QString batteryText READ batteryText NOTIFY presentationChanged)
    Q_PROPERTY(QString ipv4 READ ipv4 NOTIFY presentationChanged)
    Q_PROPERTY(QString osVersion READ osVersion NOTIFY presentationChanged)

    // Disk, memory and processor cards.
    Q_PROPERTY(QString diskTitle READ diskTitle NOTIFY presentationChanged)
    Q_PROPERTY(QString diskFree READ diskFree NOTIFY presentationChanged)
    Q_PROPERTY(double diskFraction READ diskFraction NOTIFY presentationChanged)
    Q_PROPERTY(QString diskDetail READ diskDetail NOTIFY presentationChanged)
    Q_PROPERTY(QString diskTotal READ diskTotal NOTIFY presentationChanged)
    Q_PROPERTY(QString memoryUsage READ memoryUsage NOTIFY presentationChanged)
    Q_PROPERTY(double memoryFraction READ memoryFraction NOTIFY presentationChanged)
    Q_PROPERTY(QString memoryUsed READ memoryUsed NOTIFY presentationChanged)
    Q_PROPERTY(QString cpuTemperature READ cpuTemperature NOTIFY presentationChanged)
    Q_PROPERTY(QString cpuTemperatureTip READ cpuTemperatureTip NOTIFY presentationChanged)
    Q_PROPERTY(int cpuUsage READ cpuUsage NOTIFY presentationChanged)
    Q_PROPERTY(QString cpuCores READ cpuCores NOTIFY presentationChanged)
    // One row per bar; rows change in place as the figures move.
    Q_PROPERTY(zelvo::app::GadgetListBase* cpuBars READ cpuBarList CONSTANT)

    // Network card.
    Q_PROPERTY(QString networkTitle READ networkTitle NOTIFY presentationChanged)
    Q_PROPERTY(QString uploadRate READ uploadRate NOTIFY presentationChanged)
    Q_PROPERTY(QString downloadRate READ downloadRate NOTIFY presentationChanged)
    Q_PROPERTY(int speedView READ speedView NOTIFY speedChanged)
    Q_PROPERTY(double speedFraction READ speedFraction NOTIFY speedChanged)
    Q_PROPERTY(QString speedMessage READ speedMessage NOTIFY speedChanged)
    Q_PROPERTY(QString speedResultLine READ speedResultLine NOTIFY speedChanged)
    Q_PROPERTY(QString speedDetailLine READ speedDetailLine NOTIFY speedChanged)
    Q_PROPERTY(QString speedError READ speedError NOTIFY speedChanged)
    Q_PROPERTY(QString speedErrorDetail READ speedErrorDetail NOTIFY speedChanged)
    Q_PROPERTY(QString speedButtonTitle READ speedButtonTitle NOTIFY speedChanged)
    Q_PROPERTY(QString speedButtonTip READ speedButtonTip NOTIFY speedChanged)

    // Devices card and footer.
    Q_PROPERTY(QString deviceCount READ deviceCount NOTIFY presentationChanged)
    // One row per listed volume (at most four).
    Q_PROPERTY(zelvo::app::GadgetListBase* deviceRows READ deviceRowList CONSTANT)
    Q_PROPERTY(int bluetoothCount READ bluetoothCount NOTIFY presentationChanged)
    Q_PROPERTY(QString bluetoothText READ bluetoothText NOTIFY presentationChanged)
    Q_PROPERTY(QString terminalTip READ terminalTip NOTIFY presentationChanged)
    // Empty when no newer version is offered.
    Q_PROPERTY(QString newVersionText READ newVersionText NOTIFY presentationChanged)

public:
    using Collector = std::function<HardwareStatus()>;

    // What the network card's status area shows.
    enum SpeedView { SpeedNothing = 0, SpeedProgress = 1, SpeedResult = 2, SpeedFailed = 3 };
    Q_ENUM(SpeedView)

    static constexpr int hintMs = 6000;
    static constexpr int maxDeviceRows = 4;
    static constexpr int cpuBarCount = 12;

    explicit TrayModel(TrayServices services = {}, QObject* parent = nullptr);

    // ---- state ----
    const std::optional<HardwareStatus>& status() const { return m_status; }
    bool hasStatus() const { return m_status.has_value(); }
    bool collecting() const { return m_collecting; }
    void setStatus(HardwareStatus status);
    QStringList ejecting() const;
    bool isEjecting(const QString& mountPoint) const { return m_ejecting.contains(mountPoint); }
    QString hint() const { return m_hint; }
    bool speedRunning() const { return m_speedRunning; }
    const std::optional<SpeedTestProgress>& speedProgress() const { return m_speedProgress; }
    const std::optional<SpeedTestResult>& speedResult() const { return m_speedResult; }
    // One short reason for the card, and what each server answered for its tooltip.
    QString speedError() const { return m_speedError; }
    QString speedErrorDetail() const { return m_speedErrorDetail; }
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    // The newer version the update check offers, none when there is none.
    void setUpdateOffer(std::optional<std::string> latestVersion);
    // The panel's hooks, set by the controller that owns the model.
    void setPanelHooks(std::function<void()> refit, std::function<void()> hidePanel);

    // ---- operations ----
    // Collects a snapshot in the background and stores it, then refits and runs `stored`; false
    // (and nothing happens) while a collection still runs.
    bool collect(std::function<void()> stored = {});
    // Collects a first snapshot when there is none yet.
    void refreshIfEmpty(std::function<void()> stored = {});
    // Shows `text` in the hint line for six seconds; a newer hint restarts the time.
    Q_INVOKABLE void showHint(const QString& text);
    // Ejects a volume of the latest snapshot; failures go to the hint line.
    Task<> eject(QString mountPoint);
    Q_INVOKABLE void startEject(const QString& mountPoint) { eject(mountPoint); }
    // Cancels the running speed test, or starts a new one and returns when it has finished.
    Task<> toggleSpeedTest();
    Q_INVOKABLE void startSpeedToggle() { toggleSpeedTest(); }
    // Opens a terminal window (after the disclaimer gate).
    Q_INVOKABLE void openTerminal();
    void terminalOpenCompletion(bool ok, const std::optional<std::string>& error);
    // Leaves the popup for a page of the main window.
    Q_INVOKABLE void openPage(zelvo::app::Ui::Route route);
    // Leaves the popup for the settings over the main window at its current page.
    Q_INVOKABLE void openSettings();
    // Texts are rebuilt in the new language.
    void retranslate();

    // ---- presentation ----
    QString healthWord() const;
    QColor healthColorA() const { return healthColors().first; }
    QColor healthColorB() const { return healthColors().second; }
    std::pair<QColor, QColor> healthColors() const;
    QString machineLine() const;
    QString summary() const;
    QString summaryTip() const;
    QString batteryText() const;
    QString ipv4() const;
    QString osVersion() const;

    QString diskTitle() const;
    QString diskFree() const;
    double diskFraction() const;
    QString diskDetail() const;
    QString diskTotal() const;
    QString memoryUsage() const;
    double memoryFraction() const;
    QString memoryUsed() const;
    QString cpuTemperature() const;
    QString cpuTemperatureTip() const;
    int cpuUsage() const;
    QString cpuCores() const;
    const GadgetListModel<CpuBarRow>& cpuBars() const { return m_cpuBars; }
    GadgetListBase* cpuBarList() { return &m_cpuBars; }

    QString networkTitle() const;
    QString uploadRate() const;
    QString downloadRate() const;
    int speedView() const;
    double speedFraction() const;
    QString speedMessage() const;
    QString speedResultLine() const;
    QString speedDetailLine() const;
    QString speedButtonTitle() const;
    QString speedButtonTip() const;

    QString deviceCount() const;
    const GadgetListModel<DeviceRowValue>& deviceRows() const { return m_deviceRows; }
    GadgetListBase* deviceRowList() { return &m_deviceRows; }
    int bluetoothCount() const;
    QString bluetoothText() const;
    QString terminalTip() const;
    QString newVersionText() const;

    // The per-core values the processor card draws: at most twelve, twelve times the usage when
    // the snapshot has none.
    static std::vector<int> cpuBarValues(const std::optional<CpuStats>& cpu, int usagePercent);
    // One bar's height (of 13) and opacity.
    static double cpuBarHeight(int value);
    static double cpuBarOpacity(int value);
    static std::pair<QColor, QColor> healthColors(std::optional<HealthLevel> level, bool dark);

signals:
    void statusChanged();
    void collectingChanged();
    void ejectingChanged();
    void hintChanged();
    void speedChanged();
    void presentationChanged();

private:
    void refit();
    void setHint(const QString& text);
    void setEjecting(const QString& mountPoint, bool on);
    // A listed, ejectable volume of the latest snapshot.
    bool listedForEject(const QString& mountPoint) const;
    void storeProgress(quint64 run, SpeedTestProgress progress);
    void showLists();

    TrayServices m_services;
    std::optional<HardwareStatus> m_status;
    bool m_collecting = false;
    QSet<QString> m_ejecting;
    QString m_hint;
    quint64 m_hintGeneration = 0;
    bool m_speedRunning = false;
    quint64 m_speedRun = 0;
    std::optional<SpeedTestProgress> m_speedProgress;
    std::optional<SpeedTestResult> m_speedResult;
    QString m_speedError;
    QString m_speedErrorDetail;
    bool m_dark = true;
    std::optional<std::string> m_updateOffer;
    GadgetListModel<CpuBarRow> m_cpuBars;
    GadgetListModel<DeviceRowValue> m_deviceRows;
};

} // namespace zelvo::app
