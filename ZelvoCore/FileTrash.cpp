/*
 * Moves chosen files to the Trash one at a time and gathers the results in one Outcome. Each file
 * is checked by its path, its parent folder is opened and held, and the entry is then examined and
 * moved through that held folder. Each way out of the per-file step records the file as moved or
 * failed. A separate selection step turns duplicate groups and selected paths into a list that can
 * be passed in here.
 */
#include "FileTrash.h"

#include "Deletability.h"
#include "HeldPath.h"
#include "I18n.h"
#include "LiveCacheGuard.h"
#include "PathPolicy.h"
#include "SafeDelete.h"
#include "platform/FileFlags.h"
#include "platform/Trash.h"

#include <system_error>

namespace zelvo::FileTrash {

namespace {

// Refused: no move, one "refused" line for an absolute path.
void refuse(Outcome& outcome, const std::string& path, const std::string& reason)
{
    outcome.failed.push_back(CleanFailure{path, reason});
    if (path.starts_with('/')) // the audit log records absolute paths only
        SafeDelete::appendAuditLine("refused", "0", path, "trash");
}

void fail(Outcome& outcome, const std::string& path, int error)
{
    outcome.failed.push_back(CleanFailure{path, SafeDelete::deletionErrorReason(std::error_code(error, std::generic_category()))});
    SafeDelete::appendAuditLine("failed", "0", path, "trash");
}

// Judges the file where its held folder really is, then moves it from there.
void trashOne(Outcome& outcome, const FoundFile& file, LiveCacheGuard& guard, platform::Trash& trashCan)
{
    if (auto rejection = Deletability::check(file.path, guard))
        return refuse(outcome, file.path, rejection->detail);
    // The parent stays open from here to the move, so the later steps act on this folder even if
    // the path is changed meanwhile.
    HeldPath::Opened opened = HeldPath::openParent(file.path);
    if (opened.untrustedLink)
        return refuse(outcome, file.path, L("路径经过可被他人替换的符号链接"));
    if (!opened.parent)
        return fail(outcome, file.path, opened.error);
    const HeldPath::Parent& parent = *opened.parent;
    struct stat item {};
    // Looks up the name relative to the held descriptor, not by path. errno is read straight away,
    // before another call can change it.
    if (platform::FileFlags::current()->statAt(parent.fd.get(), parent.name.c_str(), &item) != 0)
        return fail(outcome, file.path, errno);
    // If links led elsewhere, the first check judged the wrong path, so the real place is checked
    // too. The failure still names the path the caller passed.
    const std::string place = parent.place();
    if (PathPolicy::privateAlias(place) != PathPolicy::privateAlias(PathPolicy::normalize(file.path)))
        if (auto rejection = Deletability::check(place, guard))
            return refuse(outcome, file.path, rejection->detail);
    if (const int error = trashCan.moveEntryToTrash(parent, item, file.path); error != 0)
        return fail(outcome, file.path, error);
    outcome.moved.push_back(file.path);
    // The total keeps exact bytes, while the audit line gets whole KB rounded down: 2047 bytes is
    // logged as "1".
    outcome.movedBytes += file.sizeBytes;
    SafeDelete::appendAuditLine("ok", std::to_string(file.sizeBytes / 1024), file.path, "trash");
}

} // namespace

Outcome trash(const std::vector<FoundFile>& files, const CancelTokenPtr& cancel)
{
    Outcome outcome;
    auto& guard = LiveCacheGuard::shared();
    guard.beginBatch();
    auto trashCan = platform::Trash::current();
    for (const FoundFile& file : files) {
        // Files not reached after a cancel appear in neither list; earlier moves stay recorded.
        if (isCancelled(cancel))
            break;
        trashOne(outcome, file, guard, *trashCan);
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
        // With 3 of 3 files selected, skip is 1 and the last two go; with 2 of 3, both go. This
        // relies on group.files arriving oldest first, as nothing here sorts it.
        for (size_t i = skip; i < chosen.size(); ++i)
            out.push_back(*chosen[i]);
    }
    return out;
}

} // namespace zelvo::FileTrash
