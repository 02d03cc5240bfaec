#include "platform/MountProbe.h"

#include "platform/SysFiles.h"

#include <algorithm>
#include <set>
#include <mutex>
#include <system_error>
#include <thread>

namespace zelvo::MountProbe {

namespace {

// File systems on a disk, for types the kernel's list does not name because their module is not
// loaded yet.
constexpr std::string_view kDiskTypes[] = {"ext2", "ext3", "ext4", "vfat", "msdos", "exfat", "ntfs", "ntfs3", "btrfs",
    "xfs", "f2fs", "jfs", "reiserfs", "nilfs2", "hfs", "hfsplus", "apfs", "udf", "iso9660", "bcachefs", "zfs"};

// Network and cluster file systems, by the kernel and in user space: a look may wait on a server.
constexpr std::string_view kNetworkTypes[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "ceph", "glusterfs",
    "afs", "lustre", "gfs2", "ocfs2", "orangefs", "beegfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.gcsfuse",
    "fuse.davfs", "fuse.curlftpfs", "fuse.glusterfs", "fuse.cephfs", "fuse.gvfsd-fuse", "fuse.portal", "fuse.juicefs",
    "fuse.goofys", "fuse.blobfuse", "fuse.blobfuse2", "fuse.mountpoint-s3", "fuse.onedriver", "fuse.google-drive-ocamlfuse"};

template <size_t N>
bool listed(const std::string_view (&list)[N], std::string_view type)
{
    return std::find(std::begin(list), std::end(list), type) != std::end(list);
}

// Looks that have not finished, by mount, across calls: a stuck one is never joined by another.
std::mutex& runningLock()
{
    static std::mutex lock;
    return lock;
}

std::set<std::string>& runningLooks()
{
    static auto* looks = new std::set<std::string>();
    return *looks;
}

std::string keyOf(const platform::MountEntry& mount) { return mount.device + '\n' + mount.fsType + '\n' + mount.mountPoint; }

} // namespace

std::vector<platform::MountEntry> read(const std::string& table)
{
    const auto text = platform::sysfiles::read(table);
    return text ? platform::parseMountInfo(*text) : std::vector<platform::MountEntry>{};
}

bool userSpace(std::string_view type) { return type == "fuse" || type == "fuseblk" || type.starts_with("fuse."); }

bool network(std::string_view type) { return listed(kNetworkTypes, type); }

bool blockBacked(std::string_view type, std::string_view kernelTypes)
{
    // "nodev\ttmpfs" for a type without a device, "\text4" for one on a block device.
    for (auto line : platform::sysfiles::split(kernelTypes, '\n')) {
        const auto fields = platform::sysfiles::fields(line);
        if (fields.size() == 1 && fields[0] == type)
            return true;
        if (fields.size() == 2 && fields[1] == type)
            return false;
    }
    return listed(kDiskTypes, type);
}

bool reachable(const platform::MountEntry& mount, const Reach& reach, std::string_view kernelTypes)
{
    if (mount.readOnly || network(mount.fsType))
        return false;
    if (userSpace(mount.fsType))
        return reach.userSpace;
    return mount.fsType == "tmpfs" || blockBacked(mount.fsType, kernelTypes);
}

namespace detail {

bool claim(const platform::MountEntry& mount)
{
    std::lock_guard guard(runningLock());
    return runningLooks().insert(keyOf(mount)).second;
}

void release(const platform::MountEntry& mount)
{
    std::lock_guard guard(runningLock());
    runningLooks().erase(keyOf(mount));
}

bool startDetached(std::function<void()> work)
{
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace detail

size_t looksStillRunning()
{
    std::lock_guard guard(runningLock());
    return runningLooks().size();
}

} // namespace zelvo::MountProbe
