#pragma once

#include "base/CancelToken.h"
#include "base/FileIO.h"
#include "records/ItemIdentity.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace zelvo::HeldPath {

// The folder of an item held open, so that what is judged and what is acted on are one place:
// an item is examined, removed or renamed relative to `fd`, never through its path again.
struct Parent {
    fileio::UniqueFd fd; // O_PATH descriptor of the folder
    std::string folder;  // where the folder really is, with no symbolic link on the way
    std::string name;    // the item's entry in the folder

    // Where the item really is: folder and name.
    std::string place() const;
};

struct Opened {
    std::optional<Parent> parent;
    int error = 0;             // errno when the folder could not be opened (ENOENT: nothing there)
    bool untrustedLink = false; // refused: a symbolic link on the way that someone else could swap
};

// Opens the folder of an absolute path one component at a time, never following a symbolic link
// except one that nobody but this user or root could have put or swapped there: the link belongs
// to this user or root, and so does its folder, which nobody else may write to (or which is sticky,
// so nobody else may rename the link). Anyone who can write an ancestor folder can therefore not
// redirect the walk somewhere else. The path is normalised first; its last component names the
// item and is not opened.
Opened openParent(std::string_view path);

// Where an open descriptor really is; none when that cannot be told (or it was deleted).
std::optional<std::string> locationOf(int fd);

// The identity of an object: device and inode.
inline bool sameObject(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The identity of the held folder's entry, whose status (not following a link) is `item`.
ItemIdentity identityOf(const Parent& parent, const struct stat& item);
// What a scan records of the item at `path`, reached as openParent reaches it (the links a user
// made on the way are followed); none when it cannot be reached or examined.
std::optional<ItemIdentity> measure(std::string_view path);
// The same for many paths at once: each folder is opened once for all its entries (a scan measures
// thousands of items in a few dozen folders). In the order of `paths`; once `cancel` is set no
// further folder is opened, and what was not measured is none.
std::vector<std::optional<ItemIdentity>> measureMany(const std::vector<std::string>& paths,
    const CancelTokenPtr& cancel = nullptr);
// The folder of `sibling` held open beside the held folder of an item at `path`: the two folders are
// entries of one folder, reached as openParent reaches it, and each is a real folder there, not a
// symbolic link ("<trash>/info/<name>.trashinfo" beside "<trash>/files/<name>"). Anything else,
// also a sibling that is not two levels below that folder, gives none with an errno value (ENOTDIR,
// ELOOP for a link, EXDEV when the texts do not name two folders side by side).
Opened openSibling(const Parent& item, std::string_view path, std::string_view sibling);
// What a scan records of `sibling`, a file beside the item at `path` (see openSibling); none when
// it cannot be reached that way or is not a regular file.
std::optional<ItemIdentity> measureSibling(std::string_view path, std::string_view sibling);

// Whether the held folder's entry, whose status is `item`, is still the object that was measured:
// the same object on the same mount and, for a folder, in the same parent folder.
bool matches(const ItemIdentity& measured, const Parent& parent, const struct stat& item);

} // namespace zelvo::HeldPath
