#pragma once

#include "ProtectionList.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Recognising well-known applications' data by folder or file name in the standard locations.
namespace zelvo::ProtectionList::detail {

enum class LocationKind { data, cache, container, groupContainer };

struct LocationRoot {
    std::vector<std::string> components; // lower-cased
    LocationKind kind;
};

// The location roots and exemptions expanded against one home folder.
struct AppRules {
    std::vector<LocationRoot> roots;
    std::vector<std::vector<std::string>> exemptions; // lower-cased components
};

AppRules compileAppRules(const std::vector<std::string>& homeComponents);

// Both rules take the path's components in their own letter case.
std::optional<Hit> containerRule(const AppRules& rules, const std::vector<std::string>& components);
std::optional<Hit> locationRootRule(const AppRules& rules, const std::vector<std::string>& components);

} // namespace zelvo::ProtectionList::detail
