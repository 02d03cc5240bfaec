#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace zelvo::FolderListing {

// The entry names of a folder in the order the file system lists them, without "." and "..";
// a folder that cannot be listed (missing, a file, unreadable) has none. Stops after `limit` names.
std::vector<std::string> names(const std::string& folder, size_t limit = std::numeric_limits<size_t>::max());

} // namespace zelvo::FolderListing
