/*
 * Removes the Dock tiles that belong to removed applications. clean reads each tile list from the
 * preferences, filterDockTiles splits it into kept and removed tiles by location and bundle id,
 * and a changed list is written back. The Dock is restarted only after the changes have been
 * synchronised.
 */
#include "DockCleaner.h"

#include "AppPaths.h"
#include "PathPolicy.h"
#include "platform/DockPreferences.h"

#include <set>
#include <sys/stat.h>

namespace zelvo::DockCleaner {

namespace {

using platform::PlistValue;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path of a "file://" URL, percent escapes decoded; none when it does not parse.
std::optional<std::string> fileURLPath(std::string_view url)
{
    std::string_view rest = url.substr(7);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    std::string_view encoded = rest.substr(slash);
    if (const size_t cut = encoded.find_first_of("?#"); cut != std::string_view::npos)
        encoded = encoded.substr(0, cut);
    std::string path;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            path += encoded[i];
            continue;
        }
        // Both digits must be there: in "/a%2" the escape starts at index 2, and 2 + 2 reaches the
        // size of 4, so the URL is refused.
        if (i + 2 >= encoded.size())
            return std::nullopt;
        const int hi = hexValue(encoded[i + 1]);
        const int lo = hexValue(encoded[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // "%00" decodes to a NUL, which would end the path early in calls that take a C string, such
    // as stat.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

const std::string* tileBundleId(const PlistValue& tile)
{
    const auto* data = tile.find("tile-data");
    const auto* id = data ? data->find("bundle-identifier") : nullptr;
    return id ? id->string() : nullptr;
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

std::optional<std::string> dockTilePath(const PlistValue& tile)
{
    const auto* data = tile.find("tile-data");
    const auto* file = data ? data->find("file-data") : nullptr;
    const auto* url = file ? file->find("_CFURLString") : nullptr;
    if (!url || !url->string())
        return std::nullopt;
    const std::string& text = *url->string();
    if (text.starts_with("file://")) {
        auto path = fileURLPath(text);
        if (!path)
            return std::nullopt;
        return PathPolicy::normalize(*path);
    }
    return PathPolicy::normalize(text);
}

// Paths are normalised on both sides, so they can be compared as text. If /Apps/A.app is removed,
// a tile with its bundle id that points to an existing /Other/A.app stays; it goes when that file
// is missing or the tile has no location.
Filtered filterDockTiles(const PlistValue::Array& tiles, const std::vector<RemovedApp>& removed)
{
    std::set<std::string> paths;
    std::set<std::string> ids;
    for (const auto& app : removed) {
        paths.insert(PathPolicy::normalize(app.path));
        if (app.bundleId)
            ids.insert(*app.bundleId);
    }
    Filtered out;
    for (const auto& tile : tiles) {
        const auto location = dockTilePath(tile);
        const bool byPath = location && paths.contains(*location);
        bool remove = byPath;
        if (const auto* id = tileBundleId(tile); id && ids.contains(*id))
            // The tile stays only for another copy of the application that still exists.
            remove = !(location && !byPath && fileExists(*location));
        if (remove)
            ++out.removed;
        else
            out.kept.push_back(tile);
    }
    return out;
}

int removeTiles(const std::vector<RemovedApp>& apps) { return clean(apps).removed; }

Outcome clean(const std::vector<RemovedApp>& apps)
{
    if (apps.empty() || AppPaths::isCaptureMode())
        return {};
    auto dock = platform::DockPreferences::current();
    // Tested before the first write, so a refusal leaves both lists untouched.
    if (!dock->heldExactly())
        return {.removed = 0, .leftAsIs = true};
    int total = 0;
    for (const char* key : {"persistent-apps", "recent-apps"}) {
        auto value = dock->value(key);
        if (!value || !value->array())
            continue;
        // One element that is not a dictionary makes the whole list off limits; the other list is
        // still handled.
        bool allDicts = true;
        for (const auto& tile : *value->array())
            allDicts = allDicts && tile.dict();
        if (!allDicts)
            continue;
        auto filtered = filterDockTiles(*value->array(), apps);
        if (filtered.removed > 0) {
            dock->setValue(key, PlistValue(std::move(filtered.kept)));
            total += filtered.removed;
        }
    }
    if (total == 0)
        return {};
    // After a failed synchronise the result is 0 and the Dock keeps running, even though tiles
    // were matched.
    if (!dock->synchronize())
        return {};
    dock->restartDock();
    return {.removed = total};
}

} // namespace zelvo::DockCleaner
