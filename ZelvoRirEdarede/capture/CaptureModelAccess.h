#pragma once

#include "model/AppModel.h"

#include <optional>
#include <utility>

namespace zelvo::app {

// The self-check's way to put the cleanup wizard into states it photographs.
struct CaptureModelAccess {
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
};

} // namespace zelvo::app
