#include "platform/Trash.h"

#include "base/FileIO.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace zelvo::platform {
namespace {

std::string parentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates each missing folder of `path` with mode 0700; fails on a symbolic link or a non-folder.
bool ensurePrivateDirectory(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (errno != ENOENT)
        return false;
    const std::string parent = parentOf(path);
    if (parent != path && !ensurePrivateDirectory(parent))
        return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The highest folder above `path` that lies on the same file system.
std::string topdirOf(const std::string& path, dev_t device)
{
    std::string current = parentOf(path);
    for (;;) {
        if (current == "/")
            return current;
        const std::string up = parentOf(current);
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device)
            return current;
        current = up;
    }
}

std::string deletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

constexpr size_t kNameMax = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";

// The first bytes of a name that fit in `room`, never cutting a UTF-8 sequence.
std::string fitted(const std::string& name, size_t room)
{
    if (name.size() <= room)
        return name;
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut > 0 ? cut : room);
}

// Reserves a unique name by creating its info file exclusively; returns the name or empty.
// Long names are shortened so that "<name>.trashinfo" is still a valid file name; the info file
// keeps the original path.
std::string reserveName(const std::string& trash, const std::string& name, const std::string& infoPath)
{
    for (int n = 1; n < 10'000; ++n) {
        const std::string suffix = n == 1 ? "" : "." + std::to_string(n);
        const std::string candidate = fitted(name, kNameMax - kInfoSuffix.size() - suffix.size()) + suffix;
        const std::string info = trash + "/info/" + candidate + ".trashinfo";
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        // A name already taken in files/ (a stray item without info) is skipped too.
        struct stat st {};
        if (::lstat((trash + "/files/" + candidate).c_str(), &st) == 0) {
            ::close(fd);
            ::unlink(info.c_str());
            continue;
        }
        const std::string body = "[Trash Info]\nPath=" + FreedesktopTrash::encodePath(infoPath) + "\nDeletionDate=" + deletionDate() + "\n";
        const bool ok = fileio::writeAll(fd, body);
        const int error = errno;
        ::close(fd);
        if (!ok) {
            ::unlink(info.c_str());
            errno = error;
            return {};
        }
        return candidate;
    }
    return {};
}

// Renames the held entry into the trash folder, after checking it is still the object judged.
int moveInto(const std::string& trash, const HeldPath::Parent& parent, const struct stat& item, const std::string& infoPath)
{
    if (!ensurePrivateDirectory(trash + "/files") || !ensurePrivateDirectory(trash + "/info"))
        return EACCES;
    errno = 0;
    const std::string name = reserveName(trash, parent.name, infoPath);
    if (name.empty())
        return errno ? errno : EEXIST;
    struct stat now {};
    int error = 0;
    if (::fstatat(parent.fd.get(), parent.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        error = errno;
    else if (!HeldPath::sameObject(now, item))
        error = EAGAIN;
    else if (::renameat(parent.fd.get(), parent.name.c_str(), AT_FDCWD, (trash + "/files/" + name).c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink((trash + "/info/" + name + ".trashinfo").c_str());
    return error;
}

} // namespace

std::string FreedesktopTrash::homeTrash()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : "";
    if (h.empty())
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
            h = pw->pw_dir;
    return h.empty() ? std::string() : h + "/.local/share/Trash";
}

std::string FreedesktopTrash::topdirTrash(const std::string& topdir, unsigned uid)
{
    const std::string base = topdir == "/" ? "" : topdir;
    const std::string shared = base + "/.Trash";
    struct stat st {};
    // Anyone may create entries in the shared sticky folder, so a folder there is used only when
    // it belongs to this user; otherwise another user could read what is moved into it.
    const auto ownFolder = [uid](const std::string& path) {
        struct stat o {};
        return ensurePrivateDirectory(path) && ::lstat(path.c_str(), &o) == 0 && o.st_uid == uid;
    };
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const std::string mine = shared + "/" + std::to_string(uid);
        if (ownFolder(mine))
            return mine;
    }
    const std::string own = base + "/.Trash-" + std::to_string(uid);
    return ownFolder(own) ? own : std::string();
}

std::string FreedesktopTrash::encodePath(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/'
            || c == '-' || c == '_' || c == '.' || c == '~';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

int FreedesktopTrash::moveToTrash(const std::string& path)
{
    // A NUL byte would make every call below act on a shorter path.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return EINVAL;
    const std::string name = baseName(path);
    if (name.empty() || name == "." || name == "..")
        return EINVAL;
    HeldPath::Opened opened = HeldPath::openParent(path);
    if (!opened.parent)
        return opened.error;
    struct stat item {};
    if (::fstatat(opened.parent->fd.get(), opened.parent->name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    return moveEntryToTrash(*opened.parent, item, path);
}

int FreedesktopTrash::moveEntryToTrash(const HeldPath::Parent& parent, const struct stat& item, const std::string& originalPath)
{
    const std::string home = homeTrash();
    struct stat homeStat {};
    if (!home.empty() && ensurePrivateDirectory(home) && ::stat(home.c_str(), &homeStat) == 0 && homeStat.st_dev == item.st_dev)
        return moveInto(home, parent, item, originalPath);

    // The item's folder may be reached through a link onto this file system: its top is found
    // from where the held folder really is, so the trash lands where file managers look for it.
    const std::string real = parent.place();
    const std::string top = topdirOf(real, item.st_dev);
    const std::string trash = topdirTrash(top, getuid());
    if (trash.empty())
        return EXDEV;
    // Top-level trashes record the path relative to their file system's top.
    const std::string relative = top == "/" ? real.substr(1) : real.substr(top.size() + 1);
    return moveInto(trash, parent, item, relative);
}

std::shared_ptr<Trash> Trash::makeDefault()
{
    return std::make_shared<FreedesktopTrash>();
}

} // namespace zelvo::platform
