#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zelvo {

struct HomeLayout;

// What the Debian package manager's own database says of the desktop entries it installed: which
// package ships an entry, that package's version, declared size and when it was installed. Read
// from the database files, never through a program; kept between calls while the files are unchanged.
namespace DpkgDatabase {

struct Package {
    std::string name;
    std::string version;
    std::optional<int64_t> installedBytes; // Installed-Size, in bytes
    std::optional<std::chrono::system_clock::time_point> installed; // when its file list was last written

    bool operator==(const Package&) const = default;
};

// The installed package that lists `entryPath`, a desktop entry's path on the system (the layout's
// system root not included); none when no package ships it.
std::optional<Package> ownerOfEntry(const HomeLayout& layout, const std::string& entryPath);

} // namespace DpkgDatabase
} // namespace zelvo
