#pragma once

#include "support/Task.h"

#include <string>

namespace zelvo::app {

class CaptureRunner;

// The update manifest the self-check applies instead of fetching one: version 9.9.0 with a package
// link, a checksum, release notes and one announcement, every link on the update server.
const std::string& sampleUpdateManifest();

// Group "assistant": the start-up report and the disk alert policy, then the update checks.
Task<> runAssistantChecks(CaptureRunner& runner);
Task<> runUpdateChecks(CaptureRunner& runner);

// Group "theme": light, dark and follow-the-system through the view-model, and the status item
// keeping the desktop's own look.
Task<> runThemeChecks(CaptureRunner& runner);

} // namespace zelvo::app
