#pragma once

#include "LaunchItemRecords.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// The launchd jobs of the user's and the system's launch folders, and switching the user's own.
namespace LaunchItems {

struct Directory {
    std::string path;
    LaunchItemScope scope = LaunchItemScope::user;
    bool canToggle = false;
};

struct ToggleResult {
    bool ok = false;
    std::optional<std::string> error;
    bool operator==(const ToggleResult&) const = default;
};

inline constexpr double kLaunchctlTimeout = 8.0;

// The user's folder (below the demo home in capture mode), then the system's two folders.
std::vector<Directory> launchDirectories();
// "gui/<uid>".
std::string userDomain();

// Labels that `launchctl list` shows as loaded.
std::set<std::string> parseLoadedLabels(std::string_view listOutput);
// Labels that `launchctl print-disabled` shows as disabled.
std::set<std::string> parseDisabledLabels(std::string_view printDisabledOutput);
std::set<std::string> loadedLabels();
std::set<std::string> disabledLabels();

// Loaded first, then by lower-cased label.
bool launchItemOrder(const LaunchItem& a, const LaunchItem& b);

// Every job of the three folders; blocks on up to two launchctl runs.
std::vector<LaunchItem> list();

// Switches a job of the user's own folder. The property list is found again by its label in that
// folder; the caller's path is not trusted, and a label no user job declares is not switched.
ToggleResult setEnabled(const std::string& label, bool enabled, const std::string& path);

} // namespace LaunchItems
} // namespace zelvo
