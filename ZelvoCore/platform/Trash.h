#pragma once

#include "base/Service.h"
#include "platform/HeldPath.h"

#include <memory>
#include <string>

namespace zelvo::platform {

// The user's Trash: items moved there can be restored by the desktop's file manager.
class Trash : public Service<Trash> {
public:
    // Moves the item (never following a final symbolic link) and returns 0, or an errno value.
    // Its folder is held first (see HeldPath::openParent); ELOOP for a link someone else could swap.
    virtual int moveToTrash(const std::string& path) = 0;
    // Moves the entry of a held folder, when it is still the object `item` (EAGAIN otherwise).
    // `originalPath` is the path the user chose, recorded for restoring.
    virtual int moveEntryToTrash(const HeldPath::Parent& parent, const struct stat& item, const std::string& originalPath) = 0;

    static std::shared_ptr<Trash> makeDefault();
};

// The freedesktop.org Trash: the home trash under $XDG_DATA_HOME/Trash for items on its file system,
// else the trash at the top of the item's own file system. An item is only ever renamed, never copied.
class FreedesktopTrash final : public Trash {
public:
    int moveToTrash(const std::string& path) override;
    int moveEntryToTrash(const HeldPath::Parent& parent, const struct stat& item, const std::string& originalPath) override;

    // The trash folder to use at the top of a mounted file system for this user: "$top/.Trash/$uid"
    // when "$top/.Trash" is a real sticky folder, else "$top/.Trash-$uid". Empty when neither can be had.
    static std::string topdirTrash(const std::string& topdir, unsigned uid);
    // The home trash folder: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash; empty without a home.
    static std::string homeTrash();
    // Percent-encodes a path for the "Path=" key, keeping "/" and unreserved characters.
    static std::string encodePath(const std::string& path);
};

} // namespace zelvo::platform
