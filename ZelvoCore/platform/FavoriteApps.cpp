/*
 * Reads and replaces the desktop's favourites as one list-of-strings setting, and hands out the
 * GNOME backend behind the FavoriteApps interface.
 */
#include "platform/FavoriteApps.h"

#include "platform/DesktopSettings.h"

namespace zelvo::platform {

namespace {

constexpr const char* kSchema = "org.gnome.shell";
constexpr const char* kKey = "favorite-apps";

class GnomeFavorites final : public FavoriteApps {
public:
    std::optional<std::vector<std::string>> read() override
    {
        // Each call builds its own DesktopSetting, so the object holds no state between reads and
        // writes.
        return DesktopSetting(kSchema, kKey, DesktopSetting::Type::strings).strings();
    }

    bool write(const std::vector<std::string>& ids) override
    {
        return DesktopSetting(kSchema, kKey, DesktopSetting::Type::strings).setStrings(ids);
    }
};

} // namespace

std::shared_ptr<FavoriteApps> FavoriteApps::makeDefault() { return std::make_shared<GnomeFavorites>(); }

} // namespace zelvo::platform
