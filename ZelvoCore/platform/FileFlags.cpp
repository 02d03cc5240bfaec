#include "platform/FileFlags.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zelvo::platform {

namespace {

class LinuxFileFlags final : public FileFlags {
public:
    std::optional<Flags> flags(const std::string& path) override
    {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return std::nullopt;
        // Only files and folders carry these flags; opening anything else could block or act.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            return Flags{};
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        int value = 0;
        const int rc = ::ioctl(fd, FS_IOC_GETFLAGS, &value);
        ::close(fd);
        if (rc != 0)
            return std::nullopt;
        return Flags{(value & FS_IMMUTABLE_FL) != 0, (value & FS_APPEND_FL) != 0};
    }

    // POSIX access-control lists have only allow entries.
    bool hasDenyEntry(const std::string&, AclPermission) override { return false; }

    int statAt(int dirFd, const char* name, struct stat* out) override
    {
        return ::fstatat(dirFd, name, out, AT_SYMLINK_NOFOLLOW);
    }
};

} // namespace

std::shared_ptr<FileFlags> FileFlags::makeDefault() { return std::make_shared<LinuxFileFlags>(); }

} // namespace zelvo::platform
