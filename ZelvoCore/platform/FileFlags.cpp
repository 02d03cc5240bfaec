#include "platform/FileFlags.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>

namespace zelvo::platform {

namespace {

class LinuxFileFlags final : public FileFlags {
public:
    std::optional<Flags> flags(const std::string& path) override { return flagsAt(AT_FDCWD, path.c_str()); }

    // POSIX access-control lists have only allow entries.
    bool hasDenyEntry(const std::string&, AclPermission) override { return false; }

    int statAt(int dirFd, const char* name, struct stat* out) override
    {
        return ::fstatat(dirFd, name, out, AT_SYMLINK_NOFOLLOW);
    }
};

} // namespace

std::optional<FileFlags::Flags> FileFlags::flagsAt(int dirFd, const char* name)
{
    // The file system reports the flags without the item being opened, so they are seen on
    // items the user may not read, and no probe of ours shows up as a holder of the file.
    struct statx sx {};
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) != 0)
        return std::nullopt;
    constexpr uint64_t wanted = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if ((sx.stx_attributes_mask & wanted) == wanted)
        return Flags{(sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0, (sx.stx_attributes & STATX_ATTR_APPEND) != 0};
    // Only files and folders carry these flags; opening anything else could block or act.
    if (!S_ISREG(sx.stx_mode) && !S_ISDIR(sx.stx_mode))
        return Flags{};
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    int value = 0;
    const int rc = ::ioctl(fd, FS_IOC_GETFLAGS, &value);
    ::close(fd);
    if (rc != 0)
        return std::nullopt;
    return Flags{(value & FS_IMMUTABLE_FL) != 0, (value & FS_APPEND_FL) != 0};
}

int FileFlags::openAt(int dirFd, const char* name, int flags) { return ::openat(dirFd, name, flags); }

std::optional<uint64_t> FileFlags::mountId(int dirFd, const char* name)
{
    // A bind mount of the same file system keeps its device number; only the mount id tells it.
    struct statx sx {};
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] ? 0 : AT_EMPTY_PATH), STATX_MNT_ID, &sx) != 0
        || (sx.stx_mask & STATX_MNT_ID) == 0)
        return std::nullopt;
    return sx.stx_mnt_id;
}

std::shared_ptr<FileFlags> FileFlags::makeDefault() { return std::make_shared<LinuxFileFlags>(); }

} // namespace zelvo::platform
