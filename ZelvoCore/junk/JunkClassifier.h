#pragma once

#include <string>
#include <string_view>

namespace zelvo {

struct HomeLayout;

// Where on a Linux home a junk path belongs when no deep-clean rule covers it: the Trash, logs and
// crash reports, developer tools, AI tools, browsers, else application caches. Every test reads
// the folders of the home layout; letters compare exactly.
namespace JunkClassifier {

// One of "trash", "system-log", "dev-tools", "ai-tools", "browser", "app-cache".
std::string classify(std::string_view path, const HomeLayout& layout);

} // namespace JunkClassifier
} // namespace zelvo
