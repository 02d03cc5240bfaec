#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// What this program writes for a moment and a copy that was killed leaves behind: the stores'
// temporary siblings, the folders an update package is unpacked into and the staging folders an
// update is copied into beside the installed application. Each such name carries the process id of
// its writer (see WriterTag.h), so a later start can tell what no running copy uses.
namespace Leftovers {

// Whether a process with that id exists (one of another user counts: it may be a copy of ours).
bool running(pid_t pid);

struct Places {
    std::filesystem::path dataFolder;      // the stores, and their "updates" folder
    std::filesystem::path temporaryFolder; // where update packages are unpacked
    std::optional<std::filesystem::path> installedApp; // staging folders lie beside it
};

// This process's places: the data folder, the user's own temporary folder, the given application.
Places current(const std::optional<std::filesystem::path>& installedApp);

// Removes every leftover of the names above whose writer no longer runs, and the untagged names of
// earlier versions once they are a day old. Nothing else in those folders is looked at; removal
// never follows a symbolic link. Returns what was removed.
std::vector<std::filesystem::path> removeStale(const Places& places);

} // namespace Leftovers
} // namespace zelvo
