#pragma once

#include "platform/Service.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace zelvo::platform {

// What the system's metadata index knows of an application bundle.
struct AppMetadataRecord {
    std::optional<std::string> displayName;
    std::optional<std::chrono::system_clock::time_point> lastUsed;
    std::optional<std::chrono::system_clock::time_point> added;
};

// The index of application metadata. Linux keeps no such index: the default backend knows no
// bundle, so names come from Info.plist and both dates stay unknown.
class AppMetadata : public Service<AppMetadata> {
public:
    virtual std::optional<AppMetadataRecord> lookup(const std::string& bundlePath) = 0;

    static std::shared_ptr<AppMetadata> makeDefault();
};

} // namespace zelvo::platform
