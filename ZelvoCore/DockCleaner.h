#pragma once

#include "platform/Plist.h"

#include <optional>
#include <string>
#include <vector>

namespace zelvo {

// Removes the Dock tiles of removed applications.
namespace DockCleaner {

struct RemovedApp {
    std::string path;
    std::optional<std::string> bundleId;

    bool operator==(const RemovedApp&) const = default;
};

struct Filtered {
    platform::PlistValue::Array kept;
    int removed = 0;
};

// The normalised location of a tile; none when it has none or its file URL does not parse.
std::optional<std::string> dockTilePath(const platform::PlistValue& tile);
Filtered filterDockTiles(const platform::PlistValue::Array& tiles, const std::vector<RemovedApp>& removed);

struct Outcome {
    int removed = 0;
    // The preferences hold values that could not be written back unchanged: left as they are.
    bool leftAsIs = false;
};

// The number of tiles removed from the kept and the recent applications; 0 when nothing was
// removed or the change could not be made durable. Never touches the Dock in capture mode.
int removeTiles(const std::vector<RemovedApp>& apps);
// removeTiles, also telling when the preferences were left as they are.
Outcome clean(const std::vector<RemovedApp>& apps);

} // namespace DockCleaner
} // namespace zelvo
