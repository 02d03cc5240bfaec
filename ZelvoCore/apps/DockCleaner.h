#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {

struct HomeLayout;

// Removes removed applications from the desktop's favourites (the dash of GNOME Shell).
namespace DockCleaner {

struct RemovedApp {
    std::string path;                     // the removed application's identity
    std::optional<std::string> bundleId;  // its application id
    std::vector<std::string> desktopIds;  // the desktop-file ids the favourites name it by

    bool operator==(const RemovedApp&) const = default;
};

struct Filtered {
    std::vector<std::string> kept;
    int removed = 0;
};

// The favourites without the removed applications' ids. An id stays while `stillInstalled` says an
// entry of that id remains (another copy of the application, installed elsewhere).
Filtered filterFavorites(const std::vector<std::string>& favorites, const std::vector<RemovedApp>& removed,
    const std::function<bool(const std::string& desktopId)>& stillInstalled);

struct Outcome {
    int removed = 0;
    // This desktop keeps no favourites this program knows: nothing was looked at.
    bool skipped = false;
};

// Never touches the favourites in capture mode or for an empty list.
Outcome clean(const std::vector<RemovedApp>& apps, const HomeLayout& layout);
// The number of favourites removed; 0 when nothing was removed or could not be made durable.
int removeTiles(const std::vector<RemovedApp>& apps);

} // namespace DockCleaner
} // namespace zelvo
