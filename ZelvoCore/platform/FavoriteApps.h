#pragma once

#include "base/Service.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::platform {

// The applications the desktop keeps at hand (GNOME Shell's favourites, by desktop-file id).
class FavoriteApps : public Service<FavoriteApps> {
public:
    // The list in its order; none where this desktop keeps no such list.
    virtual std::optional<std::vector<std::string>> read() = 0;
    // Replaces the list and makes the change durable; false when it could not be.
    virtual bool write(const std::vector<std::string>& ids) = 0;

    // GSettings' "favorite-apps" of the schema "org.gnome.shell", where that schema is installed.
    static std::shared_ptr<FavoriteApps> makeDefault();
};

} // namespace zelvo::platform
