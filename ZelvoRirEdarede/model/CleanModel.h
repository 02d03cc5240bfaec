#pragma once

#include "model/ModelValues.h"
#include "support/Task.h"

#include "records/CleanRecords.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvo::app {

class AppModel;

// The junk scan, the cleanup wizard and the last clean's result.
class CleanModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through AppModel")

    Q_PROPERTY(bool hasCleanScan READ hasCleanScan NOTIFY cleanScanChanged)
    Q_PROPERTY(bool hasCleanResult READ hasCleanResult NOTIFY cleanResultChanged)
    Q_PROPERTY(bool wizardOpen READ wizardOpen NOTIFY wizardOpenChanged)
    // False while the wizard was opened by the program itself (the start-up check), not by the user.
    Q_PROPERTY(bool wizardAsked READ wizardAsked NOTIFY wizardAskedChanged)
    Q_PROPERTY(zelvo::app::Ui::WizardStage wizardStage READ wizardStage NOTIFY wizardStageChanged)
    Q_PROPERTY(bool wizardDeep READ wizardDeep NOTIFY wizardDeepChanged)
    Q_PROPERTY(QString wizardError READ wizardErrorText NOTIFY wizardErrorChanged)

public:
    explicit CleanModel(AppModel& app, QObject* parent = nullptr);

    const std::optional<CleanScanResult>& cleanScan() const { return m_cleanScan; }
    bool hasCleanScan() const { return m_cleanScan.has_value(); }
    const std::optional<CleanExecuteResult>& cleanResult() const { return m_cleanResult; }
    bool hasCleanResult() const { return m_cleanResult.has_value(); }
    const std::optional<std::chrono::system_clock::time_point>& lastScanAt() const { return m_lastScanAt; }
    bool wizardOpen() const { return m_wizardOpen; }
    bool wizardAsked() const { return m_wizardAsked; }
    WizardStage wizardStage() const { return m_wizardStage; }
    bool wizardDeep() const { return m_wizardDeep; }
    const std::optional<ScanProgress>& scanProgress() const { return m_scanProgress; }
    const std::optional<CleanProgress>& cleanProgress() const { return m_cleanProgress; }
    const std::optional<CleanScanResult>& wizardScan() const { return m_wizardScan; }
    const std::optional<CleanExecuteResult>& wizardResult() const { return m_wizardResult; }
    const std::optional<std::vector<std::string>>& wizardTargets() const { return m_wizardTargets; }
    const std::string& wizardError() const { return m_wizardError; }
    QString wizardErrorText() const { return QString::fromStdString(m_wizardError); }

    // Resets the wizard for a new scan (its first step).
    void prepareWizardScan(bool deep, bool asked = true);
    Task<std::optional<CleanScanResult>> scanClean(bool deep, bool asked = true);
    Task<std::optional<CleanExecuteResult>> clean(std::optional<std::vector<std::string>> targets = std::nullopt);
    void openWizard(const CleanScanResult& scan, std::optional<std::vector<std::string>> targets = std::nullopt);
    Q_INVOKABLE void cancelWizard();
    Q_INVOKABLE void closeWizard();
    // Drops removed paths from the last scan, so the pages list only what is still there.
    void pruneCleanScan(const std::vector<std::string>& removed);
    std::vector<RunningCacheOwner> runningCacheOwners(const std::optional<CleanScanResult>& scan) const;
    // The same for a scan's owners alone. Lists the processes and reads their applications'
    // entries: for a worker thread.
    static std::vector<RunningCacheOwner> runningCacheOwners(const std::vector<InUseOwner>& inUse);
    Task<std::vector<std::string>> quitOwners(std::vector<RunningCacheOwner> owners);

    // Opens the wizard in its cleaning stage showing `progress`; a clean starts with it. Until a
    // clean runs, only `openWizard` leaves that stage.
    void publishCleaning(CleanProgress progress);
    // The next scan or clean stops at its first progress report until `release` is ready (or its
    // promise is gone), so the wizard can be looked at while it runs. The engine thread waits; the
    // main thread and the wizard's stop button stay live.
    void holdNextRun(std::shared_future<void> release) { m_runHold = std::move(release); }

signals:
    void cleanScanChanged();
    void cleanResultChanged();
    void lastScanAtChanged();
    void wizardOpenChanged();
    void wizardAskedChanged();
    void wizardStageChanged();
    void wizardDeepChanged();
    void scanProgressChanged();
    void cleanProgressChanged();
    void wizardScanChanged();
    void wizardResultChanged();
    void wizardTargetsChanged();
    void wizardErrorChanged();

private:
    void setWizardOpen(bool open, bool asked = true);
    void setWizardStage(WizardStage stage);
    void setWizardDeep(bool deep);
    void setScanProgress(std::optional<ScanProgress> progress);
    void setCleanProgress(std::optional<CleanProgress> progress);
    void setWizardScan(std::optional<CleanScanResult> scan);
    void setWizardResult(std::optional<CleanExecuteResult> result);
    void setWizardTargets(std::optional<std::vector<std::string>> targets);
    void setWizardError(std::string error);
    void setCleanScan(std::optional<CleanScanResult> scan);
    void setCleanResult(std::optional<CleanExecuteResult> result);
    void setLastScanAt(std::optional<std::chrono::system_clock::time_point> at);
    // The hold for this run, if one was asked for; the next run goes freely again.
    std::optional<std::shared_future<void>> takeRunHold() { return std::exchange(m_runHold, std::nullopt); }
    // The engine's progress callback for run `run`: each report reaches `publish` on the main
    // thread while the run is current and the wizard in `stage`; a held run waits at its first.
    template <class Progress>
    auto progressHook(int64_t run, WizardStage stage, void (CleanModel::*publish)(std::optional<Progress>));

    AppModel& m_app;

    std::optional<CleanScanResult> m_cleanScan;
    std::optional<CleanExecuteResult> m_cleanResult;
    std::optional<std::chrono::system_clock::time_point> m_lastScanAt;
    bool m_wizardOpen = false;
    bool m_wizardAsked = true;
    WizardStage m_wizardStage = WizardStage::idle;
    bool m_wizardDeep = false;
    std::optional<ScanProgress> m_scanProgress;
    std::optional<CleanProgress> m_cleanProgress;
    std::optional<CleanScanResult> m_wizardScan;
    std::optional<CleanExecuteResult> m_wizardResult;
    std::optional<std::vector<std::string>> m_wizardTargets;
    std::string m_wizardError;
    // Counts wizard runs (scans and cleans); only the latest run moves the wizard.
    int64_t m_wizardRun = 0;
    std::optional<std::shared_future<void>> m_runHold;
};

} // namespace zelvo::app
