#pragma once

#include "base/Service.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::platform {

struct ProcessRecord {
    int pid = 0;
    int parentPid = 0;
    std::string shortName; // the kernel's short command name
};

// The running processes as the live-cache guard and the running applications need them.
class ProcessTable : public Service<ProcessTable> {
public:
    // Every process in the kernel's order; none when the list cannot be read.
    virtual std::optional<std::vector<ProcessRecord>> list() = 0;
    // The arguments joined by single spaces; none when they cannot be read or there are none.
    virtual std::optional<std::string> commandLine(int pid) = 0;
    virtual std::optional<std::string> executablePath(int pid) = 0;
    // The id of the desktop entry the process was started from ("org.example.Tool"), as the control
    // group a desktop starts an application in names it; none when it names none.
    virtual std::optional<std::string> launchedFrom(int pid) = 0;
    virtual int selfPid() = 0;

    static std::shared_ptr<ProcessTable> makeDefault();
};

} // namespace zelvo::platform
