#pragma once

#include "base/Service.h"

#include <memory>
#include <optional>
#include <string>

namespace zelvo::platform {

// Runs a script in a new window of the user's terminal.
class TerminalOpener : public Service<TerminalOpener> {
public:
    struct Failure {
        bool noTerminal = false; // no terminal application was found
        std::string message;     // otherwise why it could not be started
    };

    // None once the terminal has started.
    virtual std::optional<Failure> open(const std::string& scriptPath) = 0;

    // On Linux: $TERMINAL, then x-terminal-emulator, then the desktop's default through
    // xdg-terminal-exec; started with an argument list, detached, never through a shell.
    static std::shared_ptr<TerminalOpener> makeDefault();
};

} // namespace zelvo::platform
