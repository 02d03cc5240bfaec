/*
 * Runs launchctl by its fixed absolute path through Shell::run, with the caller's arguments and
 * time limit passed on unchanged.
 */
#include "platform/Launchctl.h"

#include <unistd.h>

namespace zelvo::platform {

namespace {

constexpr const char* kLaunchctl = "/bin/launchctl";

class SystemLaunchctl final : public Launchctl {
public:
    Shell::Result run(const std::vector<std::string>& args, double timeout) override
    {
        // Tested on every call and not remembered, so the answer follows the file's current state.
        if (::access(kLaunchctl, X_OK) != 0)
            return Shell::Result{-1, "", "launchctl is not available on this system", false};
        return Shell::run(kLaunchctl, args, timeout);
    }
};

} // namespace

std::shared_ptr<Launchctl> Launchctl::makeDefault() { return std::make_shared<SystemLaunchctl>(); }

} // namespace zelvo::platform
