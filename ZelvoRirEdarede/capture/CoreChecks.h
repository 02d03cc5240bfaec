#pragma once

#include "records/CleanRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace zelvo {
class LiveCacheGuard;
}

namespace zelvo::app {

class CaptureRunner;

// The group's checks over a given scan (none: the single failed line) and guard.
void runCoreChecks(CaptureRunner& runner, const std::optional<CleanScanResult>& scan, LiveCacheGuard& guard);

// Whether a path lies inside another offered path, or one is offered twice.
bool offersNestedOrRepeatedPaths(const std::vector<std::string>& paths);

} // namespace zelvo::app
