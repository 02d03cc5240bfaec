#pragma once

#include "base/Service.h"

#include <memory>
#include <optional>
#include <string>

namespace zelvo::platform {

// The user's own folders as this operating system names them.
class Folders : public Service<Folders> {
public:
    // The user's real home folder (an absolute path).
    virtual std::string home() = 0;
    // Where applications keep per-user data; none when the system names no such folder.
    virtual std::optional<std::string> applicationSupport() = 0;
    // A temporary folder that belongs to this user alone (owned by the user, closed to group and
    // others, not a symbolic link); none when no such folder can be had.
    virtual std::optional<std::string> userTemporary() = 0;
    // Where applications keep per-user logs; none when the system names no such folder.
    virtual std::optional<std::string> logs() = 0;

    static std::shared_ptr<Folders> makeDefault();
};

} // namespace zelvo::platform
