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

// The path lies inside a Trash folder of this layout's user: the home Trash or the Trash at the
// top of another file system ("<top>/.Trash/<uid>", "<top>/.Trash-<uid>").
bool inTrash(std::string_view path, const HomeLayout& layout);
// The path is an entry of a Trash folder's files/ or info/ folder (what emptying the Trash removes).
bool isTrashEntry(std::string_view path, const HomeLayout& layout);

} // namespace JunkClassifier
} // namespace zelvo
