#pragma once

#include "base/JSONFile.h"
#include "text/AppLanguage.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

enum class ThemeMode { dark, light, system };

std::string_view toString(ThemeMode mode);
std::optional<ThemeMode> themeModeFromString(std::string_view text);
const std::vector<ThemeMode>& allThemeModes();

namespace Disclaimer {
// The disclaimer the user must have accepted; asked again while the accepted version is lower.
inline constexpr int version = 2;
}

// The user's choices and a few stamps kept between runs. Times are milliseconds since 1970.
struct AppSettings {
    bool trayKeepAlive = true;
    bool autoLaunch = false;
    bool disclaimerAccepted = false;
    int disclaimerVersion = 0;
    std::optional<double> lastDeepScanAt;
    ThemeMode theme = ThemeMode::dark;
    AppLanguage language = AppLanguage::system;
    bool autoCheckUpdates = true;
    std::optional<double> lastUpdateCheckAt;
    std::vector<std::string> dismissedAnnouncements;
    std::optional<std::string> notifiedUpdateVersion;

    bool operator==(const AppSettings&) const = default;
};

// Writes every known key; fields that are none are left out.
void to_json(nlohmann::json& j, const AppSettings& settings);
// Key by key: a missing, null or ill-typed key keeps its default alone, unknown keys are ignored.
// Throws nlohmann::json::type_error when the document is not an object.
void from_json(const nlohmann::json& j, AppSettings& settings);

// "settings.json" in the data folder.
class SettingsStore {
public:
    static SettingsStore& shared();
    explicit SettingsStore(std::filesystem::path url);

    AppSettings current();
    // One read-change-write under the file's lock; `change` only sets fields.
    AppSettings update(const std::function<void(AppSettings&)>& change);
    // As update, but the change is only made current: flush() writes it, away from a thread that
    // must not wait for the disk (several changes, one write).
    AppSettings stage(const std::function<void(AppSettings&)>& change);
    // Writes what stage() left unwritten; true when the disk holds every change made before.
    bool flush();
    bool unwritten();
    // Why the stored settings were not used (the defaults are in force); none when they were.
    std::optional<StoreProblem> problem();
    const std::filesystem::path& location() const { return m_file.url(); }

    // A settings document is small; anything larger than this is not read.
    static constexpr size_t kMaxBytes = 1u << 20;

private:
    JSONFile<AppSettings> m_file;
};

} // namespace zelvo
