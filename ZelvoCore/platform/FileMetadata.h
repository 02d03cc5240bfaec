#pragma once

#include "platform/Service.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::platform {

// What the system's directory enumerator tells beyond stat(): creation dates, packages, cloud copies.
class FileMetadata : public Service<FileMetadata> {
public:
    using Date = std::chrono::system_clock::time_point;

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
