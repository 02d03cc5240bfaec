#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::ProtectionList {

// Why a path is protected. The string values are descriptions, never shown and never translated.
enum class Category {
    credentials,
    personalData,
    cloudFiles,
    systemUI,
    passwordManager,
    devAndAI,
    proLicense,
    proxy,
    virtualization,
    ownData,
    systemService,
    browserProfile,
    communication,
    notesAndDocs,
    creative,
    utilities,
    fileTransfer,
    mediaLibrary,
    science,
    security,
    sharedRoot,
};

std::string_view toString(Category category);
std::optional<Category> categoryFromString(std::string_view text);
const std::vector<Category>& allCategories();

// A protected tree: "~"-relative or absolute path patterns, each component an fnmatch pattern.
struct Tree {
    Category category;
    std::vector<std::string> paths;
    bool rebuildableInside = false; // rebuildable cache folders below the roots pass
    std::string why;
};

// Name patterns matched against path components.
struct Pattern {
    Category category;
    std::vector<std::string> patterns;
    std::string why;
};

// How much of a recognised application's data is protected.
enum class AppScope { allData, userData };

// One group of the application table: bundle identifiers, identifier patterns or folder names.
struct App {
    Category category;
    AppScope scope;
    std::vector<std::string> ids;
    std::string why;
};

struct Hit {
    Category category;
    std::string why;
    bool operator==(const Hit&) const = default;
};

// The first protection that covers the path, or none. The path is taken as given (absolute and
// normalised by the caller); "~" in the tables is the effective home folder.
std::optional<Hit> hit(std::string_view path);

const std::vector<Tree>& trees();
const std::vector<Pattern>& anywhere();
const std::vector<Pattern>& names();
const std::vector<App>& apps();
const std::set<std::string>& rebuildableNames();
const std::vector<std::string>& containerExemptions(); // "~"-relative
const std::vector<std::string>& tamperSensitivePrefixes();
const std::vector<std::string>& sharedRoots(); // relative to the home folder

// The first application group whose patterns match one path component, or none.
const App* matchApp(std::string_view name);

} // namespace zelvo::ProtectionList
