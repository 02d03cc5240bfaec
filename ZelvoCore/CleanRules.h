#pragma once

#include "RecordSupport.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// One deep-clean location: a cache, log or download folder that its owner recreates by itself.
struct CleanRule {
    enum class Kind { appCache, devTools, aiTools, browser, systemLog };

    std::string id;
    Kind kind = Kind::appCache;
    std::string app;   // display name, optionally followed by " · " and a bundle id or second label
    std::string path;  // "~"-relative glob
    bool confirm = false;
    std::string basis; // why deleting it is safe; documentation only

    // The covered folder under the current home: path without "~" and without a trailing "/*".
    std::string baseDirectory() const;
    std::string baseDirectory(std::string_view home) const;
    // The text before the first " · " of app.
    std::string displayName() const;

    bool operator==(const CleanRule&) const = default;
};

std::string_view toString(CleanRule::Kind kind);
std::optional<CleanRule::Kind> cleanRuleKindFromString(std::string_view text);
const std::vector<CleanRule::Kind>& allCleanRuleKinds();

// The fixed table of deep-clean rules, compiled in.
namespace CleanRules {

const std::vector<CleanRule>& all();

// The rule whose base directory is the deepest one equal to or above the absolute path; none otherwise.
std::optional<CleanRule> ruleCovering(std::string_view path);
std::optional<CleanRule> ruleCovering(std::string_view path, std::string_view home);

// Base directories of the rules that need confirmation, in table order; computed once.
const std::vector<std::string>& confirmBases();

} // namespace CleanRules
} // namespace zelvo

template <>
struct std::hash<zelvo::CleanRule> {
    size_t operator()(const zelvo::CleanRule& r) const noexcept
    {
        return zelvo::hashFields(r.id, r.kind, r.app, r.path, r.confirm, r.basis);
    }
};
