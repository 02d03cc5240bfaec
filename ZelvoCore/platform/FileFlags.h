#pragma once

#include "base/Service.h"

#include <sys/stat.h>

#include <cstdint>

#include <memory>
#include <optional>
#include <string>

namespace zelvo::platform {

// File status the deletion pre-flight and the safe remover read: flags that forbid a removal,
// deny entries of access-control lists, the status of a folder entry, and the folder-relative
// opens and mount identities the safe remover walks by.
class FileFlags : public Service<FileFlags> {
public:
    struct Flags {
        bool immutable = false;
        bool appendOnly = false;
    };

    enum class AclPermission { deleteItem, deleteChild };

    // The item's flags, without following a symbolic link; none when they cannot be read.
    virtual std::optional<Flags> flags(const std::string& path) = 0;
    // The same for the entry `name` of an open folder (any path length).
    virtual std::optional<Flags> flagsAt(int dirFd, const char* name);
    // True when the item's access-control list holds a deny entry for the permission.
    virtual bool hasDenyEntry(const std::string& path, AclPermission permission) = 0;
    // fstatat without following a final symbolic link: 0, or -1 with errno set.
    virtual int statAt(int dirFd, const char* name, struct stat* out) = 0;
    // openat: a descriptor, or -1 with errno set.
    virtual int openAt(int dirFd, const char* name, int flags);
    // The identity of the mount a folder entry lies on, without following a final symbolic link;
    // none where the system cannot tell (then only devices are compared).
    virtual std::optional<uint64_t> mountId(int dirFd, const char* name);

    static std::shared_ptr<FileFlags> makeDefault();
};

} // namespace zelvo::platform
