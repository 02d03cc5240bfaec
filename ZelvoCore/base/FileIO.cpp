/*
 * Wraps the POSIX calls for opening, reading and writing so that callers get a whole result or a
 * failure despite overlong paths, interruptions and partial transfers. readFile chains openPath
 * and readAll, and UniqueFd closes the descriptor on each way out.
 */
#include "base/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zelvo::fileio {

void UniqueFd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

UniqueFd openPath(const std::string& path, int flags)
{
    UniqueFd fd(::open(path.c_str(), flags));
    if (fd || errno != ENAMETOOLONG)
        return fd;
    // One name at a time from the start. Names themselves are never longer than NAME_MAX, so a
    // name the system refuses is refused here too.
    UniqueFd at(::open(path.front() == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    size_t start = 0;
    // Each round opens one folder relative to the last. For "/a//b/" it opens "a", skips both
    // slashes, and finds only a slash after "b", so "b" is opened with the caller's flags, as a
    // folder. A folder that fails to open ends the loop with an empty descriptor.
    while (at) {
        while (start < path.size() && path[start] == '/')
            ++start;
        const size_t end = path.find('/', start);
        const std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const bool last = end == std::string::npos || path.find_first_not_of('/', end) == std::string::npos;
        if (last) {
            // A trailing slash asks for a folder, as it does of open(2).
            const int lastFlags = end == std::string::npos ? flags : flags | O_DIRECTORY;
            return UniqueFd(::openat(at.get(), name.empty() ? "." : name.c_str(), lastFlags));
        }
        at = UniqueFd(::openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        start = end;
    }
    return at;
}

bool makePrivateFolders(const std::string& path)
{
    if (path.empty())
        return false;
    // Each folder on the way, from the first: "/a", "/a/b", ... (or "a", "a/b" for a relative path).
    for (size_t at = path.find('/', 1); ; at = path.find('/', at + 1)) {
        const std::string current = path.substr(0, at);
        // A prefix ending in a slash, as in "/a//b" or "/a/", names a folder already handled.
        // EEXIST also comes back for a plain file, which the stat below rules out.
        if (!current.empty() && current.back() != '/' && ::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (at == std::string::npos)
            break;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, std::string_view data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // A write that keeps taking nothing would otherwise repeat forever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::optional<std::string> readAll(int fd, size_t maxBytes, OverLimit overLimit)
{
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return out;
        // The text never grows past maxBytes, so this cannot wrap. With a cap of 10, a 10-byte
        // file leaves room 0 and the next read reports the end, so it passes whole; an 11-byte
        // file is over the limit.
        const size_t room = maxBytes - out.size();
        if (static_cast<size_t>(n) > room) {
            if (overLimit == OverLimit::fail)
                return std::nullopt;
            out.append(buf, room);
            return out;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

std::optional<std::string> readFile(const std::string& path, size_t maxBytes, OverLimit overLimit, int extraOpenFlags)
{
    const UniqueFd fd = openPath(path, O_RDONLY | O_CLOEXEC | extraOpenFlags);
    if (!fd)
        return std::nullopt;
    return readAll(fd.get(), maxBytes, overLimit);
}

} // namespace zelvo::fileio
