#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zelvo {

struct HomeLayout;

// What the Debian package manager says of the desktop entries it installed: which package ships
// an entry, that package's version, declared size and when its files were last written. Asked
// through dpkg-query once for all of the system's entries, and asked again only when an entry
// changed: dpkg writes every file of a package anew when it installs, upgrades or reinstalls it.
namespace DpkgDatabase {

struct Package {
    std::string name;
    std::string version;
    std::optional<int64_t> installedBytes; // Installed-Size, in bytes
    std::optional<std::chrono::system_clock::time_point> installed; // when its files were last written

    bool operator==(const Package&) const = default;
};

// The installed package that lists `entryPath`, a desktop entry's path on the system (the layout's
// system root not included); none when no package ships it, and none when the package manager
// cannot be asked (a system without dpkg): the entry is then not known to be a package's.
std::optional<Package> ownerOfEntry(const HomeLayout& layout, const std::string& entryPath);

} // namespace DpkgDatabase
} // namespace zelvo
