#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

class ScanProgressState;

// The built-in junk enumerators: they list a few fixed folders under a home folder and return
// absolute candidate paths. They only read the file system; a folder that is missing or cannot be
// read contributes nothing.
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

std::vector<std::string> enumerateAppCaches(const std::string& home);
// With a demo home only its own folders are listed: a demonstration scan never offers the
// machine's system-wide logs or other volumes' Trash folders, which a clean would then delete.
std::vector<std::string> enumerateLogs(const std::string& home, bool demoHome);
// Language folders of installed applications that the user does not use. With a demo home only
// its Applications folder is searched. Shows each bundle on the progress state.
std::vector<std::string> enumerateLanguageResources(const std::string& home, bool demoHome, ScanProgressState* progress);
std::vector<std::string> enumerateTrash(const std::string& home, bool demoHome);
std::vector<std::string> enumerateXdgCache(const std::string& home);
std::vector<std::string> enumerateAICaches(const std::string& home);
std::vector<std::string> enumerateAppSupportCaches(const std::string& home);
// At most kBuildOutputLimit build folders of the direct sub-folders of the project roots.
std::vector<std::string> enumerateBuildOutputs(const std::string& home);

inline constexpr size_t kBuildOutputLimit = 80;

} // namespace JunkEnumerators
} // namespace zelvo
