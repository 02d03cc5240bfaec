#pragma once

#include "apps/UninstallEngine.h"
#include "records/LaunchItemRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace zelvo::app {

class CaptureRunner;

// The checks of group "uninstall" over what its runs saw; each prints one line.

// A run given the issued orphans and one path no scan issued.
void checkUninstallRun(CaptureRunner& runner, const UninstallResult& result, const std::vector<std::string>& orphans);
// The running program (none: unknown) is known as itself, and so is its application id.
void checkSelfProtection(CaptureRunner& runner, const std::optional<std::string>& ownProgram);
// The three outcome levels as `decide` gives them.
using DecideUninstallStatus = AppUninstallStatus (*)(AppQuitStatus, bool bundleRemoved, bool stillRunning, int64_t remaining);
void checkOutcomeLevels(CaptureRunner& runner, DecideUninstallStatus decide = &UninstallEngine::decideStatus);
void checkLaunchItemsRead(CaptureRunner& runner, const std::vector<LaunchItem>& items);
// The terminal helper's script opens a login shell and runs nothing else.
void checkTerminalScript(CaptureRunner& runner, const std::string& script);

} // namespace zelvo::app
