#pragma once

#include "support/Task.h"

#include <vector>

namespace zelvo::app {

class CaptureRunner;

// One operation per check group or script step of the self-check that is built. Each prints its
// own lines through the runner and ends with the view-model at rest.
Task<> runCoreChecks(CaptureRunner& runner);
Task<> runUninstallChecks(CaptureRunner& runner);
Task<> runFileChecks(CaptureRunner& runner);
// Group "fit", run only when listed: every text whole and readable in every language, size and theme.
Task<> runFitChecks(CaptureRunner& runner);

struct CaptureStep {
    // A check group's name as ZELVO_E2E_GROUPS lists it ("ui", "core", "clean", ...), or a script
    // step the gate does not govern ("main-screens", "sandbox-clean").
    const char* name;
    Task<> (*run)(CaptureRunner&);
};

// The built groups and steps. The runner calls each at its fixed place in the script when the gate
// admits it; a name without an entry is not built yet and is passed over without a line.
const std::vector<CaptureStep>& captureSteps();

} // namespace zelvo::app
