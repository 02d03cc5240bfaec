#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Small descriptor-level file helpers: an owning descriptor, write-all and capped reads.
namespace zelvo::fileio {

// Owns one file descriptor and closes it when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// Opens `path` like open(2), also where the path is longer than the system takes in one call
// (ENAMETOOLONG): then the folders on the way are opened one after another, each relative to the
// last, and the last name with `flags`. Intermediate folders are resolved as the kernel would.
UniqueFd openPath(const std::string& path, int flags);

// Creates every missing folder of an absolute path with mode 0700 (folders that exist are left as
// they are). False when the path is no folder in the end.
bool makePrivateFolders(const std::string& path);

// Writes every byte, retrying interrupted and short writes. On false errno tells why
// (EIO when the descriptor took nothing).
bool writeAll(int fd, std::string_view data);

// What a capped read does with a file longer than the cap.
enum class OverLimit {
    fail,     // the read fails
    truncate, // the first maxBytes bytes are returned
};

// Reads the descriptor to its end, retrying interrupted reads; none on a read error.
std::optional<std::string> readAll(int fd, size_t maxBytes, OverLimit overLimit);

// Opens the file read-only (close-on-exec, plus extraOpenFlags) and reads it as readAll does.
std::optional<std::string> readFile(const std::string& path, size_t maxBytes, OverLimit overLimit,
                                    int extraOpenFlags = 0);

} // namespace zelvo::fileio
