/*
 * Resolves absolute paths to their real locations through a cache of folder answers, failures
 * included. place() and resolved() split off the last component and ask folder(), which on a miss
 * climbs through resolveFolder() from parent to parent until a cached folder, a link, the root or
 * a failure ends it. Links and dotted or relative folders go to realpath() whole.
 */
#include "safety/RealPaths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>

namespace zelvo {

namespace {

std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "/a/b" gives "/a"; "/a" has its slash at 0 and gives "/".
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string joined(const std::string& folder, const std::string& name) { return (folder == "/" ? std::string() : folder) + "/" + name; }

// "." or ".." as a component: the system resolves such a path itself.
bool hasDots(const std::string& path)
{
    return path.find("/./") != std::string::npos || path.find("/../") != std::string::npos || path.ends_with("/.")
        || path.ends_with("/..");
}

RealPaths::Place wholly(const std::string& path)
{
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        std::string out(resolved);
        std::free(resolved);
        return {out, false};
    }
    // ENOENT and ENOTDIR mean nothing is there; another error, such as EACCES, sets unreachable.
    return {std::nullopt, errno != ENOENT && errno != ENOTDIR};
}

} // namespace

RealPaths::Place RealPaths::folder(const std::string& folder) const
{
    {
        std::lock_guard lock(m_lock);
        if (const auto it = m_folders.find(folder); it != m_folders.end())
            return it->second;
    }
    // Runs unlocked because resolveFolder() re-enters folder() for the parent and the mutex is not
    // recursive. Two threads may resolve the same folder; emplace keeps the first answer.
    Place place = resolveFolder(folder);
    std::lock_guard lock(m_lock);
    m_folders.emplace(folder, place);
    return place;
}

RealPaths::Place RealPaths::resolveFolder(const std::string& folder) const
{
    if (folder.empty() || folder.front() != '/' || hasDots(folder))
        return wholly(folder);
    if (folder == "/")
        return {std::string("/"), false};
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return {std::nullopt, errno != ENOENT && errno != ENOTDIR};
    if (S_ISLNK(st.st_mode))
        return wholly(folder);
    if (!S_ISDIR(st.st_mode))
        return {std::nullopt, false};
    const Place parent = this->folder(parentOf(folder));
    if (!parent.path)
        return parent;
    return {joined(*parent.path, folder.substr(folder.rfind('/') + 1)), false};
}

RealPaths::Place RealPaths::place(const std::string& path) const
{
    if (path == "/")
        return {std::string("/"), false};
    const Place parent = folder(parentOf(path));
    if (!parent.path)
        return parent;
    // The last component is not looked at, so a missing file still gets a path.
    return {joined(*parent.path, path.substr(path.rfind('/') + 1)), false};
}

std::string RealPaths::resolved(const std::string& path) const
{
    struct stat st {};
    if (path.empty() || path.front() != '/' || ::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return wholly(path).path.value_or(path);
    // Not a link, so the cached folder plus the name suffices; on failure the path returns
    // unchanged.
    return place(path).path.value_or(path);
}

} // namespace zelvo
