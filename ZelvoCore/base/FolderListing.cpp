/*
 * Reads one folder's entry names through a directory stream, ending early at the limit and turning
 * a folder that fails to open into an empty result.
 */
#include "base/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace zelvo::FolderListing {

std::vector<std::string> names(const std::string& folder, size_t limit)
{
    std::vector<std::string> out;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return out;
    DIR* dir = ::fdopendir(fd);
    // fdopendir takes over the descriptor only when it succeeds, so a failure leaves it to be
    // closed here.
    if (!dir) {
        ::close(fd);
        return out;
    }
    while (out.size() < limit) {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        out.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return out;
}

} // namespace zelvo::FolderListing
