#include "platform/FileMetadata.h"

#include "Unicode.h"

#include <fcntl.h>
#include <sys/stat.h>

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

class LinuxFileMetadata final : public FileMetadata {
public:
    std::optional<Date> creationDate(int dirfd, const char* name, const std::string&) override
    {
        struct statx sx {};
        if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BTIME, &sx) != 0)
            return std::nullopt;
        if (!(sx.stx_mask & STATX_BTIME))
            return std::nullopt;
        return Date(std::chrono::duration_cast<Date::duration>(
            std::chrono::seconds(sx.stx_btime.tv_sec) + std::chrono::nanoseconds(sx.stx_btime.tv_nsec)));
    }

    bool isPackage(std::string_view folderName) override
    {
        const auto dot = folderName.rfind('.');
        if (dot == std::string_view::npos || dot == 0 || dot + 1 == folderName.size())
            return false;
        const std::string ext = unicode::asciiLower(folderName.substr(dot + 1));
        return std::find(kPackageExtensions.begin(), kPackageExtensions.end(), ext) != kPackageExtensions.end();
    }

    // Linux has no cloud placeholders in the file system.
    bool isLocalCopyCurrent(const std::string&) override { return true; }
};

} // namespace

std::shared_ptr<FileMetadata> FileMetadata::makeDefault()
{
    return std::make_shared<LinuxFileMetadata>();
}

} // namespace zelvo::platform
