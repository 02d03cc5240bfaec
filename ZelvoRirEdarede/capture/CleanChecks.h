#pragma once

#include "records/CleanRecords.h"
#include "store/LogStore.h"
#include "support/Task.h"

#include <string>
#include <vector>

namespace zelvo::app {

class CaptureRunner;

// A real clean of 60 sandbox files through the view-model's cleanup wizard, photographed in its
// cleaning and done stages; with checks, the result, the progress, the clean log and the audit log
// are verified.
Task<> runSandboxClean(CaptureRunner& runner, bool withChecks);

// Group "clean": the sandbox clean with its checks, then the engine's refusal of paths its last
// scan did not issue and a clean stopped half-way.
Task<> runCleanChecks(CaptureRunner& runner);

// What the sandbox clean left behind, as its checks judge it.
struct SandboxCleanSeen {
    CleanExecuteResult result;
    int targets = 0;          // how many sandbox files it was given
    bool targetsGone = false; // none of them is left
    int64_t processed = 0;    // the progress's count of handled items at the end
    std::vector<CleanLogEntry> cleanLog; // newest first
    std::string auditLog;     // the audit log's text
    std::string auditPath;
    std::string sandbox;      // the folder the targets lay in
};

// The group's checks over what its runs left behind; each prints one line.
void checkSandboxClean(CaptureRunner& runner, const SandboxCleanSeen& seen);
void checkUnissuedRefused(CaptureRunner& runner, const CleanExecuteResult& refused, int asked, bool allStayed);
void checkStoppedHalfway(CaptureRunner& runner, const CleanExecuteResult& stopped, int asked);

} // namespace zelvo::app
