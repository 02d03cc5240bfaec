#pragma once

#include "base/CancelToken.h"
#include "records/CleanRecords.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

class LiveCacheGuard;

// Whether the current user may delete a path, and why not. Never changes anything.
namespace Deletability {

struct Rejection {
    std::string path; // exactly as passed in
    PathRejectionReason reason;
    std::string detail; // localised message
    bool operator==(const Rejection&) const = default;
};

struct Report {
    std::set<std::string> allowed;
    std::vector<Rejection> rejected; // in the order the checks finished
};

// None when the path may be deleted.
std::optional<Rejection> check(std::string_view path, LiveCacheGuard& guard);

// Checks every path in parallel on the shared guard (starting a batch on it) and blocks until all
// started checks are done. Paths skipped after cancellation are in neither list.
Report checkMany(const std::vector<std::string>& paths, const CancelTokenPtr& cancel = nullptr);

// The same for an item whose folder is held open (see HeldPath::openParent): the path policy judges
// the path as given and `place`, where the held folder really is; the Unix test runs on the held
// folder's entry `name`, whatever the length of the path.
std::optional<Rejection> checkHeld(std::string_view path, const std::string& place, int parentFd, const std::string& name,
    LiveCacheGuard& guard);

// The Unix side of the check: write and search permission on the parent, flags that forbid a
// removal, an unwritable non-empty folder, deny entries of access-control lists.
bool lacksUnixPermission(const std::string& path);
// The same for the entry `name` of an open folder; `path` names it for the access-control lists.
bool lacksUnixPermissionAt(int parentFd, const std::string& name, const std::string& path);

} // namespace Deletability
} // namespace zelvo
