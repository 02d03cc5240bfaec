/*
 * Deletes files and folders permanently, one path at a time, and writes the audit log that goes
 * with it. deletePaths hands a path to deleteOne, which holds the parent folder open, consults the
 * policy, measures the size and passes the identity it examined to removeEntry. removeEntry
 * unlinks a plain entry, or empties a folder through the recursive removeContents before removing
 * it. Errors travel up as errno values, with 0 for success, until deleteOne turns them into an
 * Event that deletePaths sorts into the Outcome. One mutex serialises the log writes.
 */
#include "SafeDelete.h"

#include "AppPaths.h"
#include "FileIO.h"
#include "HeldPath.h"
#include "I18n.h"
#include "LiveCacheGuard.h"
#include "PathPolicy.h"
#include "SizeMeter.h"
#include "platform/FileFlags.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

namespace zelvo::SafeDelete {

namespace {

// Atomic, so another thread may change the pause while a batch runs; deletePaths reads it afresh
// before each path.
std::atomic<double> g_captureDelay{0.0};

std::mutex& auditLock()
{
    static std::mutex lock;
    return lock;
}

std::string utcTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts {};
    ::gmtime_r(&now, &parts);
    // The text takes 20 characters for a four-digit year, plus the closing NUL.
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return buf;
}

// Creates every missing folder of the path, private to the user.
void createPrivateFolders(const std::filesystem::path& folder)
{
    // Grows the path piece by piece: "/a/b" makes "/a", then "/a/b". A folder that exists already
    // keeps its mode, and the first real failure ends the loop silently, leaving the later open of
    // the log to fail.
    std::string current;
    for (const auto& part : folder) {
        const std::string piece = part.string();
        if (piece == "/") {
            current = "/";
            continue;
        }
        if (!current.empty() && current.back() != '/')
            current += '/';
        current += piece;
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

using HeldPath::sameObject;

// The error is copied into the parameter before close runs, since close may overwrite errno.
int closeKeepingError(int fd, int error)
{
    ::close(fd);
    return error;
}

// The mount of an open folder, and of the item's own folder: what removal may not leave.
struct Bounds {
    dev_t device;
    // Empty when the mount could not be determined; the device comparison is then the remaining
    // barrier.
    std::optional<uint64_t> mount;
};

// An unknown starting mount gives nothing to compare, so the answer is false. Once the start is
// known, a folder whose own mount cannot be read counts as outside.
bool leavesBounds(platform::FileFlags& files, int openedDir, const Bounds& bounds)
{
    if (!bounds.mount)
        return false;
    const auto mount = files.mountId(openedDir, "");
    return !mount || *mount != *bounds.mount;
}

// Empties the open folder. Nothing below a symbolic link, on another device or on another mount
// (a bind mount of the same file system keeps the device) is touched.
int removeContents(int dirFd, const Bounds& bounds, platform::FileFlags& files)
{
    // closedir closes the descriptor handed to fdopendir, so the listing gets a duplicate and
    // dirFd stays usable for the removals below.
    const int listFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return errno;
    DIR* dir = ::fdopendir(listFd);
    if (!dir)
        return closeKeepingError(listFd, errno);
    // All names are read before anything is removed, because changing a folder during readdir
    // makes the listing unpredictable. It also closes the listing descriptor before the recursion
    // goes deeper.
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart. It is read again before closedir can change it.
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    const int listError = errno;
    ::closedir(dir);
    if (listError != 0)
        return listError;

    for (const auto& name : names) {
        struct stat st {};
        if (files.statAt(dirFd, name.c_str(), &st) != 0) {
            // An entry that disappeared meanwhile is already in the wanted state, so ENOENT is no
            // error here or at the removals below.
            if (errno == ENOENT)
                continue;
            return errno;
        }
        // unlinkat removes a symbolic link itself, not its target.
        if (!S_ISDIR(st.st_mode)) {
            if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
                return errno;
            continue;
        }
        if (st.st_dev != bounds.device)
            return EXDEV; // a mount point: what lies beyond belongs to another volume
        const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            return errno;
        struct stat opened {};
        if (::fstat(sub, &opened) != 0)
            return closeKeepingError(sub, errno);
        if (!sameObject(opened, st))
            return closeKeepingError(sub, EAGAIN); // replaced between the look and the open
        if (leavesBounds(files, sub, bounds))
            return closeKeepingError(sub, EXDEV);
        // The first error ends the whole walk; what was removed before it stays removed. One
        // descriptor per nesting level is open at this point.
        if (const int error = removeContents(sub, bounds, files); error != 0)
            return closeKeepingError(sub, error);
        ::close(sub);
        // Fails with ENOTEMPTY when something was added to the folder after its names were read.
        if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            return errno;
    }
    return 0;
}

Event failure(const std::string& path, std::string reason) { return Event{path, false, 0, std::move(reason)}; }

// An absent item counts as success with zero bytes, because the state the caller asked for holds.
Event gone(const std::string& path)
{
    appendAuditLine("ok", "0", path, "permanent");
    return Event{path, true, 0, std::nullopt};
}

// The log says "unknown" rather than "0", since the item was never measured.
Event unexaminable(const std::string& path, int error)
{
    appendAuditLine("error", "unknown", path, "permanent");
    return failure(path, errnoText(error));
}

Event rejected(const std::string& path, const std::string& message)
{
    appendAuditLine("rejected", "0", path, "permanent");
    return failure(path, L("路径校验未通过：{0}", message));
}

// The item is examined, judged and removed at one place: its folder is held open once, and the
// policy judges where that folder really is as well as the path as given.
Event deleteOne(const std::string& path)
{
    // The one outcome of deleteOne that writes no audit line.
    if (path.empty() || path.front() != '/')
        return failure(path, L("非绝对路径"));

    const std::string normalized = PathPolicy::normalize(path);
    // For "/a/b" the last slash is at index 2, so the name starts at 3 and is "b". A trailing
    // slash would leave it empty.
    const std::string name = normalized.substr(normalized.rfind('/') + 1);
    // A NUL byte, the root or a dotted name: nothing to hold; the policy refuses these.
    if (path.find('\0') != std::string::npos || name.empty() || name == "." || name == "..") {
        // Even if the policy allows such a path, it is reported as EINVAL and nothing is removed.
        const auto verdict = PathPolicy::validate(path, nullptr);
        return verdict.isAllowed() ? unexaminable(path, EINVAL) : rejected(path, verdict.message);
    }

    HeldPath::Opened opened = HeldPath::openParent(path);
    if (opened.untrustedLink)
        return rejected(path, L("路径经过可被他人替换的符号链接"));
    // If a folder on the way is missing or is not a folder, the item cannot exist either, so both
    // codes count as gone.
    if (!opened.parent)
        return opened.error == ENOENT || opened.error == ENOTDIR ? gone(path) : unexaminable(path, opened.error);
    const HeldPath::Parent& parent = *opened.parent;
    // The identity recorded here goes to removeEntry, which refuses a different object that has
    // taken the name since.
    struct stat before {};
    if (platform::FileFlags::current()->statAt(parent.fd.get(), parent.name.c_str(), &before) != 0) {
        const int error = errno;
        return error == ENOENT || error == ENOTDIR ? gone(path) : unexaminable(path, error);
    }

    if (const auto verdict = PathPolicy::validate(path, nullptr); !verdict.isAllowed())
        return rejected(path, verdict.message);
    const std::string place = parent.place();
    // The real location gets its own verdict only when it differs from the normalized path after
    // both pass through privateAlias; either verdict can reject the item.
    if (PathPolicy::privateAlias(place) != PathPolicy::privateAlias(normalized))
        if (const auto verdict = PathPolicy::validate(place, nullptr); !verdict.isAllowed())
            return rejected(path, verdict.message);

    // Must come before the removal, after which there is nothing left to measure. The log takes
    // whole KiB, rounded down: 6656 bytes become "6".
    const auto size = SizeMeter::measure(place);
    const std::string sizeField = size ? std::to_string(*size / 1024) : "unknown";
    const int error = removeEntry(parent, &before);
    if (error == 0) {
        appendAuditLine("ok", sizeField, path, "permanent");
        // An unknown size adds nothing to the released total, although the log line says
        // "unknown".
        return Event{path, true, size.value_or(0), std::nullopt};
    }
    // A folder may be partly emptied by now; the event still reports zero bytes.
    appendAuditLine("error", sizeField, path, "permanent");
    return failure(path, deletionErrorReason(std::error_code(error, std::generic_category())));
}

} // namespace

int removeEntry(const HeldPath::Parent& parent, const struct stat* expected)
{
    auto files = platform::FileFlags::current();
    const int parentFd = parent.fd.get();
    const char* name = parent.name.c_str();
    struct stat st {};
    if (files->statAt(parentFd, name, &st) != 0)
        return errno;
    // A null `expected` skips this comparison; the one between the stat and the opened folder
    // below still applies.
    if (expected && !sameObject(st, *expected))
        return EAGAIN; // not the object that was examined and judged

    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parentFd, name, 0) == 0 ? 0 : errno;
    const int dirFd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return errno;
    struct stat opened {};
    if (::fstat(dirFd, &opened) != 0 || !sameObject(opened, st))
        return closeKeepingError(dirFd, EAGAIN);
    // A folder that is itself a mount point is not emptied: what shows there lives elsewhere, and
    // the folder could not be removed anyway.
    const Bounds bounds{st.st_dev, files->mountId(dirFd, "")};
    // Needs both mount ids; if either is unknown, the folder is not refused here.
    if (const auto parentMount = files->mountId(parentFd, ""); bounds.mount && parentMount && *bounds.mount != *parentMount)
        return closeKeepingError(dirFd, EBUSY);
    int error = removeContents(dirFd, bounds, *files);
    ::close(dirFd);
    // AT_REMOVEDIR removes an empty folder only, so this waits until the contents went without
    // error.
    if (error == 0 && ::unlinkat(parentFd, name, AT_REMOVEDIR) != 0)
        error = errno;
    return error;
}

// Neither consults the policy nor writes the audit log; both remain with the caller. A rejected
// link on the way is reported as ELOOP.
int removeItem(const std::string& path, const struct stat* expected)
{
    HeldPath::Opened opened = HeldPath::openParent(path);
    if (opened.untrustedLink)
        return ELOOP;
    if (!opened.parent)
        return opened.error;
    return removeEntry(*opened.parent, expected);
}

std::string errnoText(int32_t code)
{
    switch (code) {
    case EPERM:
        return L("操作不被允许（文件受系统保护，或属于其他用户）");
    case ENOENT:
        return L("文件已不存在");
    case EIO:
        return L("磁盘读写出错");
    case EACCES:
        return L("没有访问权限");
    case EBUSY:
        return L("文件正在被使用");
    case EROFS:
        return L("位于只读卷，无法删除");
    case ENAMETOOLONG:
        return L("路径过长");
    case ENOTEMPTY:
        return L("目录不为空（删除过程中有新文件写入）");
    // Codes used in this file without a text of their own, such as EXDEV, EAGAIN and ELOOP, end
    // here with their number.
    default:
        return L("删除失败（错误码 {0}）", code);
    }
}

std::string deletionErrorReason(const std::error_code& error)
{
    // Only in these two categories is the value an errno number that errnoText can look up.
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return errnoText(error.value());
    return error.message();
}

double captureDelayPerItem() { return g_captureDelay.load(); }
void setCaptureDelayPerItem(double seconds) { g_captureDelay.store(seconds); }

std::string escapeAuditField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (char c : field) {
        switch (c) {
        // The backslash is escaped too, so a name holding a backslash and a "t" stays distinct
        // from one holding a real tab.
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void appendAuditLine(std::string_view status, std::string_view sizeField, std::string_view path, std::string_view mode)
{
    // The column order is time, mode, size, status, path, which differs from the parameter order.
    const std::string line = escapeAuditField(utcTimestamp()) + "\t" + escapeAuditField(mode) + "\t"
        + escapeAuditField(sizeField) + "\t" + escapeAuditField(status) + "\t" + escapeAuditField(path) + "\n";
    const std::filesystem::path log = AppPaths::auditLog();
    // Held from folder creation to the write, so threads of this process cannot mix their lines.
    std::lock_guard guard(auditLock());
    createPrivateFolders(log.parent_path());
    // O_APPEND places each write at the current end even if another process has added to the log,
    // and O_NOFOLLOW refuses a log file that is a symbolic link.
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // a lost line never changes the outcome of a deletion
    fileio::writeAll(fd, line);
    ::close(fd);
}

Outcome deletePaths(const std::vector<std::string>& paths, const CancelTokenPtr& cancel, const EachCallback& onEach)
{
    LiveCacheGuard::shared().beginBatch();
    Outcome outcome;
    for (const auto& path : paths) {
        // Cancelling takes effect between items; one already begun is finished. The paths left
        // over appear in neither list.
        if (isCancelled(cancel)) {
            outcome.cancelled = true;
            break;
        }
        if (const double delay = captureDelayPerItem(); delay > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        const Event event = deleteOne(path);
        if (event.ok) {
            // Absent items land here too, so a path listed twice and deleted the first time is
            // recorded twice, the second time with zero bytes.
            outcome.removed.push_back(path);
            outcome.releasedBytes += event.bytes;
        } else {
            outcome.failed.push_back(CleanFailure{path, event.reason.value_or(L("删除失败"))});
        }
        if (onEach)
            onEach(event);
    }
    return outcome;
}

} // namespace zelvo::SafeDelete
