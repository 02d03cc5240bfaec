#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace zelvo::app {

// The application as one folder, laid out like the update package carries it:
//   <name>.app/Contents/Info.plist
//   <name>.app/Contents/MacOS/<executable>
//   <name>.app/Contents/Resources/...
// The running copy finds its folder from its own executable's path.
namespace AppBundle {

// The running executable, links resolved.
QString executablePath();
// The bundle folder holding `executable` as Contents/MacOS/<file>; none when it lies elsewhere or
// the folder has no readable Info.plist.
std::optional<std::filesystem::path> bundleOf(const std::filesystem::path& executable);
// The running copy's bundle folder; none when it runs unbundled (a development build).
std::optional<std::filesystem::path> current();
// A text value of the running bundle's Info.plist.
std::optional<std::string> infoString(const std::string& key);
// "CFBundleShortVersionString" of the running bundle, else "2.0.0-dev".
std::string shortVersion();
// The running bundle's Resources folder; none when unbundled.
std::optional<QString> resourcesFolder();

} // namespace AppBundle

} // namespace zelvo::app
