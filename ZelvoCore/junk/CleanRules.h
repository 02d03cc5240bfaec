#pragma once

#include "records/RecordSupport.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

struct HomeLayout;

// One deep-clean location: a cache, log or download folder that its owner recreates by itself.
struct CleanRule {
    enum class Kind { appCache, devTools, aiTools, browser, systemLog };

    std::string id;
    Kind kind = Kind::appCache;
    std::string app; // display name, optionally followed by " · " and a bundle id or second label
    // Where the tool keeps the location on Linux, each a glob that begins with a place of the home
    // layout ("~", "$CACHE", "$CONFIG", "$DATA", "$STATE", "$FLATPAK" for ~/.var/app, "$SNAP" for
    // ~/snap) or with "/" (a system folder). Empty when the tool has no Linux form: the rule then
    // matches nothing.
    std::vector<std::string> paths;
    bool confirm = false;
    std::string basis; // why deleting it is safe; documentation only

    // The covered folders: each path with its place resolved and without a trailing "/*". A base
    // keeps the wildcards of its other components (a Snap revision, a product folder).
    std::vector<std::string> baseDirectories(const HomeLayout& layout) const;
    // Under the current layout.
    std::vector<std::string> baseDirectories() const;
    // The text before the first " · " of app.
    std::string displayName() const;

    bool operator==(const CleanRule&) const = default;
};

std::string_view toString(CleanRule::Kind kind);
std::optional<CleanRule::Kind> cleanRuleKindFromString(std::string_view text);
const std::vector<CleanRule::Kind>& allCleanRuleKinds();

// The fixed table of deep-clean rules, compiled in.
namespace CleanRules {

// The 502 rules in their fixed order, then the few locations only Linux has.
const std::vector<CleanRule>& all();
inline constexpr size_t kSharedRuleCount = 502;

// One rule path with its place resolved, as a glob(3) pattern: the place is taken literally.
std::string resolvePattern(std::string_view rulePath, const HomeLayout& layout);
// One rule path with its place resolved, as plain text.
std::string resolvePath(std::string_view rulePath, const HomeLayout& layout);
// Every existing path the rule names, path by path in the order glob(3) gives them. A Snap's
// "current" link is not followed: it names a revision folder that is listed under its own name.
std::vector<std::string> expand(const CleanRule& rule, const HomeLayout& layout);

// The rule whose base folder is the deepest one equal to or above the absolute path, the earlier
// rule on a tie; none otherwise. Wildcard components of a base match one path component each.
std::optional<CleanRule> ruleCovering(std::string_view path);
std::optional<CleanRule> ruleCovering(std::string_view path, const HomeLayout& layout);
// Whether a rule that needs confirmation covers the path (its base is the path or above it).
bool coveredByConfirmRule(std::string_view path, const HomeLayout& layout);

// Base folders of the rules that need confirmation, in table order, under the current layout.
const std::vector<std::string>& confirmBases();

} // namespace CleanRules
} // namespace zelvo

template <>
struct std::hash<zelvo::CleanRule> {
    size_t operator()(const zelvo::CleanRule& r) const noexcept
    {
        size_t h = zelvo::hashFields(r.id, r.kind, r.app, r.confirm, r.basis);
        for (const std::string& path : r.paths)
            h = h * 31 + std::hash<std::string>{}(path);
        return h;
    }
};
