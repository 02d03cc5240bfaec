#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::platform {

// Where the kernel's pseudo file systems and the system configuration are read from; tests point
// these at recorded fixture trees.
struct ProbeRoots {
    std::string proc = "/proc";
    std::string sys = "/sys";
    std::string etc = "/etc";
    std::string dev = "/dev";
};

namespace sysfiles {

// The whole file (small pseudo files), or none when it cannot be read.
std::optional<std::string> read(const std::string& path);
// The file's text trimmed of surrounding white space; none when unreadable or blank.
std::optional<std::string> readTrimmed(const std::string& path);
std::optional<int64_t> readInt(const std::string& path);
std::optional<uint64_t> readUInt(const std::string& path);
// Entry names of a folder, sorted; empty when it cannot be listed.
std::vector<std::string> list(const std::string& dir);
bool isDirectory(const std::string& path);
// The canonical form of a path with every link resolved; none when it does not resolve.
std::optional<std::string> realPath(const std::string& path);

std::string_view trim(std::string_view s);
std::vector<std::string_view> split(std::string_view s, char sep);
// Splits at runs of blanks and tabs.
std::vector<std::string_view> fields(std::string_view line);

} // namespace sysfiles
} // namespace zelvo::platform
