#pragma once

#include "support/Task.h"

namespace zelvo::app {

class CaptureRunner;

// A real clean of 60 sandbox files through the view-model's cleanup wizard, photographed in its
// cleaning and done stages; with checks, the result, the progress, the clean log and the audit log
// are verified.
Task<> runSandboxClean(CaptureRunner& runner, bool withChecks);

// Group "clean": the sandbox clean with its checks, then the engine's refusal of paths its last
// scan did not issue and a clean stopped half-way.
Task<> runCleanChecks(CaptureRunner& runner);

} // namespace zelvo::app
