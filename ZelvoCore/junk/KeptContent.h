#pragma once

#include "base/CancelToken.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// What a cache folder may hold that its application cannot make again, so that no junk item ever
// takes it along: login tokens and key files, a browser engine's cookie and site-storage
// databases, packages built and installed on this computer, the index of downloads kept for
// offline use. The junk scans pass every candidate through one check: a candidate that holds
// such a thing is offered as its re-creatable sub-folders instead, and what it holds is left
// where it is with its reason.
namespace KeptContent {

enum class Kind { credentials, siteStorage, localBuild, offlineIndex };

// What a kind is, as a source text (a localisation key): the reason shown for leaving it.
std::string_view reasonOf(Kind kind);

// The kind of one entry judged by its name alone ("Cookies", "token", "offline.bnk", a database's
// "-journal" beside it) and, for "Database", by its parent's name ("Service Worker"); none for
// what an application makes again. Letters compare without case. `folder`: the entry is a folder
// (key and token names count only for files).
std::optional<Kind> kindOfName(std::string_view name, bool folder, std::string_view parentName = {});

// Whether the folder holds a package built or installed on this computer rather than downloaded:
// Maven's "maven-metadata-local.xml", or a "_remote.repositories" that names a file installed from
// no repository.
bool isLocalBuildFolder(const std::string& folder);

struct Found {
    std::string path;
    Kind kind;
    bool operator==(const Found&) const = default;
};

struct Split {
    // The candidate itself when it holds nothing kept; else its sub-folders that hold nothing
    // kept, folder by folder down to what is kept. Loose files beside what is kept stay, and so
    // does a folder inside that cannot be read, of which nothing is known.
    std::vector<std::string> offered;
    std::vector<Found> kept;
    // False when the look was stopped: then nothing is offered or kept.
    bool complete = true;
};

// Looks through the candidate's whole tree (links are not followed) for what is kept.
Split split(const std::string& candidate, const CancelTokenPtr& token = nullptr);

} // namespace KeptContent
} // namespace zelvo
