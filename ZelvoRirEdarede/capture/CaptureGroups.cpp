#include "capture/CaptureGroups.h"
#include "capture/AssistantChecks.h"
#include "capture/CleanChecks.h"
#include "capture/UIChecks.h"

namespace zelvo::app {

const std::vector<CaptureStep>& captureSteps()
{
    static const std::vector<CaptureStep> steps = {
        {"ui", runUIChecks},
        // "core" joins once the view-model's quick scan exists: it checks that scan.
        {"clean", runCleanChecks},
        {"sandbox-clean", [](CaptureRunner& runner) { return runSandboxClean(runner, false); }},
        {"uninstall", runUninstallChecks},
        {"files", runFileChecks},
        {"assistant", runAssistantChecks},
        {"theme", runThemeChecks},
    };
    return steps;
}

} // namespace zelvo::app
