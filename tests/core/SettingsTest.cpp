/*
 * Checks how the settings store turns a JSON file into settings and back, using real files in
 * temporary folders. Reading is tolerant: a bad value costs only its own key, and a document that
 * can't be used as a whole gives plain defaults. Updates are then read back, both as raw JSON and
 * through a second store on the same path, so that what reached the disk is compared with what the
 * first store holds in memory.
 */
#include "TestEnv.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zelvo;
using test::readText;
using test::writeText;
namespace fs = std::filesystem;

namespace {

// Goes through a real file rather than a parser call, so a case covers loading as well as
// decoding. The result is returned by value and outlives the temporary store.
AppSettings decoded(const std::string& text)
{
    test::TempDir temp;
    writeText(temp / "settings.json", text);
    return SettingsStore(temp / "settings.json").current();
}

// Starts from default settings, so an expected value names only the keys that should differ and
// any other key that changes fails the comparison.
AppSettings with(const std::function<void(AppSettings&)>& change)
{
    AppSettings s;
    change(s);
    return s;
}

} // namespace

TEST(Settings, DefaultsWithoutAFile)
{
    test::TempDir temp;
    SettingsStore store(temp / "settings.json");
    const AppSettings s = store.current();
    EXPECT_TRUE(s.trayKeepAlive);
    EXPECT_FALSE(s.autoLaunch);
    EXPECT_FALSE(s.disclaimerAccepted);
    EXPECT_EQ(s.disclaimerVersion, 0);
    EXPECT_EQ(s.theme, ThemeMode::dark);
    EXPECT_EQ(s.language, AppLanguage::system);
    EXPECT_TRUE(s.autoCheckUpdates);
    EXPECT_TRUE(s.dismissedAnnouncements.empty());
    EXPECT_FALSE(s.lastDeepScanAt || s.lastUpdateCheckAt || s.notifiedUpdateVersion);
    // Constructing a store and reading from it must not create the file.
    EXPECT_FALSE(fs::exists(temp / "settings.json"));
    EXPECT_EQ(Disclaimer::version, 2);
}

TEST(Settings, EachBadKeyFallsBackAlone)
{
    struct Case { std::string json; AppSettings expected; };
    // A key is taken whole or not at all: the 5 in ["a", 5, "b"] discards the entire list, while
    // the theme beside it still loads. Numbers must fit their type: 2.0 is read as 2, but 2.5,
    // 1e20 and 18446744073709551615 leave disclaimerVersion at 0. There is no conversion between
    // types, so 1 is not true and "2" is not a number. A root that isn't an object, cut-off JSON
    // and an empty file give all defaults.
    const Case cases[] = {
        {R"({"theme": "purple", "autoLaunch": true, "disclaimerVersion": 2})",
            with([](AppSettings& s) { s.autoLaunch = true; s.disclaimerVersion = 2; })},
        {R"({"trayKeepAlive": "false", "autoCheckUpdates": false})",
            with([](AppSettings& s) { s.autoCheckUpdates = false; })},
        {R"({"dismissedAnnouncements": ["a", 5, "b"], "theme": "light"})",
            with([](AppSettings& s) { s.theme = ThemeMode::light; })},
        {R"({"dismissedAnnouncements": ["a", "b"], "notifiedUpdateVersion": 3})",
            with([](AppSettings& s) { s.dismissedAnnouncements = {"a", "b"}; })},
        {R"({"lastUpdateCheckAt": null, "lastDeepScanAt": 1700000000000.5})",
            with([](AppSettings& s) { s.lastDeepScanAt = 1700000000000.5; })},
        {R"({"disclaimerVersion": 2.0, "language": "pt-BR", "notifiedUpdateVersion": "2.1.0"})",
            with([](AppSettings& s) { s.disclaimerVersion = 2; s.language = AppLanguage::ptBR; s.notifiedUpdateVersion = "2.1.0"; })},
        {R"({"disclaimerVersion": 2.5, "language": "EN"})", AppSettings{}},
        {R"({"disclaimerVersion": "2", "theme": null})", AppSettings{}},
        {R"({"disclaimerVersion": 1e20, "lastDeepScanAt": "yesterday"})", AppSettings{}},
        {R"({"disclaimerVersion": 18446744073709551615, "lastUpdateCheckAt": 1e308})",
            with([](AppSettings& s) { s.lastUpdateCheckAt = 1e308; })},
        {R"({"unknown": {"deep": [1, 2]}, "disclaimerAccepted": true, "theme": "system"})",
            with([](AppSettings& s) { s.disclaimerAccepted = true; s.theme = ThemeMode::system; })},
        {R"({"trayKeepAlive": null, "autoLaunch": null, "dismissedAnnouncements": null, "language": null})", AppSettings{}},
        {R"({"dismissedAnnouncements": {"a": "b"}, "autoLaunch": 1})", AppSettings{}},
        {R"([{"theme": "light"}])", AppSettings{}},
        {R"("light")", AppSettings{}},
        {R"(42)", AppSettings{}},
        {R"({"theme": "light")", AppSettings{}},
        {"", AppSettings{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decoded(c.json), c.expected) << c.json;
}

TEST(Settings, UpdateWritesKnownKeysOnly)
{
    test::TempDir temp;
    const fs::path url = temp / "settings.json";
    // One key of each kind: unknown, null, invalid and valid. Only autoLaunch has to survive the
    // update.
    writeText(url, R"({"extra": 1, "lastUpdateCheckAt": null, "theme": "nope", "autoLaunch": true})");
    SettingsStore store(url);
    const AppSettings after = store.update([](AppSettings& s) { s.theme = ThemeMode::light; });
    EXPECT_EQ(after.theme, ThemeMode::light);
    EXPECT_TRUE(after.autoLaunch);
    EXPECT_EQ(store.current(), after);

    const auto doc = nlohmann::json::parse(readText(url));
    EXPECT_EQ(doc["theme"], "light");
    EXPECT_EQ(doc["language"], "system");
    EXPECT_EQ(doc["autoLaunch"], true);
    EXPECT_FALSE(doc.contains("extra"));
    EXPECT_FALSE(doc.contains("lastUpdateCheckAt"));
    EXPECT_FALSE(doc.contains("lastDeepScanAt"));
    EXPECT_FALSE(doc.contains("notifiedUpdateVersion"));
    // The eight keys that always have a value; the three optional ones are left out while unset,
    // not written as null.
    EXPECT_EQ(doc.size(), 8u);

    store.update([](AppSettings& s) { s.lastDeepScanAt = 12.5; s.notifiedUpdateVersion = "9.9"; });
    const auto stamped = nlohmann::json::parse(readText(url));
    EXPECT_EQ(stamped["lastDeepScanAt"], 12.5);
    EXPECT_EQ(stamped["notifiedUpdateVersion"], "9.9");
    EXPECT_EQ(SettingsStore(url).current(), store.current());
}

TEST(Settings, UnusableDocumentIsKeptAsideOnUpdate)
{
    test::TempDir temp;
    const fs::path url = temp / "settings.json";
    const std::string original = R"([{"theme": "light"}])";
    writeText(url, original);
    SettingsStore store(url);
    EXPECT_EQ(store.current(), AppSettings{});
    store.update([](AppSettings& s) { s.autoLaunch = true; });

    // The suffix after "corrupt-" varies, so the copy is found by its prefix. There must be
    // exactly one, holding the original text unchanged.
    int kept = 0;
    for (const auto& e : fs::directory_iterator(temp.path()))
        if (e.path().filename().string().starts_with("settings.json.corrupt-")) {
            ++kept;
            EXPECT_EQ(readText(e.path()), original);
        }
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(nlohmann::json::parse(readText(url))["autoLaunch"], true);
}

TEST(Settings, ConcurrentUpdatesAreNotLost)
{
    test::TempDir temp;
    const fs::path url = temp / "settings.json";
    SettingsStore store(url);
    {
        // Both threads share one store and change different fields, so an update working from a
        // stale copy would drop the other thread's change. The jthreads join at the end of the
        // inner block, before the file is read.
        std::jthread a([&] {
            for (int i = 0; i < 50; ++i)
                store.update([&](AppSettings& s) { s.dismissedAnnouncements.push_back("a" + std::to_string(i)); });
        });
        std::jthread b([&] {
            for (int i = 0; i < 50; ++i)
                store.update([&](AppSettings& s) { s.lastDeepScanAt = i; });
        });
    }
    const AppSettings onDisk = SettingsStore(url).current();
    EXPECT_EQ(onDisk.dismissedAnnouncements.size(), 50u);
    // One thread writes 0 to 49 in order, so 49 is last however the two interleave.
    EXPECT_EQ(onDisk.lastDeepScanAt, 49.0);
}

TEST(ThemeMode, StringValues)
{
    EXPECT_EQ(allThemeModes(), (std::vector<ThemeMode>{ThemeMode::dark, ThemeMode::light, ThemeMode::system}));
    for (ThemeMode mode : allThemeModes())
        EXPECT_EQ(themeModeFromString(toString(mode)), mode);
    // Names match by exact case, and an unknown one gives no value instead of a default.
    EXPECT_EQ(themeModeFromString("Dark"), std::nullopt);
}
