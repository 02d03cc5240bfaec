#pragma once

#include <optional>
#include <string>

// How this process was started: in capture mode (the self-check) the program may work on a
// demonstration home instead of the user's. Every call reads the process environment afresh.
namespace zelvo::RunMode {

// ZELVO_CAPTURE is exactly "1".
bool isCaptureMode();
// In capture mode: ZELVO_DEMO_HOME when it begins with "/"; otherwise none.
std::optional<std::string> demoHome();

} // namespace zelvo::RunMode
