#pragma once

#include "CancelToken.h"
#include "CleanRecords.h"
#include "HeldPath.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <sys/stat.h>
#include <vector>

namespace zelvo {

// Permanent deletion: every path is validated again right before it is removed, and each attempt
// on an absolute path leaves one line in the audit log.
namespace SafeDelete {

struct Event {
    std::string path; // exactly as passed in
    bool ok = false;  // gone now: removed, or absent already
    int64_t bytes = 0;
    std::optional<std::string> reason;
    bool operator==(const Event&) const = default;
};

struct Outcome {
    std::vector<std::string> removed;
    int64_t releasedBytes = 0;
    std::vector<CleanFailure> failed;
    bool cancelled = false;
};

using EachCallback = std::function<void(const Event&)>;

// One path after another on the caller's thread; the callback runs once per attempted path, after
// the outcome holds it.
Outcome deletePaths(const std::vector<std::string>& paths, const CancelTokenPtr& cancel = nullptr,
    const EachCallback& onEach = nullptr);

// The user message for a system error code.
std::string errnoText(int32_t code);

// Seconds to pause before each path (the self-check paces its fixtures with it); 0 by default.
double captureDelayPerItem();
void setCaptureDelayPerItem(double seconds);

// Shared with the move to the Trash.
// mode "permanent" or "trash"; size in KiB, "0" or "unknown". Fields are escaped so that no
// name can break or forge a line.
void appendAuditLine(std::string_view status, std::string_view sizeField, std::string_view path, std::string_view mode);
std::string deletionErrorReason(const std::error_code& error);
// Tab, line feed, carriage return and backslash written as \t, \n, \r and \\.
std::string escapeAuditField(std::string_view field);

// Removes the entry of a held folder (a file, link or whole folder) without following any symbolic
// link and without leaving the mount of the item itself; an item that is a mount point is left
// alone. `expected` is the item's identity when it was examined; a different object found there
// now is not touched. Returns 0 or an errno value.
int removeEntry(const HeldPath::Parent& parent, const struct stat* expected);
// The same for a path, whose folder is held first (see HeldPath::openParent).
int removeItem(const std::string& path, const struct stat* expected);

} // namespace SafeDelete
} // namespace zelvo
