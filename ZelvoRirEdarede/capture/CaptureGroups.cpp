/*
 * Maps the step names of the self-check to the functions that run them; the runner looks a name up
 * here and awaits its function.
 */
#include "capture/CaptureGroups.h"
#include "capture/AssistantChecks.h"
#include "capture/CleanChecks.h"
#include "capture/CoreChecks.h"
#include "capture/Tours.h"
#include "capture/TrayChecks.h"
#include "capture/UIChecks.h"

namespace zelvo::app {

const std::vector<CaptureStep>& captureSteps()
{
    // The lambda captures nothing, so it converts to the plain function pointer of CaptureStep
    // while fixing the extra argument of runSandboxClean.
    static const std::vector<CaptureStep> steps = {
        {"ui", runUIChecks},
        {"core", runCoreChecks},
        {"clean", runCleanChecks},
        {"sandbox-clean", [](CaptureRunner& runner) { return runSandboxClean(runner, false); }},
        {"main-screens", captureMainScreens},
        {"uninstall", runUninstallChecks},
        {"tray", runTrayChecks},
        {"assistant", runAssistantChecks},
        {"files", runFileChecks},
        {"theme", runThemeChecks},
        {"lang", runLanguageChecks},
        {"video", captureVideoFrames},
        {"fit", runFitChecks},
    };
    return steps;
}

} // namespace zelvo::app
