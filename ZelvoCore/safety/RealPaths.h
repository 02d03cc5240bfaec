#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace zelvo {

// Where paths really are, for one scan: a scan asks about thousands of files in a few thousand
// folders, and each folder is resolved once, from its parent's answer and one look at the folder
// itself (a link among them is resolved whole). Answers are kept for the object's life; a removal
// never relies on them (it judges the place its held folder really is).
class RealPaths {
public:
    struct Place {
        std::optional<std::string> path; // none: nothing there (a folder on the way is gone)
        bool unreachable = false;         // something is there but cannot be resolved
    };

    // The folder as it really is.
    Place folder(const std::string& folder) const;
    // The path with its folder resolved and its last component as it is (a link itself is not followed).
    Place place(const std::string& path) const;
    // The path with every component resolved, its last one too (the file a link leads to).
    std::string resolved(const std::string& path) const;

private:
    Place resolveFolder(const std::string& folder) const;

    mutable std::mutex m_lock;
    mutable std::unordered_map<std::string, Place> m_folders;
};

} // namespace zelvo
