/*
 * Runs the application scan and the uninstalls in the background and keeps what the views read
 * about scanning: the last finished result, whether a scan runs and its progress. Scans may
 * overlap; they share one cancel token and a running count. An uninstall leaves that state alone
 * and reports through its caller's callback.
 */
#pragma once

#include "support/Task.h"

#include "base/CancelToken.h"
#include "records/UninstallRecords.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::app {

class AppModel;

// The application scan and the uninstalls.
class UninstallModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through AppModel")

    Q_PROPERTY(bool hasUninstallScan READ hasUninstallScan NOTIFY uninstallScanChanged)
    Q_PROPERTY(bool uninstallScanning READ uninstallScanning NOTIFY uninstallScanningChanged)

public:
    explicit UninstallModel(AppModel& app, QObject* parent = nullptr);

    const std::optional<UninstallScanResult>& uninstallScan() const { return m_uninstallScan; }
    bool hasUninstallScan() const { return m_uninstallScan.has_value(); }
    bool uninstallScanning() const { return m_uninstallScanning; }
    const std::optional<UninstallProgress>& uninstallProgress() const { return m_uninstallProgress; }

    // Ends with nullopt if the scan was cancelled while the model lives.
    Task<std::optional<UninstallScanResult>> scanUninstall();
    // Stops the scans that run (the program is ending): each returns within a moment, marked as
    // stopped, and is not published.
    void cancelScans();
    // Ends with nullopt, nothing removed, when the application refuses the operation; an empty
    // onProgress is allowed.
    Task<std::optional<UninstallResult>> uninstall(std::vector<std::string> paths,
                                                   std::function<void(const UninstallProgress&)> onProgress);

signals:
    void uninstallScanChanged();
    void uninstallScanningChanged();
    void uninstallProgressChanged();

private:
    void setUninstallScanning(bool scanning);
    void setUninstallProgress(std::optional<UninstallProgress> progress);

    AppModel& m_app;

    std::optional<UninstallScanResult> m_uninstallScan;
    bool m_uninstallScanning = false;
    int m_uninstallScansRunning = 0;
    // Replaced after each cancel, so scans started later do not begin cancelled.
    CancelTokenPtr m_scanToken = makeCancelToken();
    std::optional<UninstallProgress> m_uninstallProgress;
};

} // namespace zelvo::app
