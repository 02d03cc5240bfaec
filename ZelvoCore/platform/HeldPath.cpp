/*
 * Turns a path into a held folder descriptor plus an entry name, and records or checks the
 * identity of the item found there. openParent walks down from the root, holding a descriptor at
 * each step; the measuring functions then read the entry's status relative to the folder it
 * reached and pass it to identityAt. matches later compares such a record with a fresh status.
 * Failures come back as errno values in Opened, or as none from the measuring functions.
 */
#include "platform/HeldPath.h"

#include "base/Parallel.h"
#include "platform/FileFlags.h"
#include "text/PathText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace zelvo::HeldPath {

namespace {

using fileio::UniqueFd;

constexpr int kMaxLinks = 40; // as the kernel allows

// A link may be followed when nobody but this user or root could have placed it or could swap it.
bool trustedLink(const struct stat& link, const struct stat& folder)
{
    const uid_t me = ::geteuid();
    const auto ours = [me](uid_t owner) { return owner == 0 || owner == me; };
    // Both owners count: the link's owner can replace it, and the folder's owner can rename its
    // entries even when the folder is sticky.
    if (!ours(link.st_uid) || !ours(folder.st_uid))
        return false;
    // With both owners accepted, a folder of mode 0755 passes, 0775 does not, and 1777 passes
    // through its sticky bit.
    const bool othersMayWrite = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // In a sticky folder only the link's owner, the folder's owner and root may rename the link.
    return !othersMayWrite || (folder.st_mode & S_ISVTX) != 0;
}

std::optional<std::string> readLink(int linkFd)
{
    char buffer[PATH_MAX];
    // The empty name makes readlinkat read the link behind the descriptor, so the link that was
    // judged is the one that is read, even if its name has since gone to something else.
    const ssize_t n = ::readlinkat(linkFd, "", buffer, sizeof buffer);
    // readlinkat cuts a long target silently and adds no terminator, so a completely filled buffer
    // counts as too long.
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer)
        return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
}

std::string joined(const std::vector<std::string>& components)
{
    std::string out;
    for (const auto& c : components)
        out += "/" + c;
    return out.empty() ? "/" : out;
}

Opened failed(int error)
{
    Opened o;
    o.error = error;
    return o;
}

} // namespace

// Root already ends in a slash: "/" and "x" give "/x", while "/a" and "x" give "/a/x".
std::string Parent::place() const { return folder == "/" ? "/" + name : folder + "/" + name; }

std::optional<std::string> locationOf(int fd)
{
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer || buffer[0] != '/')
        return std::nullopt;
    std::string out(buffer, static_cast<size_t>(n));
    // The kernel appends this mark once the object has been unlinked. A live folder whose own name
    // ends this way gives none too, and openParent and openSibling then use the path text they
    // walked.
    if (out.ends_with(" (deleted)"))
        return std::nullopt;
    return out;
}

Opened openParent(std::string_view rawPath)
{
    // An embedded null would end the path early in the C calls below, and they would open
    // something other than what was named.
    if (rawPath.empty() || rawPath.front() != '/' || rawPath.find('\0') != std::string_view::npos)
        return failed(EINVAL);
    const std::string path = PathText::normalize(rawPath);
    const size_t slash = path.rfind('/');
    std::string name = path.substr(slash + 1);
    // The last component must be a real entry name: "/" leaves it empty, and dots would name a
    // folder rather than an entry of the held one.
    if (name.empty() || name == "." || name == "..")
        return failed(EINVAL);

    auto files = platform::FileFlags::current();
    // The components still to walk; link targets are put in at the front. For "/home/ada/f" it
    // starts as "home", "ada", while "f" stays in name.
    std::deque<std::string> pending;
    for (auto& c : PathText::components(std::string_view(path).substr(0, slash)))
        pending.push_back(std::move(c));
    UniqueFd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return failed(errno);
    std::vector<std::string> walked; // the folder as walked, for when the system cannot say
    int links = 0;
    while (!pending.empty()) {
        const std::string component = std::move(pending.front());
        pending.pop_front();
        if (component == ".")
            continue;
        if (component == "..") {
            // Asks the kernel for the parent of the folder really held, which is right even after
            // a link has led elsewhere.
            UniqueFd up(::openat(dir.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!up)
                return failed(errno);
            dir = std::move(up);
            // The parent of the root is the root itself, so there may be nothing to drop.
            if (!walked.empty())
                walked.pop_back();
            continue;
        }
        // The object itself, link or not; what it is decides what happens next.
        UniqueFd next(files->openAt(dir.get(), component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next)
            return failed(errno);
        struct stat st {};
        if (::fstat(next.get(), &st) != 0)
            return failed(errno);
        if (S_ISDIR(st.st_mode)) {
            dir = std::move(next);
            walked.push_back(component);
            continue;
        }
        if (!S_ISLNK(st.st_mode))
            return failed(ENOTDIR);
        // Counted over the whole walk, not for each component, so links that point at each other
        // end with ELOOP at the 41st.
        if (++links > kMaxLinks)
            return failed(ELOOP);
        struct stat folder {};
        // dir is still the folder that holds the link, since the walk has not stepped past it.
        if (::fstat(dir.get(), &folder) != 0)
            return failed(errno);
        if (!trustedLink(st, folder)) {
            Opened o;
            o.error = ELOOP;
            o.untrustedLink = true;
            return o;
        }
        const auto target = readLink(next.get());
        if (!target || target->empty())
            return failed(target ? ENOENT : errno ? errno : ENAMETOOLONG);
        auto parts = PathText::components(*target);
        // The target goes before what is left to walk. If b in "/a/b/c/f" is a link to "../d", the
        // queue becomes "..", "d", "c" and the walk ends in "/d/c".
        pending.insert(pending.begin(), std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
        // A relative target goes on from the link's folder, which dir still holds; an absolute one
        // starts again at the root.
        if (target->front() == '/') {
            UniqueFd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!root)
                return failed(errno);
            dir = std::move(root);
            walked.clear();
        }
    }
    Opened o;
    // Must be asked before dir is moved into the result.
    auto where = locationOf(dir.get());
    o.parent = Parent{std::move(dir), where ? *where : joined(walked), std::move(name)};
    return o;
}

namespace {

// The identity of the entry `name` of an open folder, whose status is `item`.
ItemIdentity identityAt(int folderFd, const std::string& name, const struct stat& item)
{
    ItemIdentity identity;
    identity.object = ObjectId{static_cast<uint64_t>(item.st_dev), static_cast<uint64_t>(item.st_ino)};
    identity.type = static_cast<uint32_t>(item.st_mode & S_IFMT);
    identity.mountId = platform::FileFlags::current()->mountId(folderFd, name.c_str());
    // Recorded for folders only: matches then rejects a folder that was moved under another
    // parent, while a file is not tied to its folder.
    if (struct stat folder {}; S_ISDIR(item.st_mode) && ::fstat(folderFd, &folder) == 0)
        identity.parent = ObjectId{static_cast<uint64_t>(folder.st_dev), static_cast<uint64_t>(folder.st_ino)};
    return identity;
}

} // namespace

ItemIdentity identityOf(const Parent& parent, const struct stat& item)
{
    return identityAt(parent.fd.get(), parent.name, item);
}

std::optional<ItemIdentity> measure(std::string_view path)
{
    Opened opened = openParent(path);
    if (!opened.parent)
        return std::nullopt;
    struct stat item {};
    if (platform::FileFlags::current()->statAt(opened.parent->fd.get(), opened.parent->name.c_str(), &item) != 0)
        return std::nullopt;
    return identityOf(*opened.parent, item);
}

std::vector<std::optional<ItemIdentity>> measureMany(const std::vector<std::string>& paths, const CancelTokenPtr& cancel)
{
    std::vector<std::optional<ItemIdentity>> out(paths.size());
    std::unordered_map<std::string, std::vector<size_t>> byFolder;
    for (size_t i = 0; i < paths.size(); ++i) {
        // Empty, relative and root paths are skipped but keep their empty slot, so the results
        // stay in line with the input.
        const std::string path = paths[i].empty() || paths[i].front() != '/' ? std::string() : PathText::normalize(paths[i]);
        const size_t slash = path.rfind('/');
        if (path.empty() || slash == std::string::npos || slash + 1 >= path.size())
            continue;
        // The key keeps its trailing slash: "/a/b/x" goes under "/a/b/" and "/x" under "/". A path
        // given twice adds two indices, and both slots are filled.
        byFolder[path.substr(0, slash + 1)].push_back(i);
    }
    auto files = platform::FileFlags::current();
    // Copied to a vector because the workers pick their folder by index.
    const std::vector<std::pair<std::string, std::vector<size_t>>> folders(byFolder.begin(), byFolder.end());
    // Folders on every core: each writes only the slots of its own items.
    parallelFor(folders.size(), std::max<size_t>(2, usableCores()), [&](size_t f) {
        // Checked once for each folder, so a folder already begun is finished.
        if (isCancelled(cancel))
            return;
        const auto& [folder, items] = folders[f];
        // The folder is reached once, as openParent reaches it, through a name of its own.
        Opened opened = openParent(folder + "x");
        if (!opened.parent)
            return;
        for (size_t i : items) {
            const std::string path = PathText::normalize(paths[i]);
            const std::string name = path.substr(path.rfind('/') + 1);
            if (name == "." || name == "..")
                continue;
            struct stat item {};
            if (files->statAt(opened.parent->fd.get(), name.c_str(), &item) == 0)
                out[i] = identityAt(opened.parent->fd.get(), name, item);
        }
    });
    return out;
}

Opened openSibling(const Parent& item, std::string_view path, std::string_view sibling)
{
    const std::string itemFolder = PathText::parentOf(PathText::normalize(path));
    const std::string siblingPath = PathText::normalize(sibling);
    const std::string siblingFolder = PathText::parentOf(siblingPath);
    const std::string common = PathText::parentOf(itemFolder);
    // The folders must be two different entries of one parent. "/t/files/a" and "/t/info/b" share
    // "/t" and pass; "/t/files/a" and "/t/files/b" lie in one folder and do not.
    if (siblingFolder == itemFolder || PathText::parentOf(siblingFolder) != common || itemFolder == "/"
        || siblingFolder == "/")
        return failed(EXDEV);
    // The folder both hang from, and in it the item's folder: the very folder held for the item.
    Opened top = openParent(itemFolder);
    if (!top.parent)
        return top;
    auto files = platform::FileFlags::current();
    struct stat own {}, held {};
    if (files->statAt(top.parent->fd.get(), top.parent->name.c_str(), &own) != 0)
        return failed(errno);
    if (::fstat(item.fd.get(), &held) != 0)
        return failed(errno);
    // The path must still lead to the very folder held for the item. Had that folder been swapped
    // since, the sibling found beside it would belong to another item.
    if (!S_ISDIR(own.st_mode) || !sameObject(own, held))
        return failed(S_ISLNK(own.st_mode) ? ELOOP : ENOTDIR);
    const std::string name = siblingFolder.substr(siblingFolder.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..")
        return failed(EXDEV);
    // O_PATH with O_NOFOLLOW opens a link as itself, so the type check below can see it. Unlike in
    // openParent, even a link of this user's own is refused here.
    UniqueFd folder(files->openAt(top.parent->fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return failed(errno);
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0)
        return failed(errno);
    if (!S_ISDIR(st.st_mode))
        return failed(S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR);
    Opened o;
    const auto where = locationOf(folder.get());
    const std::string place = top.parent->place();
    o.parent = Parent{std::move(folder), where ? *where : PathText::parentOf(place) + "/" + name,
        siblingPath.substr(siblingPath.rfind('/') + 1)};
    return o;
}

std::optional<ItemIdentity> measureSibling(std::string_view path, std::string_view sibling)
{
    Opened item = openParent(path);
    if (!item.parent)
        return std::nullopt;
    Opened beside = openSibling(*item.parent, path, sibling);
    if (!beside.parent)
        return std::nullopt;
    struct stat st {};
    if (platform::FileFlags::current()->statAt(beside.parent->fd.get(), beside.parent->name.c_str(), &st) != 0
        || !S_ISREG(st.st_mode))
        return std::nullopt;
    return identityOf(*beside.parent, st);
}

bool matches(const ItemIdentity& measured, const Parent& parent, const struct stat& item)
{
    if (measured.object != ObjectId{static_cast<uint64_t>(item.st_dev), static_cast<uint64_t>(item.st_ino)})
        return false;
    // A type of zero means that none was recorded, and it is not compared. Otherwise this catches
    // an inode number given to a new object of another kind after a deletion.
    if (measured.type != 0 && measured.type != static_cast<uint32_t>(item.st_mode & S_IFMT))
        return false;
    // Compared only when both mount ids are known; if either is missing, the mount does not decide
    // the match.
    if (measured.mountId)
        if (const auto mount = platform::FileFlags::current()->mountId(parent.fd.get(), parent.name.c_str());
            mount && *mount != *measured.mountId)
            return false;
    if (measured.parent) {
        struct stat folder {};
        if (::fstat(parent.fd.get(), &folder) != 0
            || *measured.parent != ObjectId{static_cast<uint64_t>(folder.st_dev), static_cast<uint64_t>(folder.st_ino)})
            return false;
    }
    return true;
}

} // namespace zelvo::HeldPath
