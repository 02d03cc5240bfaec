#pragma once

// Value records of the launchd jobs the uninstaller lists and toggles. Plain data, in memory only.

#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// Where a job's property list lives.
enum class LaunchItemScope { user, systemAgent, systemDaemon };

std::string_view toString(LaunchItemScope scope);
std::optional<LaunchItemScope> launchItemScopeFromString(std::string_view text);

// One launchd job; its identity is `id` (the lister sets it to the label). The lister sets every
// field.
struct LaunchItem {
    std::string id;
    std::string label;
    std::string path; // absolute path of the property list
    LaunchItemScope scope = LaunchItemScope::user;
    std::string program; // as shown; undeclaredProgramText() when the list declares none
    bool runAtLoad = false;
    bool loaded = false;
    bool canToggle = false;
    bool disabled = false;

    bool operator==(const LaunchItem&) const = default;
};

// The program shown for a job whose property list declares no executable, in the current
// interface language.
std::string undeclaredProgramText();

} // namespace zelvo
