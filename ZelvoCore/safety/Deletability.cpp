#include "safety/Deletability.h"

#include "base/FileIO.h"
#include "base/Parallel.h"
#include "platform/FileFlags.h"
#include "safety/LiveCacheGuard.h"
#include "safety/PathPolicy.h"
#include "text/I18n.h"
#include "text/PathText.h"

#include <dirent.h>
#include <fcntl.h>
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

// Whether the folder `name` of an open folder holds anything; false when it cannot be listed.
bool hasEntriesAt(int dirFd, const std::string& name)
{
    fileio::UniqueFd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return false;
    DIR* dir = ::fdopendir(fd.get());
    if (!dir)
        return false;
    fd.release();
    bool any = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entryName = entry->d_name;
        if (entryName != "." && entryName != "..") {
            any = true;
            break;
        }
    }
    ::closedir(dir);
    return any;
}

} // namespace

bool lacksUnixPermissionAt(int parentFd, const std::string& name, const std::string& path)
{
    // Relative to the open folder, so a path longer than the system takes in one call is judged
    // like any other; the real user's rights count, as access() has them.
    if (::faccessat(parentFd, ".", W_OK, 0) != 0)
        return true;
    if (::faccessat(parentFd, ".", X_OK, 0) != 0)
        return true;
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // In a sticky folder (such as a shared temporary folder) only the item's owner, the folder's
    // owner and root may remove the item.
    if (struct stat folder {}; ::geteuid() != 0 && ::fstat(parentFd, &folder) == 0 && (folder.st_mode & S_ISVTX)
        && st.st_uid != ::geteuid() && folder.st_uid != ::geteuid())
        return true;
    const auto files = platform::FileFlags::current();
    if (auto flags = files->flagsAt(parentFd, name.c_str()); flags && (flags->immutable || flags->appendOnly))
        return true;
    if (S_ISDIR(st.st_mode) && ::faccessat(parentFd, name.c_str(), W_OK, 0) != 0 && hasEntriesAt(parentFd, name))
        return true;
    if (files->hasDenyEntry(path, Acl::deleteItem))
        return true;
    return files->hasDenyEntry(parentFolder(path), Acl::deleteChild);
}

bool lacksUnixPermission(const std::string& path)
{
    const std::string normalized = PathPolicy::normalize(path);
    const size_t slash = normalized.rfind('/');
    const std::string name = slash == std::string::npos ? normalized : normalized.substr(slash + 1);
    const fileio::UniqueFd parent = fileio::openPath(parentFolder(normalized), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!parent || name.empty())
        return true; // a folder that cannot be reached cannot be written in either
    return lacksUnixPermissionAt(parent.get(), name, normalized);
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

std::optional<Rejection> checkHeld(std::string_view path, const std::string& place, int parentFd, const std::string& name,
    LiveCacheGuard& guard)
{
    const std::string text(path);
    if (!PathText::startsWith(path, "/"))
        return Rejection{text, PathRejectionReason::unsafe, L("非绝对路径")};
    for (const std::string& judged : {text, place}) {
        if (PathPolicy::isSignedAppResource(judged))
            return Rejection{text, PathRejectionReason::signedAppResource, L("应用自身的文件，删除会损坏应用")};
        if (const auto verdict = PathPolicy::validate(judged, &guard); !verdict.isAllowed())
            return Rejection{text, verdict.reason, verdict.message};
        if (PathPolicy::privateAlias(PathPolicy::normalize(place)) == PathPolicy::privateAlias(PathPolicy::normalize(text)))
            break; // one place: judged once
    }
    if (lacksUnixPermissionAt(parentFd, name, place))
        return Rejection{text, PathRejectionReason::permission,
            L("普通用户没有删除所需的 Unix 权限（父目录 {0}）", parentFolder(text))};
    return std::nullopt;
}

Report checkMany(const std::vector<std::string>& paths, const CancelTokenPtr& cancel)
{
    LiveCacheGuard& guard = LiveCacheGuard::shared();
    guard.beginBatch();
    Report report;
    std::mutex resultsLock;
    parallelFor(paths.size(), std::max<size_t>(2, usableCores()), [&](size_t i) {
        if (isCancelled(cancel))
            return;
        // The live-cache probes below give up once the batch is stopped.
        const CancelScope scope(cancel);
        auto rejection = check(paths[i], guard);
        std::lock_guard lock(resultsLock);
        if (rejection)
            report.rejected.push_back(std::move(*rejection));
        else
            report.allowed.insert(paths[i]);
    });
    return report;
}

} // namespace zelvo::Deletability
