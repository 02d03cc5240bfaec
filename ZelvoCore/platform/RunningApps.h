#pragma once

#include "platform/Service.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::platform {

// One running application: a process whose executable lies in an ".app" bundle.
struct RunningApp {
    int pid = 0;
    std::optional<std::string> bundleId;
    std::optional<std::string> bundlePath; // the bundle's location, as the process was started from it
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
    // The bundle this program runs from; none when it runs from none.
    virtual std::optional<std::string> selfBundlePath() = 0;

    // The bundle of an executable at "<bundle>.app/Contents/MacOS/<name>", the innermost one.
    static std::optional<std::string> bundleOfExecutable(std::string executable);

    static std::shared_ptr<RunningApps> makeDefault();
};

} // namespace zelvo::platform
