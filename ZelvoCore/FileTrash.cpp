#include "FileTrash.h"

#include "Deletability.h"
#include "LiveCacheGuard.h"
#include "SafeDelete.h"
#include "platform/Trash.h"

#include <system_error>

namespace zelvo::FileTrash {

Outcome trash(const std::vector<FoundFile>& files, const CancelTokenPtr& cancel)
{
    Outcome outcome;
    auto& guard = LiveCacheGuard::shared();
    guard.beginBatch();
    auto trashCan = platform::Trash::current();
    for (const FoundFile& file : files) {
        if (isCancelled(cancel))
            break;
        if (auto rejection = Deletability::check(file.path, guard)) {
            outcome.failed.push_back(CleanFailure{file.path, rejection->detail});
            if (file.path.starts_with('/')) // the audit log records absolute paths only
                SafeDelete::appendAuditLine("refused", "0", file.path, "trash");
            continue;
        }
        if (const int error = trashCan->moveToTrash(file.path); error != 0) {
            outcome.failed.push_back(
                CleanFailure{file.path, SafeDelete::deletionErrorReason(std::error_code(error, std::generic_category()))});
            SafeDelete::appendAuditLine("failed", "0", file.path, "trash");
            continue;
        }
        outcome.moved.push_back(file.path);
        outcome.movedBytes += file.sizeBytes;
        SafeDelete::appendAuditLine("ok", std::to_string(file.sizeBytes / 1024), file.path, "trash");
    }
    return outcome;
}

std::vector<FoundFile> duplicatesToTrash(const std::vector<DuplicateGroup>& groups, const std::set<std::string>& selected)
{
    std::vector<FoundFile> out;
    for (const DuplicateGroup& group : groups) {
        std::vector<const FoundFile*> chosen;
        for (const FoundFile& f : group.files)
            if (selected.count(f.path))
                chosen.push_back(&f);
        // A group always keeps one copy: the oldest.
        const size_t skip = !group.files.empty() && chosen.size() == group.files.size() ? 1 : 0;
        for (size_t i = skip; i < chosen.size(); ++i)
            out.push_back(*chosen[i]);
    }
    return out;
}

} // namespace zelvo::FileTrash
