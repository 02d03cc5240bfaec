#pragma once

#include "files/FileScanner.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace zelvo::app {

class CaptureRunner;

// The checks of group "files" over what its scans of the fixed demo tree found (none: no scan
// result); each prints one line.
void checkLargeFiles(CaptureRunner& runner, const std::optional<std::vector<FoundFile>>& large);
void checkDuplicateGroups(CaptureRunner& runner, const std::optional<std::vector<DuplicateGroup>>& groups);

// Writes the fixed demo tree of large files and duplicates afresh in the fixture folder; its root.
std::filesystem::path writeFileFixtures();

} // namespace zelvo::app
