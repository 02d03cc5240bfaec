#pragma once

#include "base/Service.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::platform {

// What installing an update package needs of the system: opening the package read-only, checking the
// maker's signature on a bundle, staging, swapping the installed application and relaunching it.
class UpdatePackage : public Service<UpdatePackage> {
public:
    // File-name ending of a package ("…-2.1.0" + extension).
    virtual std::string packageExtension() const = 0;

    // True when `signature` is the maker's detached signature over the package's bytes, read from
    // the descriptor; checked before anything parses the package.
    virtual bool verifyPackage(int packageFd, std::string_view signature) = 0;
    // Opens the package read from the descriptor (from its start) into a new private folder and returns
    // that folder, whose top holds the package's contents; none when it is no readable package (nothing left).
    virtual std::optional<std::filesystem::path> attach(int packageFd) = 0;
    // Closes what attach opened and removes its folder; errors ignored.
    virtual void detach(const std::filesystem::path& mountPoint) = 0;

    // What an application folder says of itself: its identifier and version as its seal names them
    // (read, not yet verified); none when it carries no readable seal.
    struct FolderInfo {
        std::string identifier;
        std::optional<std::string> version;
    };
    virtual std::optional<FolderInfo> folderInfo(const std::filesystem::path& folder) = 0;

    // True when the bundle carries the maker's valid signature for this identifier and nothing in it
    // was added, removed or changed since signing.
    virtual bool verifySignature(const std::filesystem::path& bundle, std::string_view identifier) = 0;

    // A new empty folder on the same volume as the installed item, fit for replacing it; none on failure.
    virtual std::optional<std::filesystem::path> makeStagingFolder(const std::filesystem::path& installed) = 0;
    // Copies a bundle with its links to a path that does not exist yet; folders and executables get
    // mode 0755, every other file 0644, whatever the umask.
    virtual bool copyBundle(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Puts the staged bundle at the installed path in one step; on failure the installed item is unchanged.
    virtual bool replaceItem(const std::filesystem::path& installed, const std::filesystem::path& staged) = 0;

    // Starts, without waiting, a helper that opens the application once process `pid` has exited.
    virtual bool relaunchAfterExit(pid_t pid, const std::filesystem::path& app) = 0;

    static std::shared_ptr<UpdatePackage> makeDefault();
};

} // namespace zelvo::platform
