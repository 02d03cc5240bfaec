#pragma once

// Where the file finder's scans look instead of the home folders, while a self-check runs them
// over a demo tree of its own. Main thread only; none restores the usual folders.

#include <optional>
#include <string>
#include <vector>

namespace zelvo::app {

void setFileScanRootsOverride(std::optional<std::vector<std::string>> roots);

} // namespace zelvo::app
