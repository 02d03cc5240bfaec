#pragma once

#include "base/Service.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::platform {

// One running application: the first process of those a desktop started from one desktop entry
// (its helpers and children run in the same unit and go with it).
struct RunningApp {
    int pid = 0;
    std::optional<std::string> appId; // the desktop entry's id without ".desktop" ("org.example.Tool")
    bool terminated = false;

    bool operator==(const RunningApp&) const = default;
};

// A handle that keeps naming one process, so a recycled process id is never signalled.
class ProcessHandle {
public:
    virtual ~ProcessHandle() = default;
    virtual bool alive() = 0;
    virtual void terminate() = 0;      // the polite request
    virtual void forceTerminate() = 0; // the one a process cannot refuse
};

// A handle on the process `pid` (through a pidfd), kept only when `stillTheSame` confirms, once the
// handle holds the process, that it is the one that was listed; else a handle that is not alive.
std::shared_ptr<ProcessHandle> openProcessHandle(int pid, const std::function<bool()>& stillTheSame);

class RunningApps : public Service<RunningApps> {
public:
    virtual std::vector<RunningApp> list() = 0;
    // Never null; a process that is gone (or was replaced) gives a handle that is not alive.
    virtual std::shared_ptr<ProcessHandle> open(const RunningApp& app) = 0;
    static std::shared_ptr<RunningApps> makeDefault();
};

} // namespace zelvo::platform
