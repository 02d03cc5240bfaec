#pragma once

// A Debian package database under a test system's root, written the way dpkg keeps it, so the real
// dpkg-query reads it with --root=<root>. Nothing of the machine's own database is read or touched.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zelvo::test {

struct DpkgPackage {
    std::string name;
    std::vector<std::string> files; // as the package lists them: absolute, on the system
    std::string version = "1.0";
    int64_t installedKiB = 10;
    std::string status = "install ok installed";
    std::string architecture = "all";
    bool multiArchSame = false; // its file list is then named "<name>:<architecture>.list"
};

// The database folder of the system whose root is `systemRoot`.
inline std::filesystem::path dpkgAdminDir(const std::string& systemRoot)
{
    return std::filesystem::path(systemRoot) / "var/lib/dpkg";
}

// Writes the database anew: one file list per package and the status file naming them all.
inline void writeDpkgDatabase(const std::string& systemRoot, const std::vector<DpkgPackage>& packages)
{
    const auto admin = dpkgAdminDir(systemRoot);
    std::filesystem::create_directories(admin / "info");
    // The database format that names a "Multi-Arch: same" package's files by its architecture too.
    std::ofstream(admin / "info/format", std::ios::binary | std::ios::trunc) << "1\n";
    std::string status;
    for (const DpkgPackage& p : packages) {
        const std::string listName = p.multiArchSame ? p.name + ":" + p.architecture : p.name;
        std::ofstream list(admin / "info" / (listName + ".list"), std::ios::binary | std::ios::trunc);
        for (const std::string& file : p.files)
            list << file << '\n';
        status += "Package: " + p.name + "\nStatus: " + p.status + "\nPriority: optional\nSection: misc\n"
            + "Installed-Size: " + std::to_string(p.installedKiB) + "\nMaintainer: Test <test@example.org>\n"
            + "Architecture: " + p.architecture + "\n" + (p.multiArchSame ? "Multi-Arch: same\n" : "")
            + "Version: " + p.version + "\nDescription: a test package\n\n";
    }
    std::ofstream(admin / "status", std::ios::binary | std::ios::trunc) << status;
}

} // namespace zelvo::test
