/*
 * Takes removed applications out of the desktop's favourites: clean reads the list,
 * filterFavorites drops the ids, and the rest is written back only if something was dropped. An id
 * whose entry file still exists is kept, so the entries must be gone from disk before clean is
 * called.
 */
#include "apps/DockCleaner.h"

#include "platform/FavoriteApps.h"
#include "platform/HomeLayout.h"
#include "store/AppPaths.h"

#include <set>
#include <sys/stat.h>

namespace zelvo::DockCleaner {

namespace {

bool entryExists(const HomeLayout& layout, const std::string& id)
{
    if (id.empty() || id.find('/') != std::string::npos)
        return false;
    for (const auto& folder : layout.applicationFolders()) {
        struct stat st {};
        if (::stat((folder + "/" + id).c_str(), &st) == 0)
            return true;
    }
    return false;
}

} // namespace

Filtered filterFavorites(const std::vector<std::string>& favorites, const std::vector<RemovedApp>& removed,
    const std::function<bool(const std::string& desktopId)>& stillInstalled)
{
    std::set<std::string> ids;
    for (const auto& app : removed)
        ids.insert(app.desktopIds.begin(), app.desktopIds.end());
    Filtered out;
    for (const auto& favorite : favorites) {
        // Without a stillInstalled function no id is held back. A favourite listed twice is
        // dropped twice and counts as two.
        if (ids.contains(favorite) && !(stillInstalled && stillInstalled(favorite)))
            ++out.removed;
        else
            out.kept.push_back(favorite);
    }
    return out;
}

Outcome clean(const std::vector<RemovedApp>& apps, const HomeLayout& layout)
{
    if (apps.empty() || AppPaths::isCaptureMode())
        return {};
    auto favorites = platform::FavoriteApps::current();
    auto list = favorites->read();
    if (!list)
        return {.removed = 0, .skipped = true};
    auto filtered = filterFavorites(*list, apps, [&](const std::string& id) { return entryExists(layout, id); });
    // A failed write gives the same outcome as nothing to remove: a count of 0, and not skipped.
    if (filtered.removed == 0 || !favorites->write(filtered.kept))
        return {};
    return {.removed = filtered.removed};
}

int removeTiles(const std::vector<RemovedApp>& apps) { return clean(apps, HomeLayout::current()).removed; }

} // namespace zelvo::DockCleaner
