/*
 * Answers a directory walk's questions about one entry: its status, its birth time and whether a
 * folder counts as a package. The Linux backend asks statx once for everything. When a required
 * field is left out, it falls back on the base class's fstatat version, which marks the birth time
 * as not looked up so that the caller asks creationDate separately. Neither way follows a symbolic
 * link.
 */
#include "platform/FileMetadata.h"

#include "text/Unicode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace zelvo::platform {
namespace {

// Folder extensions that macOS treats as packages; the scanner never looks inside them.
constexpr std::array kPackageExtensions = {
    "app", "appex", "bundle", "component", "dsym", "fcpbundle", "framework", "imovielibrary", "kext",
    "key", "logicx", "band", "mdimporter", "numbers", "pages", "photoslibrary", "playground", "plugin",
    "prefpane", "qlgenerator", "rtfd", "saver", "vst", "vst3", "xcodeproj", "xcworkspace", "xpc",
    "musiclibrary", "photolibrary", "aplibrary", "sparsebundle", "pkg", "mpkg", "wdgt", "workflow",
};

FileMetadata::Date dateOf(const struct statx_timestamp& t)
{
    using Date = FileMetadata::Date;
    // Added up in nanoseconds first, then cast to the clock's own unit, which may be coarser.
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
}

class LinuxFileMetadata final : public FileMetadata {
public:
    // One statx gives the status and the birth time together.
    bool entryStatus(int dirfd, const char* name, EntryStatus& out) override
    {
        struct statx sx {};
        if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
            return false;
        // statx can succeed without filling every requested field; stx_mask tells which ones are
        // valid. The birth time is not in this set because an entry is usable without it.
        constexpr unsigned kNeeded = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_BLOCKS | STATX_INO | STATX_MTIME;
        if ((sx.stx_mask & kNeeded) != kNeeded)
            return FileMetadata::entryStatus(dirfd, name, out);
        out.mode = sx.stx_mode;
        out.size = static_cast<int64_t>(sx.stx_size);
        out.blocks = static_cast<int64_t>(sx.stx_blocks);
        out.inode = sx.stx_ino;
        // Rebuilt into one number so that it compares equal to the st_dev the fallback stores.
        out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        out.modified = {static_cast<time_t>(sx.stx_mtime.tv_sec), static_cast<long>(sx.stx_mtime.tv_nsec)};
        // True even when no birth time comes back: the question has been answered, and
        // creationDate would ask the same one again.
        out.createdKnown = true;
        // The caller may reuse one EntryStatus for many entries, so an earlier entry's date must
        // not stay.
        out.created.reset();
        if (sx.stx_mask & STATX_BTIME)
            out.created = dateOf(sx.stx_btime);
        return true;
    }

    std::optional<Date> creationDate(int dirfd, const char* name, const std::string&) override
    {
        struct statx sx {};
        if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BTIME, &sx) != 0)
            return std::nullopt;
        if (!(sx.stx_mask & STATX_BTIME))
            return std::nullopt;
        return dateOf(sx.stx_btime);
    }

    bool isPackage(std::string_view folderName) override
    {
        const auto dot = folderName.rfind('.');
        // Text is needed on both sides of the last dot: ".app" and "Foo." are no packages, while
        // "Foo.tar.app" is judged by "app" alone.
        if (dot == std::string_view::npos || dot == 0 || dot + 1 == folderName.size())
            return false;
        const std::string ext = unicode::asciiLower(folderName.substr(dot + 1));
        return std::find(kPackageExtensions.begin(), kPackageExtensions.end(), ext) != kPackageExtensions.end();
    }

    // Linux has no cloud placeholders in the file system.
    bool isLocalCopyCurrent(const std::string&) override { return true; }
};

} // namespace

bool FileMetadata::entryStatus(int dirfd, const char* name, EntryStatus& out)
{
    struct stat st {};
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    out.mode = st.st_mode;
    out.size = st.st_size;
    out.blocks = st.st_blocks;
    out.inode = st.st_ino;
    out.device = st.st_dev;
    out.modified = st.st_mtim;
    out.createdKnown = false;
    out.created.reset();
    return true;
}

std::shared_ptr<FileMetadata> FileMetadata::makeDefault()
{
    return std::make_shared<LinuxFileMetadata>();
}

} // namespace zelvo::platform
