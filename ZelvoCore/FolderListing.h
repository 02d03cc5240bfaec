#pragma once

#include <string>
#include <vector>

namespace zelvo::FolderListing {

// The entry names of a folder in the order the file system lists them, without "." and "..";
// a folder that cannot be listed (missing, a file, unreadable) has none.
std::vector<std::string> names(const std::string& folder);

} // namespace zelvo::FolderListing
