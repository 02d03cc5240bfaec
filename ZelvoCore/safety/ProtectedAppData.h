#pragma once

#include "safety/ProtectionList.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Recognising well-known applications' data by folder or file name in the standard locations.
namespace zelvo {
struct HomeLayout;
}

namespace zelvo::ProtectionList::detail {

// Where an application keeps its things: a data, state or cache folder of the layout, or the home
// of a Flatpak app (~/.var/app/<id>) or of a Snap (~/snap/<name>), which hold all of its folders.
enum class LocationKind { data, state, cache, flatpak, snap };

struct LocationRoot {
    std::vector<std::string> components; // lower-cased
    LocationKind kind;
};

// The location roots and exemptions expanded against one home layout.
struct AppRules {
    std::vector<LocationRoot> roots;
    std::vector<std::vector<std::string>> exemptions; // lower-cased components
};

AppRules compileAppRules(const HomeLayout& layout);

// Both rules take the path's components in their own letter case.
std::optional<Hit> containerRule(const AppRules& rules, const std::vector<std::string>& components);
std::optional<Hit> locationRootRule(const AppRules& rules, const std::vector<std::string>& components);

} // namespace zelvo::ProtectionList::detail
