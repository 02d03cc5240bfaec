#pragma once

#include "base/CancelToken.h"
#include "platform/HeldPath.h"
#include "records/CleanRecords.h"
#include "records/ItemIdentity.h"
#include "safety/DeletionGuard.h"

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

// What became of a target's companion file (see Target).
struct CompanionEvent {
    std::string path;
    bool ok = false; // removed, or absent already
    int64_t bytes = 0;
    std::optional<std::string> reason;
    bool operator==(const CompanionEvent&) const = default;
};

struct Event {
    std::string path; // exactly as passed in
    bool ok = false;  // gone now: removed, or absent already
    int64_t bytes = 0;
    std::optional<std::string> reason;
    bool alreadyGone = false; // ok, but nothing was there to remove
    std::optional<CompanionEvent> companion{};
    bool operator==(const Event&) const = default;
};

struct Outcome {
    std::vector<std::string> removed;
    int64_t releasedBytes = 0;
    std::vector<CleanFailure> failed;
    bool cancelled = false;
    // Some audit line could not be written: the caller tells the user (auditWarning).
    bool auditIncomplete = false;
};

// A path to delete together with what the scan that offered it measured there. With an identity,
// the path is resolved once more, right before the removal, and whatever it leads to must still be
// that object: anything else (an ancestor swapped for a link, the item replaced) is refused as
// changed and never touched. Links that were on the way when the scan measured keep working.
// Without one, the item found there now is removed (callers that never scanned).
//
// With a guard, the guard judges the path and the place the held folder really is right before
// the removal, as the rule that proposed it claimed it; the guard must outlive the call.
//
// A companion is a file that describes the target and goes with it once the target is gone: the
// Trash's info file of an entry. It is removed right after the target, through the same checks
// (the guard's too), only while it is still the file measured (identity), and only in a real
// folder beside the target's own (see HeldPath::openSibling), never by its path alone.
struct Companion {
    std::string path;
    ItemIdentity identity;
};

struct Target {
    std::string path;
    std::optional<ItemIdentity> identity;
    const DeletionGuard* guard = nullptr;
    DeletionGuard::Claim claim{};
    std::optional<Companion> companion{};
};

using EachCallback = std::function<void(const Event&)>;

// One target after another on the caller's thread; the callback runs once per attempted path,
// after the outcome holds it. Each removal is written to the audit log twice: a "begin" line
// before anything is removed, and its outcome after.
Outcome deleteTargets(const std::vector<Target>& targets, const CancelTokenPtr& cancel = nullptr,
    const EachCallback& onEach = nullptr);
// The same for paths without a measured identity.
Outcome deletePaths(const std::vector<std::string>& paths, const CancelTokenPtr& cancel = nullptr,
    const EachCallback& onEach = nullptr);

// The user message for a system error code.
std::string errnoText(int32_t code);
// The reason of an item that is no longer what its scan measured.
std::string changedSinceScanText();
// The warning a user sees when some audit line was lost, naming the log.
std::string auditWarning();

// Seconds to pause before each path (the self-check paces its fixtures with it); 0 by default.
double captureDelayPerItem();
void setCaptureDelayPerItem(double seconds);

// Shared with the move to the Trash.
// mode "permanent" or "trash"; size in KiB, "0" or "unknown". Fields are escaped so that no
// name can break or forge a line. False when the line could not be written (the log is never
// opened through a symbolic link, nor created in a folder reached through one).
bool appendAuditLine(std::string_view status, std::string_view sizeField, std::string_view path, std::string_view mode);
std::string deletionErrorReason(const std::error_code& error);
// The reason of a failed removal of the held folder's entry: a mount point is named as one, every
// other code as errnoText says.
std::string removalErrorReason(const HeldPath::Parent& parent, const struct stat& item, int error);
// Tab, line feed, carriage return and backslash written as \t, \n, \r and \\.
std::string escapeAuditField(std::string_view field);

// Removes the entry of a held folder (a file, link or whole folder) without following any symbolic
// link and without leaving the mount of the item itself; an item that is a mount point is left
// alone (EBUSY), and so is a folder holding one (EXDEV). `expected` is the item's status when it
// was examined; a different object found there now is not touched (EAGAIN). A tree of any depth
// is removed with a few descriptors open at a time. Returns 0 or an errno value.
int removeEntry(const HeldPath::Parent& parent, const struct stat* expected);
// The same for a path, whose folder is held first (see HeldPath::openParent).
int removeItem(const std::string& path, const struct stat* expected);

} // namespace SafeDelete
} // namespace zelvo
