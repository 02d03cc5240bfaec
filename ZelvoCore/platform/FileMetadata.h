#pragma once

#include "base/Service.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::platform {

// What the system's directory enumerator tells beyond stat(): creation dates, packages, cloud copies.
class FileMetadata : public Service<FileMetadata> {
public:
    using Date = std::chrono::system_clock::time_point;

    // What a file walk needs of one entry.
    struct EntryStatus {
        mode_t mode = 0;
        int64_t size = 0;
        int64_t blocks = 0; // allocated 512-byte blocks
        uint64_t inode = 0;
        uint64_t device = 0;
        struct timespec modified {};
        bool createdKnown = false; // false: ask creationDate()
        std::optional<Date> created;
    };

    // The status of the entry `name` in the open folder `dirfd` without following a link, with
    // its creation date where one call can give both. False when the status cannot be read.
    virtual bool entryStatus(int dirfd, const char* name, EntryStatus& out);

    // The creation date of the entry `name` in the open folder `dirfd` (full path given for fakes),
    // without following links; none where the file system keeps no birth time.
    virtual std::optional<Date> creationDate(int dirfd, const char* name, const std::string& path) = 0;
    // A folder the system shows as one item (an application bundle, a photo library...).
    virtual bool isPackage(std::string_view folderName) = 0;
    // False when only a cloud placeholder of the file is on disk.
    virtual bool isLocalCopyCurrent(const std::string& path) = 0;

    static std::shared_ptr<FileMetadata> makeDefault();
};

} // namespace zelvo::platform
