#pragma once

#include "base/Service.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::platform {

// One package as the package manager records it.
struct InstalledPackage {
    std::string name;    // without an architecture
    std::string version; // empty unless the package is installed
    std::optional<int64_t> installedBytes; // its declared size, installed packages only
    std::optional<std::chrono::system_clock::time_point> filesChanged; // when its files were last written

    bool operator==(const InstalledPackage&) const = default;
};

// Which package installed a file: asked of the Debian package manager through dpkg-query, its
// supported interface, never by reading its database files.
class PackageDatabase : public Service<PackageDatabase> {
public:
    struct Owners {
        // Each asked path a package lists, and that package (the first named where several are).
        std::map<std::string, InstalledPackage> byPath;
        bool operator==(const Owners&) const = default;
    };

    // The packages that list `paths` (absolute, as on the system whose root is `root`; "" is this
    // system). None when the package manager could not be asked: none is installed, it failed, or
    // the calling thread's batch was stopped. Nothing is owned on a system without dpkg.
    virtual std::optional<Owners> owners(const std::string& root, const std::vector<std::string>& paths) = 0;

    static std::shared_ptr<PackageDatabase> makeDefault();
    // The backend that runs the dpkg-query at `program`.
    static std::shared_ptr<PackageDatabase> dpkgQuery(std::string program);

    // The pattern `dpkg-query --search` matches against `path` alone: its wildcard characters
    // escaped. None for a path dpkg cannot list (relative, or holding a line break).
    static std::optional<std::string> searchPattern(std::string_view path);
};

} // namespace zelvo::platform
