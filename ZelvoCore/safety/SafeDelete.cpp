#include "safety/SafeDelete.h"

#include "base/FileIO.h"
#include "base/SizeMeter.h"
#include "platform/FileFlags.h"
#include "platform/HeldPath.h"
#include "safety/LiveCacheGuard.h"
#include "safety/PathPolicy.h"
#include "store/AppPaths.h"
#include "text/I18n.h"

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

using fileio::UniqueFd;
using HeldPath::sameObject;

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
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return buf;
}

// The mount of the removed folder: what removal may not leave.
struct Bounds {
    dev_t device;
    std::optional<uint64_t> mount;
};

bool leavesBounds(platform::FileFlags& files, int openedDir, const Bounds& bounds)
{
    if (!bounds.mount)
        return false;
    const auto mount = files.mountId(openedDir, "");
    return !mount || *mount != *bounds.mount;
}

// The names in an open folder, "." and ".." left out. 0 or an errno value.
int listNames(int dirFd, std::vector<std::string>& names)
{
    const int listFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return errno;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        const int error = errno;
        ::close(listFd);
        return error;
    }
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    return error;
}

// One folder on the way down: what it is, its name in its parent and the names still to remove.
struct Frame {
    ObjectId self;
    std::string name;
    std::vector<std::string> names;
    size_t next = 0;
};

ObjectId idOf(const struct stat& st) { return ObjectId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}; }

// Empties and removes the folder `name` of `parentFd` (already opened as `top`), one level at a time
// without recursion: only the folder being emptied is held open, and the way back up goes through
// "..", which must be the folder that was come down from. Nothing below a symbolic link, on another
// device or on another mount (a bind mount of the same file system keeps the device) is touched.
int removeTree(int parentFd, const std::string& topName, UniqueFd top, const struct stat& topStat, const Bounds& bounds,
    platform::FileFlags& files)
{
    std::vector<Frame> stack;
    stack.push_back(Frame{idOf(topStat), topName, {}, 0});
    if (const int error = listNames(top.get(), stack.back().names); error != 0)
        return error;
    UniqueFd current = std::move(top);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.names.size()) {
            const std::string& name = frame.names[frame.next++];
            struct stat st {};
            if (files.statAt(current.get(), name.c_str(), &st) != 0) {
                if (errno == ENOENT)
                    continue;
                return errno;
            }
            if (!S_ISDIR(st.st_mode)) {
                if (::unlinkat(current.get(), name.c_str(), 0) != 0 && errno != ENOENT)
                    return errno;
                continue;
            }
            if (st.st_dev != bounds.device)
                return EXDEV; // a mount point: what lies beyond belongs to another volume
            UniqueFd sub(files.openAt(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub)
                return errno;
            struct stat opened {};
            if (::fstat(sub.get(), &opened) != 0)
                return errno;
            if (!sameObject(opened, st))
                return EAGAIN; // replaced between the look and the open
            if (leavesBounds(files, sub.get(), bounds))
                return EXDEV;
            Frame child{idOf(st), name, {}, 0};
            if (const int error = listNames(sub.get(), child.names); error != 0)
                return error;
            current = std::move(sub);
            stack.push_back(std::move(child));
            continue;
        }
        // This folder is empty now: go back up and remove it from there.
        const Frame done = std::move(frame);
        stack.pop_back();
        if (stack.empty()) {
            current.reset();
            if (::unlinkat(parentFd, done.name.c_str(), AT_REMOVEDIR) != 0)
                return errno;
            return 0;
        }
        UniqueFd up(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!up)
            return errno;
        struct stat upStat {};
        if (::fstat(up.get(), &upStat) != 0)
            return errno;
        if (idOf(upStat) != stack.back().self)
            return EAGAIN; // the folder was moved while it was emptied
        current = std::move(up);
        struct stat entry {};
        if (files.statAt(current.get(), done.name.c_str(), &entry) != 0) {
            if (errno == ENOENT)
                continue;
            return errno;
        }
        if (idOf(entry) != done.self)
            return EAGAIN;
        if (::unlinkat(current.get(), done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            return errno;
    }
    return 0;
}

Event failure(const std::string& path, std::string reason) { return Event{path, false, 0, std::move(reason)}; }

// The lines of one attempt; notes whether each was written.
struct Audit {
    bool complete = true;
    void line(std::string_view status, std::string_view size, const std::string& path)
    {
        complete = appendAuditLine(status, size, path, "permanent") && complete;
    }
};

Event gone(const std::string& path, Audit& audit)
{
    audit.line("ok", "0", path);
    return Event{path, true, 0, std::nullopt, true};
}

Event unexaminable(const std::string& path, int error, Audit& audit)
{
    audit.line("error", "unknown", path);
    return failure(path, errnoText(error));
}

Event rejected(const std::string& path, const std::string& message, Audit& audit)
{
    audit.line("rejected", "0", path);
    return failure(path, L("路径校验未通过：{0}", message));
}

// A path into the held folder that does not resolve the ancestors again.
std::string throughHeldFolder(const HeldPath::Parent& parent)
{
    return "/proc/self/fd/" + std::to_string(parent.fd.get()) + "/" + parent.name;
}

// Judges and removes the held folder's entry, found there as `before`: it must still be the object
// measured (when an identity is given), and the policy judges where the folder really is as well as
// the path as given.
Event removeHeld(const std::string& path, const HeldPath::Parent& parent, const struct stat& before,
    const std::optional<ItemIdentity>& identity, const DeletionGuard* guard, const DeletionGuard::Claim& claim, Audit& audit)
{
    if (identity && !HeldPath::matches(*identity, parent, before)) {
        audit.line("rejected", "0", path);
        return failure(path, changedSinceScanText());
    }
    if (const auto verdict = PathPolicy::validate(path, nullptr); !verdict.isAllowed())
        return rejected(path, verdict.message, audit);
    const std::string normalized = PathPolicy::normalize(path);
    const std::string place = parent.place();
    if (PathPolicy::privateAlias(place) != PathPolicy::privateAlias(normalized))
        if (const auto verdict = PathPolicy::validate(place, nullptr); !verdict.isAllowed())
            return rejected(path, verdict.message, audit);
    if (guard)
        if (const auto refusal = guard->checkHeld(path, place, claim))
            return rejected(path, DeletionGuard::text(*refusal), audit);

    const auto size = SizeMeter::measure(throughHeldFolder(parent));
    const std::string sizeField = size ? std::to_string(*size / 1024) : "unknown";
    // Written before anything goes: a run killed during the removal still shows what it started.
    audit.line("begin", sizeField, path);
    const int error = removeEntry(parent, &before);
    if (error == 0) {
        audit.line("ok", sizeField, path);
        return Event{path, true, size.value_or(0), std::nullopt};
    }
    audit.line("error", sizeField, path);
    return failure(path, removalErrorReason(parent, before, error));
}

CompanionEvent asCompanion(const Event& event) { return CompanionEvent{event.path, event.ok, event.bytes, event.reason}; }

// The companion of a target whose item is gone now, from its folder beside the item's held one.
CompanionEvent removeCompanion(const std::string& path, const HeldPath::Parent& item, const Companion& companion,
    const DeletionGuard* guard, Audit& audit)
{
    const std::string& other = companion.path;
    if (other.empty() || other.front() != '/' || other.find('\0') != std::string::npos)
        return asCompanion(failure(other, L("非绝对路径")));
    HeldPath::Opened opened = HeldPath::openSibling(item, path, other);
    if (!opened.parent) {
        if (opened.error == ENOENT)
            return asCompanion(gone(other, audit));
        // Not a real folder beside the item any more (a link put in its place, say): never followed.
        audit.line("rejected", "0", other);
        return asCompanion(failure(other, opened.error == ELOOP || opened.error == ENOTDIR || opened.error == EXDEV
                                              ? changedSinceScanText()
                                              : errnoText(opened.error)));
    }
    struct stat before {};
    if (platform::FileFlags::current()->statAt(opened.parent->fd.get(), opened.parent->name.c_str(), &before) != 0) {
        const int error = errno;
        return asCompanion(error == ENOENT ? gone(other, audit) : unexaminable(other, error, audit));
    }
    if (!S_ISREG(before.st_mode)) {
        audit.line("rejected", "0", other);
        return asCompanion(failure(other, changedSinceScanText()));
    }
    return asCompanion(removeHeld(other, *opened.parent, before, companion.identity, guard, {}, audit));
}

// The item is examined, judged and removed at one place: its folder is held open once, and the
// policy judges where that folder really is as well as the path as given.
Event deleteOne(const Target& target, Audit& audit)
{
    const std::string& path = target.path;
    if (path.empty() || path.front() != '/')
        return failure(path, L("非绝对路径"));

    const std::string normalized = PathPolicy::normalize(path);
    const std::string name = normalized.substr(normalized.rfind('/') + 1);
    // A NUL byte, the root or a dotted name: nothing to hold; the policy refuses these.
    if (path.find('\0') != std::string::npos || name.empty() || name == "." || name == "..") {
        const auto verdict = PathPolicy::validate(path, nullptr);
        return verdict.isAllowed() ? unexaminable(path, EINVAL, audit) : rejected(path, verdict.message, audit);
    }

    HeldPath::Opened opened = HeldPath::openParent(path);
    if (opened.untrustedLink)
        return rejected(path, L("路径经过可被他人替换的符号链接"), audit);
    if (!opened.parent)
        return opened.error == ENOENT || opened.error == ENOTDIR ? gone(path, audit) : unexaminable(path, opened.error, audit);
    const HeldPath::Parent& parent = *opened.parent;
    struct stat before {};
    Event event;
    if (platform::FileFlags::current()->statAt(parent.fd.get(), parent.name.c_str(), &before) != 0) {
        const int error = errno;
        event = error == ENOENT || error == ENOTDIR ? gone(path, audit) : unexaminable(path, error, audit);
    } else {
        event = removeHeld(path, parent, before, target.identity, target.guard, target.claim, audit);
    }
    // What described the item goes once the item is gone, also when it was gone already.
    if (event.ok && target.companion)
        event.companion = removeCompanion(path, parent, *target.companion, target.guard, audit);
    return event;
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
    if (expected && !sameObject(st, *expected))
        return EAGAIN; // not the object that was examined and judged

    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parentFd, name, 0) == 0 ? 0 : errno;
    UniqueFd dir(files->openAt(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir)
        return errno;
    struct stat opened {};
    if (::fstat(dir.get(), &opened) != 0 || !sameObject(opened, st))
        return EAGAIN;
    // A folder that is itself a mount point is not emptied: what shows there lives elsewhere, and
    // the folder could not be removed anyway.
    const Bounds bounds{st.st_dev, files->mountId(dir.get(), "")};
    if (const auto parentMount = files->mountId(parentFd, ""); bounds.mount && parentMount && *bounds.mount != *parentMount)
        return EBUSY;
    return removeTree(parentFd, parent.name, std::move(dir), st, bounds, *files);
}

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
    case EXDEV:
        return L("其中有另一个卷的挂载点，未删除");
    case EMFILE:
    case ENFILE:
        return L("同时打开的文件太多，请稍后重试");
    case ENOSPC:
        return L("磁盘空间不足");
    case EDQUOT:
        return L("超出磁盘配额");
    case ELOOP:
        return L("路径中的符号链接过多或不可信");
    case ENOTDIR:
        return L("路径中的某一级不是文件夹");
    case EISDIR:
        return L("这是一个文件夹");
    case EINVAL:
        return L("无效的路径");
    case EAGAIN:
        return L("处理过程中该项目被替换，已跳过");
    case ENOMEM:
        return L("内存不足");
    case EEXIST:
        return L("同名项目已存在");
    case ESTALE:
        return L("网络文件已失效，请重新扫描");
    case ETXTBSY:
        return L("程序文件正在运行");
    case EOPNOTSUPP:
    case ENOSYS:
        return L("此文件系统不支持该操作");
    // A network share or a user-space file system whose server or helper went away.
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ECONNABORTED:
    case ECONNRESET:
    case ENOLINK:
    case EREMOTEIO:
        return L("所在的卷已断开连接或无法访问，请重新连接后再试");
    case EUCLEAN:
        return L("文件系统已损坏，需要先检查修复");
    case EMLINK:
        return L("目标文件夹中的项目已达上限");
    case EFBIG:
    case EOVERFLOW:
        return L("文件太大，无法处理");
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return L("设备不可用");
    case EINTR:
        return L("操作被中断，请重试");
    default:
        return L("删除失败（错误码 {0}）", code);
    }
}

std::string changedSinceScanText() { return L("扫描后已发生变化，请重新扫描"); }

std::string auditWarning() { return L("删除审计日志无法写入（{0}），本次操作的记录不完整", AppPaths::auditLog().string()); }

std::string deletionErrorReason(const std::error_code& error)
{
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return errnoText(error.value());
    return error.message();
}

std::string removalErrorReason(const HeldPath::Parent& parent, const struct stat& item, int error)
{
    if (error == EBUSY && S_ISDIR(item.st_mode)) {
        auto files = platform::FileFlags::current();
        struct stat folder {};
        const auto itemMount = files->mountId(parent.fd.get(), parent.name.c_str());
        const auto parentMount = files->mountId(parent.fd.get(), "");
        const bool ownMount = (itemMount && parentMount && *itemMount != *parentMount)
            || (::fstat(parent.fd.get(), &folder) == 0 && folder.st_dev != item.st_dev);
        if (ownMount)
            return L("这是一个挂载点，未删除");
    }
    return errnoText(error);
}

double captureDelayPerItem() { return g_captureDelay.load(); }
void setCaptureDelayPerItem(double seconds) { g_captureDelay.store(seconds); }

std::string escapeAuditField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (char c : field) {
        switch (c) {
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

bool appendAuditLine(std::string_view status, std::string_view sizeField, std::string_view path, std::string_view mode)
{
    const std::string line = escapeAuditField(utcTimestamp()) + "\t" + escapeAuditField(mode) + "\t"
        + escapeAuditField(sizeField) + "\t" + escapeAuditField(status) + "\t" + escapeAuditField(path) + "\n";
    const std::filesystem::path log = AppPaths::auditLog();
    std::lock_guard guard(auditLock());
    if (!fileio::makePrivateFolders(log.parent_path().string()))
        return false;
    // Neither the log nor its own folder is ever reached through a symbolic link, and nothing but
    // a regular file is written to (a FIFO put there must not block the deletion).
    UniqueFd folder(::open(log.parent_path().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return false;
    UniqueFd fd(::openat(folder.get(), log.filename().c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return fileio::writeAll(fd.get(), line);
}

Outcome deleteTargets(const std::vector<Target>& targets, const CancelTokenPtr& cancel, const EachCallback& onEach)
{
    LiveCacheGuard::shared().beginBatch();
    Outcome outcome;
    for (const Target& target : targets) {
        if (isCancelled(cancel)) {
            outcome.cancelled = true;
            break;
        }
        if (const double delay = captureDelayPerItem(); delay > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        Audit audit;
        const Event event = deleteOne(target, audit);
        outcome.auditIncomplete = outcome.auditIncomplete || !audit.complete;
        if (event.ok) {
            outcome.removed.push_back(target.path);
            outcome.releasedBytes += event.bytes;
        } else {
            outcome.failed.push_back(CleanFailure{target.path, event.reason.value_or(L("删除失败"))});
        }
        if (onEach)
            onEach(event);
    }
    return outcome;
}

Outcome deletePaths(const std::vector<std::string>& paths, const CancelTokenPtr& cancel, const EachCallback& onEach)
{
    std::vector<Target> targets;
    targets.reserve(paths.size());
    for (const std::string& path : paths)
        targets.push_back(Target{path, std::nullopt});
    return deleteTargets(targets, cancel, onEach);
}

} // namespace zelvo::SafeDelete
