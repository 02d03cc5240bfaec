#pragma once

#include "Shell.h"
#include "platform/Service.h"

#include <memory>
#include <string>
#include <vector>

namespace zelvo::platform {

// The launchd control program. Where there is none, every run answers as a program that failed
// to start (code -1, empty output), so jobs list as not loaded and toggles report their failure.
class Launchctl : public Service<Launchctl> {
public:
    virtual Shell::Result run(const std::vector<std::string>& args, double timeout) = 0;

    static std::shared_ptr<Launchctl> makeDefault();
};

} // namespace zelvo::platform
