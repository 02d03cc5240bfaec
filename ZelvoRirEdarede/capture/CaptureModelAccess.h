#pragma once

#include "model/AppModel.h"

#include <optional>
#include <utility>

namespace zelvo::app {

// The self-check's way to publish state it made itself: screens are photographed with a fresh
// hardware snapshot and a report built for the moment, the way the pages receive them.
struct CaptureModelAccess {
    static void setHardware(AppModel& model, HardwareStatus hardware)
    {
        model.m_hardware = std::move(hardware);
        emit model.hardwareChanged();
    }
    static void setPermissions(AppModel& model, PermissionsStatus permissions)
    {
        model.m_permissions = std::move(permissions);
        emit model.permissionsChanged();
    }
    // The cleanup wizard in its cleaning stage, part way through, without cleaning anything.
    static void showCleaning(AppModel& model, CleanProgress progress)
    {
        model.setWizardOpen(true);
        model.setWizardStage(Ui::WizardStage::cleaning);
        model.setCleanProgress(std::move(progress));
    }
    // Back to its summary, so the wizard closes as after any stage.
    static void endCleaning(AppModel& model)
    {
        model.setWizardStage(Ui::WizardStage::summary);
        model.setCleanProgress(std::nullopt);
    }
    // The next junk scan stops at its first progress report until `release` is ready (or its
    // promise is gone).
    static void holdNextScan(AppModel& model, std::shared_future<void> release) { model.m_scanHold = std::move(release); }
    static void setReport(AppModel& model, std::optional<HealthReport> report)
    {
        model.m_report = std::move(report);
        emit model.reportChanged();
    }
};

} // namespace zelvo::app
