/*
 * Moves files picked from a file scan to the Trash one by one and gathers what was moved and what
 * was not in a single Outcome. trash() starts a guard batch, then passes the files to trashOne(),
 * which leaves at the first check that does not pass. The parent folder is opened once, and the
 * identity check, the deletability check and the move all work from that handle.
 * duplicatesToTrash() is separate: it turns selected paths into a file list of the kind trash()
 * takes.
 */
#include "files/FileTrash.h"

#include "platform/FileFlags.h"
#include "platform/HeldPath.h"
#include "platform/Trash.h"
#include "safety/Deletability.h"
#include "safety/LiveCacheGuard.h"
#include "safety/PathPolicy.h"
#include "safety/SafeDelete.h"
#include "text/I18n.h"

#include <system_error>

#include <sys/stat.h>

namespace zelvo::FileTrash {

namespace {

void audit(Outcome& outcome, std::string_view status, std::string_view size, const std::string& path)
{
    // The flag is set here and not cleared again, so one unwritten line marks the whole outcome.
    if (!SafeDelete::appendAuditLine(status, size, path, "trash"))
        outcome.auditIncomplete = true;
}

// Refused: no move, one "refused" line for an absolute path.
void refuse(Outcome& outcome, const std::string& path, const std::string& reason)
{
    outcome.failed.push_back(CleanFailure{path, reason});
    if (path.starts_with('/')) // the audit log records absolute paths only
        audit(outcome, "refused", "0", path);
}

// Needs no test for a leading slash, since trashOne() turns relative paths away before its first
// call.
void fail(Outcome& outcome, const std::string& path, const std::string& reason)
{
    outcome.failed.push_back(CleanFailure{path, reason});
    audit(outcome, "failed", "0", path);
}

// Judges the file where its held folder really is, then moves it from there.
void trashOne(Outcome& outcome, const FoundFile& file, LiveCacheGuard& guard, platform::Trash& trashCan)
{
    if (!file.path.starts_with('/'))
        return refuse(outcome, file.path, L("非绝对路径"));
    HeldPath::Opened opened = HeldPath::openParent(file.path);
    // Tested before the missing parent, so such a path is logged as refused and not as failed.
    if (opened.untrustedLink)
        return refuse(outcome, file.path, L("路径经过可被他人替换的符号链接"));
    if (!opened.parent)
        return fail(outcome, file.path, SafeDelete::errnoText(opened.error));
    const HeldPath::Parent& parent = *opened.parent;
    struct stat item {};
    if (platform::FileFlags::current()->statAt(parent.fd.get(), parent.name.c_str(), &item) != 0)
        return fail(outcome, file.path, SafeDelete::errnoText(errno));
    // A record without an inode has no identity and skips this comparison; the deletability check
    // still applies.
    if (const auto identity = identityOf(file); identity && !HeldPath::matches(*identity, parent, item))
        return refuse(outcome, file.path, SafeDelete::changedSinceScanText());
    const std::string place = parent.place();
    if (auto rejection = Deletability::checkHeld(file.path, place, parent.fd.get(), parent.name, guard))
        return refuse(outcome, file.path, rejection->detail);
    // Whole KiB, rounded down: 1,536 bytes are logged as "1", and less than 1,024 as "0".
    const std::string size = std::to_string(file.sizeBytes / 1024);
    audit(outcome, "begin", size, file.path);
    if (const int error = trashCan.moveEntryToTrash(parent, item, place); error != 0)
        return fail(outcome, file.path, SafeDelete::removalErrorReason(parent, item, error));
    outcome.moved.push_back(file.path);
    outcome.movedBytes += file.sizeBytes;
    audit(outcome, "ok", size, file.path);
}

} // namespace

std::optional<ItemIdentity> identityOf(const FoundFile& file)
{
    if (file.inode == 0)
        return std::nullopt;
    ItemIdentity identity;
    identity.object = ObjectId{static_cast<uint64_t>(file.device), file.inode};
    // The file finder offers regular files only.
    identity.type = S_IFREG;
    return identity;
}

Outcome trash(const std::vector<FoundFile>& files, const CancelTokenPtr& cancel)
{
    Outcome outcome;
    auto& guard = LiveCacheGuard::shared();
    guard.beginBatch();
    auto trashCan = platform::Trash::current();
    for (const FoundFile& file : files) {
        // A stop takes effect between files. The files not reached appear neither as moved nor as
        // failed.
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
        // chosen keeps the group's order, oldest first. With three of three selected, skip is 1
        // and the two newer files go; with two of three, skip is 0 and both go.
        for (size_t i = skip; i < chosen.size(); ++i)
            out.push_back(*chosen[i]);
    }
    return out;
}

} // namespace zelvo::FileTrash
