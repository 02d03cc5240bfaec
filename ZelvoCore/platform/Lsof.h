#pragma once

#include "Shell.h"
#include "platform/Service.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::platform {

// Where the open-file lister and sudo live, and running them with a time limit.
class Lsof : public Service<Lsof> {
public:
    // The lister at one of its known locations when it is an executable file; never found via PATH.
    virtual std::optional<std::string> lsofProgram() = 0;
    virtual std::string sudoProgram() = 0;
    virtual Shell::Result run(const std::string& program, const std::vector<std::string>& args, double timeout) = 0;

    static std::shared_ptr<Lsof> makeDefault();
};

} // namespace zelvo::platform
