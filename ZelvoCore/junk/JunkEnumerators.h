#pragma once

#include "platform/MountProbe.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

struct HomeLayout;

// The built-in junk enumerators: they list a few fixed places of a home layout and return absolute
// candidate paths. They only read the file system; a folder that is missing or cannot be read
// contributes nothing. This program's own folders are never listed.
namespace JunkEnumerators {

// The folder's entries as folder + "/" + name, sorted by the names' composed (NFC) code points;
// names beginning with "." are left out unless includeHidden. Empty on any error.
std::vector<std::string> listDirectory(const std::string& folder, bool includeHidden = false);
// stat (following links) succeeds and says directory.
bool isFolder(const std::string& path);
// The lower-cased language codes the user works in, always with "base" and "en"; "zh-Hans-CN"
// adds "zh-hans-cn", "zh" and "zh-hans".
std::set<std::string> userLanguageCodes();
// glob(3) without flags when the pattern holds "*", "?" or "["; otherwise the pattern itself
// when it exists (without following a final link).
std::vector<std::string> expandGlob(const std::string& pattern);
// The text with glob(3)'s special characters escaped, so that a pattern built on it matches it literally.
std::string globLiteral(std::string_view text);

// Entries of the user's cache folder ($XDG_CACHE_HOME) and of every Flatpak and Snap app's cache;
// the cache and temporary folders those apps keep in their data and settings folders; the
// graphics driver's caches; Steam's client, browser and shader caches and its logs; and in every
// Wine prefix (Wine's, Proton's, the launchers' in ~/Games) the temporary and cache folders of
// Windows.
std::vector<std::string> enumerateAppCaches(const HomeLayout& layout);
// Session logs (~/.xsession-errors*, the X server's, the display manager's), log folders and files
// of $XDG_STATE_HOME, the logs folders applications keep in $XDG_DATA_HOME, the system log folder,
// this user's crash reports in the system crash folder, and the crash reports Firefox and
// Thunderbird keep in their profiles.
std::vector<std::string> enumerateLogs(const HomeLayout& layout);
// Language folders of installed applications that the user does not use. Here an application's
// languages are installed with it by the package manager into shared folders, not inside the
// application, so there is nothing to detect: always empty (the scan says why in its warnings).
std::vector<std::string> enumerateLanguageResources(const HomeLayout& layout);
// The entries of every Trash folder of this user (files/ entries, and info/ entries whose item is
// gone), the home Trash first, then each mounted file system's.
std::vector<std::string> enumerateTrash(const HomeLayout& layout);
// Fixed developer-tool cache folders (package and build caches, Gradle's downloaded distributions,
// Cargo's git caches, Go's module download cache) and the sub-folders of the user's cache folder.
std::vector<std::string> enumerateXdgCache(const HomeLayout& layout);
// Cache folders of AI tools and of the AI editors' settings folders.
std::vector<std::string> enumerateAICaches(const HomeLayout& layout);
// The cache, crash-report and log folders of every Chromium-family browser and Electron app,
// recognised by the folders their user-data folder holds, under the settings folder and inside
// Flatpak and Snap apps' homes.
std::vector<std::string> enumerateAppSupportCaches(const HomeLayout& layout);
// At most kBuildOutputLimit build folders of the direct sub-folders of the project roots.
std::vector<std::string> enumerateBuildOutputs(const HomeLayout& layout);

// How other mounted file systems are looked at for this user's Trash.
struct VolumeSearch {
    MountProbe::Reach reach{};
    MountProbe::Options probe{};
};

struct TrashFound {
    std::vector<std::string> folders;       // every Trash folder of this user, the home Trash first
    std::vector<std::string> entries;       // their entries, as enumerateTrash lists them
    std::vector<std::string> silentVolumes; // mount points that did not answer in time
};

// Every Trash folder of this user (the folder holding files/ and info/) with its entries: the home
// Trash, then the Trash at the top of each mounted file system the mount table lists that may be
// looked at (see MountProbe::reachable), where it is this user's own (a shared ".Trash" must be a
// sticky folder, not a link). Each file system is looked at on a worker of its own, within the
// search's deadline: one that does not answer by then, or before a stop, is left out and named.
TrashFound findTrash(const HomeLayout& layout, const VolumeSearch& search = {});
// The folders and the entries of findTrash with the default search.
std::vector<std::string> trashFolders(const HomeLayout& layout);
// The info file that describes a Trash entry "<trash>/files/<name>": "<trash>/info/<name>.trashinfo".
// None for any other path.
std::optional<std::string> trashInfoOf(std::string_view entry, const HomeLayout& layout);
// Whether the path is one of this program's own folders or lies inside one.
bool isOwnPlace(std::string_view path, const HomeLayout& layout);

inline constexpr size_t kBuildOutputLimit = 80;

} // namespace JunkEnumerators
} // namespace zelvo
