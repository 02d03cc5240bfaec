#pragma once

#include <cstdint>
#include <optional>

namespace zelvo {

// One file-system object: its device and inode.
struct ObjectId {
    uint64_t device = 0;
    uint64_t inode = 0;

    bool operator==(const ObjectId&) const = default;
};

// What a scan measured of an item it offers, so that a later deletion or move acts only on that
// very object: a path that leads somewhere else by then (an ancestor swapped for a link, the item
// replaced) no longer matches. A folder also carries the folder that held it: a folder has one
// parent, and a recycled inode number rarely comes back in the same parent. The type is part of it:
// a link that took the inode number of a removed folder is not that folder.
struct ItemIdentity {
    ObjectId object;
    std::optional<uint64_t> mountId; // where the system tells; compared only when both sides know it
    std::optional<ObjectId> parent;  // folders only
    uint32_t type = 0;               // the file type (the S_IFMT bits of st_mode); 0: not known

    bool operator==(const ItemIdentity&) const = default;
};

} // namespace zelvo
