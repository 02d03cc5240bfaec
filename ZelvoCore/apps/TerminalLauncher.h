#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zelvo {

// Opens a terminal window that greets the user and then runs the login shell.
namespace TerminalLauncher {

using Completion = std::function<void(bool ok, std::optional<std::string> error)>;

// "open-terminal.command" in the data folder.
std::filesystem::path scriptURL();
std::string scriptContent();

// Writes the script into the data folder (made private to the user) and opens it in the
// terminal; reports once, on the calling thread.
void open(const Completion& completion);

} // namespace TerminalLauncher
} // namespace zelvo
