#pragma once

#include "base/CancelToken.h"
#include "files/FileScanner.h"
#include "records/CleanRecords.h"
#include "records/ItemIdentity.h"

#include <optional>

#include <set>
#include <string>
#include <vector>

namespace zelvo {

// Moves files chosen on the file page to the user's Trash, after the same pre-flight as any deletion.
namespace FileTrash {

struct Outcome {
    std::vector<std::string> moved;
    int64_t movedBytes = 0;
    std::vector<CleanFailure> failed;
    // Some audit line could not be written: the caller tells the user (SafeDelete::auditWarning).
    bool auditIncomplete = false;
    bool operator==(const Outcome&) const = default;
};

// What the file scan measured of a file: none for a record that carries no inode.
std::optional<ItemIdentity> identityOf(const FoundFile& file);

// One file at a time on the caller's thread, each judged and moved where its folder, held open
// once, really is; a file that is no longer the one the scan measured is refused as changed. The
// audit log gets a "begin" line with mode "trash" before each move and its outcome after (refusals
// one line). The Trash records where the file really was, so a restore puts it back there.
Outcome trash(const std::vector<FoundFile>& files, const CancelTokenPtr& cancel = nullptr);

// The selected files of each group, leaving the oldest copy when a whole group is selected.
std::vector<FoundFile> duplicatesToTrash(const std::vector<DuplicateGroup>& groups, const std::set<std::string>& selected);

} // namespace FileTrash
} // namespace zelvo
