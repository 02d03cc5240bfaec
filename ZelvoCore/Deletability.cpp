/*
 * Decides whether paths may be deleted and gives the reason when not. A path must pass the tests
 * in check in turn: absolute, not an app's own signed resource, accepted by the path policy, and
 * removable under the system's permissions; the first failure is the one reported. checkMany runs
 * the same tests on several threads, with one live-cache guard shared by all of them.
 */
#include "Deletability.h"

#include "FolderListing.h"
#include "I18n.h"
#include "LiveCacheGuard.h"
#include "Parallel.h"
#include "PathPolicy.h"
#include "PathText.h"
#include "platform/FileFlags.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace zelvo::Deletability {

namespace {

using Acl = platform::FileFlags::AclPermission;

// The text before the last "/"; "/" when that is empty.
std::string parentFolder(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

bool hasEntries(const std::string& folder) { return !FolderListing::names(folder, 1).empty(); }

} // namespace

bool lacksUnixPermission(const std::string& path)
{
    // Removing an item changes its folder, so write and search permission are needed on the
    // parent, whatever the item's own mode says.
    const std::string parent = parentFolder(path);
    if (::access(parent.c_str(), W_OK) != 0)
        return true;
    if (::access(parent.c_str(), X_OK) != 0)
        return true;
    struct stat st {};
    // An item that cannot be examined, such as one already gone, is not reported as a permission
    // problem.
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    // In a sticky folder (such as a shared temporary folder) only the item's owner, the folder's
    // owner and root may remove the item.
    if (struct stat folder {}; ::geteuid() != 0 && ::stat(parent.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX)
        && st.st_uid != ::geteuid() && folder.st_uid != ::geteuid())
        return true;
    const auto files = platform::FileFlags::current();
    if (auto flags = files->flags(path); flags && (flags->immutable || flags->appendOnly))
        return true;
    // A folder has to be emptied before it can be removed, and that takes write permission on the
    // folder itself. An empty one needs only its parent's.
    if (S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) != 0 && hasEntries(path))
        return true;
    if (files->hasDenyEntry(path, Acl::deleteItem))
        return true;
    return files->hasDenyEntry(parent, Acl::deleteChild);
}

std::optional<Rejection> check(std::string_view path, LiveCacheGuard& guard)
{
    const std::string text(path);
    if (!PathText::startsWith(path, "/"))
        return Rejection{text, PathRejectionReason::unsafe, L("非绝对路径")};
    if (PathPolicy::isSignedAppResource(path))
        return Rejection{text, PathRejectionReason::signedAppResource, L("应用自身的文件，删除会损坏应用")};
    const auto verdict = PathPolicy::validate(path, &guard);
    if (!verdict.isAllowed())
        return Rejection{text, verdict.reason, verdict.message};
    if (lacksUnixPermission(text))
        return Rejection{text, PathRejectionReason::permission,
            L("普通用户没有删除所需的 Unix 权限（父目录 {0}）", parentFolder(path))};
    return std::nullopt;
}

Report checkMany(const std::vector<std::string>& paths, const CancelTokenPtr& cancel)
{
    LiveCacheGuard& guard = LiveCacheGuard::shared();
    guard.beginBatch();
    Report report;
    std::mutex resultsLock;
    parallelFor(paths.size(), std::max(2u, std::thread::hardware_concurrency()), [&](size_t i) {
        // Paths skipped after a cancel appear in neither list, so a path missing from rejected
        // must not be taken as allowed.
        if (isCancelled(cancel))
            return;
        auto rejection = check(paths[i], guard);
        // Only storing the result is serialised; the check runs outside the lock. The rejected
        // list is therefore in order of completion, not of input.
        std::lock_guard lock(resultsLock);
        if (rejection)
            report.rejected.push_back(std::move(*rejection));
        else
            report.allowed.insert(paths[i]);
    });
    return report;
}

} // namespace zelvo::Deletability
