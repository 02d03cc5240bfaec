#pragma once

#include "CancelToken.h"
#include "CleanRecords.h"
#include "FileScanner.h"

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
    bool operator==(const Outcome&) const = default;
};

// One file at a time on the caller's thread; one audit line with mode "trash" per attempt.
Outcome trash(const std::vector<FoundFile>& files, const CancelTokenPtr& cancel = nullptr);

// The selected files of each group, leaving the oldest copy when a whole group is selected.
std::vector<FoundFile> duplicatesToTrash(const std::vector<DuplicateGroup>& groups, const std::set<std::string>& selected);

} // namespace FileTrash
} // namespace zelvo
