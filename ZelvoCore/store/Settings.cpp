/*
 * Reads and writes the user's settings as one JSON object held in a JSONFile. Reading is lenient:
 * each helper leaves its target alone when the key is missing or has the wrong type, so from_json
 * starts from a default AppSettings and overwrites only what it can use. Changes go through
 * callbacks that edit the settings in place: update does so in one step, while stage makes the
 * change current and leaves the writing to a later flush.
 */
#include "store/Settings.h"

#include "store/AppPaths.h"

#include <cmath>

namespace zelvo {

namespace {

using nlohmann::json;

// The pointer leads into j and is valid only while j lives unchanged. A key holding null is still
// found; the type checks of the callers turn it away.
const json* field(const json& j, const char* key)
{
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

void readBool(const json& j, const char* key, bool& out)
{
    if (auto v = field(j, key); v && v->is_boolean())
        out = v->get<bool>();
}

void readInt(const json& j, const char* key, int& out)
{
    // A value that is not a usable whole number falls back to what out already holds.
    if (auto v = field(j, key))
        out = jsonWholeNumber(*v).value_or(out);
}

void readTime(const json& j, const char* key, std::optional<double>& out)
{
    if (auto v = field(j, key); v && v->is_number()) {
        const double d = v->get<double>();
        if (std::isfinite(d))
            out = d;
    }
}

// Collects into a separate list so that out is replaced whole or not at all: ["a", 1] leaves it
// untouched, while [] is valid and empties it.
void readStrings(const json& j, const char* key, std::vector<std::string>& out)
{
    auto v = field(j, key);
    if (!v || !v->is_array())
        return;
    std::vector<std::string> items;
    items.reserve(v->size());
    for (const auto& item : *v) {
        if (!item.is_string())
            return; // one wrong element: the whole list keeps its default
        items.push_back(item.get<std::string>());
    }
    out = std::move(items);
}

} // namespace

// The words stored under "theme". Renaming one makes settings saved with it fall back to the
// default theme.
std::string_view toString(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::dark: return "dark";
    case ThemeMode::light: return "light";
    case ThemeMode::system: return "system";
    }
    return "dark";
}

std::optional<ThemeMode> themeModeFromString(std::string_view text)
{
    for (ThemeMode mode : allThemeModes())
        if (toString(mode) == text)
            return mode;
    return std::nullopt;
}

// themeModeFromString searches this list, so a mode left out of it could be saved but not read
// back.
const std::vector<ThemeMode>& allThemeModes()
{
    static const std::vector<ThemeMode> all{ThemeMode::dark, ThemeMode::light, ThemeMode::system};
    return all;
}

void to_json(nlohmann::json& j, const AppSettings& s)
{
    j = json::object();
    j["trayKeepAlive"] = s.trayKeepAlive;
    j["autoLaunch"] = s.autoLaunch;
    j["disclaimerAccepted"] = s.disclaimerAccepted;
    j["disclaimerVersion"] = s.disclaimerVersion;
    // An unset or non-finite time is left out altogether, and a missing key reads back as none.
    if (s.lastDeepScanAt && std::isfinite(*s.lastDeepScanAt))
        j["lastDeepScanAt"] = *s.lastDeepScanAt;
    j["theme"] = std::string(toString(s.theme));
    j["language"] = std::string(toString(s.language));
    j["autoCheckUpdates"] = s.autoCheckUpdates;
    if (s.lastUpdateCheckAt && std::isfinite(*s.lastUpdateCheckAt))
        j["lastUpdateCheckAt"] = *s.lastUpdateCheckAt;
    j["dismissedAnnouncements"] = s.dismissedAnnouncements;
    if (s.notifiedUpdateVersion)
        j["notifiedUpdateVersion"] = *s.notifiedUpdateVersion;
}

void from_json(const nlohmann::json& j, AppSettings& s)
{
    if (!j.is_object())
        throw json::type_error::create(302, "settings must be a JSON object", &j);
    // Starts from the defaults, not from s, so a key absent from the document resets that field.
    // {"theme": "light", "autoLaunch": "yes"} gives the light theme and autoLaunch false, whatever
    // s held before.
    AppSettings out;
    readBool(j, "trayKeepAlive", out.trayKeepAlive);
    readBool(j, "autoLaunch", out.autoLaunch);
    readBool(j, "disclaimerAccepted", out.disclaimerAccepted);
    readInt(j, "disclaimerVersion", out.disclaimerVersion);
    readTime(j, "lastDeepScanAt", out.lastDeepScanAt);
    // Two fallbacks: a value that is not a string skips the line, and an unknown word yields no
    // mode and keeps the default.
    if (auto v = field(j, "theme"); v && v->is_string())
        out.theme = themeModeFromString(v->get_ref<const std::string&>()).value_or(out.theme);
    if (auto v = field(j, "language"); v && v->is_string())
        out.language = appLanguageFromString(v->get_ref<const std::string&>()).value_or(out.language);
    readBool(j, "autoCheckUpdates", out.autoCheckUpdates);
    readTime(j, "lastUpdateCheckAt", out.lastUpdateCheckAt);
    readStrings(j, "dismissedAnnouncements", out.dismissedAnnouncements);
    if (auto v = field(j, "notifiedUpdateVersion"); v && v->is_string())
        out.notifiedUpdateVersion = v->get<std::string>();
    s = std::move(out);
}

SettingsStore& SettingsStore::shared()
{
    // Never deleted, so it can still be used during static destruction. Its path is fixed by the
    // first call.
    static SettingsStore* store = new SettingsStore(AppPaths::dataDirectory() / "settings.json");
    return *store;
}

SettingsStore::SettingsStore(std::filesystem::path url) : m_file(std::move(url), AppSettings{}, kMaxBytes) {}

std::optional<StoreProblem> SettingsStore::problem() { return m_file.problem(); }

AppSettings SettingsStore::current()
{
    return m_file.load();
}

AppSettings SettingsStore::update(const std::function<void(AppSettings&)>& change)
{
    return m_file.modify([&](AppSettings& settings) {
        // Calling an empty std::function would throw; with this check an empty change leaves the
        // settings as they are.
        if (change)
            change(settings);
    });
}

// The change is in force at once but not yet on disk, so a flush has to follow; unwritten tells
// whether one is still due.
AppSettings SettingsStore::stage(const std::function<void(AppSettings&)>& change)
{
    return m_file.stage([&](AppSettings& settings) {
        if (change)
            change(settings);
    });
}

bool SettingsStore::flush() { return m_file.flush(); }

bool SettingsStore::unwritten() { return m_file.unwritten(); }

} // namespace zelvo
