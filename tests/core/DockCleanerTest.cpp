#include "DockCleaner.h"
#include "FakeFolders.h"
#include "TestEnv.h"
#include "UninstallFakes.h"
#include "platform/DockPreferences.h"

#include <gtest/gtest.h>

using namespace zelvo;
using platform::PlistValue;
namespace fs = std::filesystem;

namespace {

PlistValue tile(std::optional<std::string> id, std::optional<std::string> url, std::string label = "")
{
    PlistValue::Dict data;
    if (id)
        data.emplace_back("bundle-identifier", PlistValue(*id));
    if (url)
        data.emplace_back("file-data", PlistValue(PlistValue::Dict{{"_CFURLString", PlistValue(*url)}, {"_CFURLStringType", PlistValue(15)}}));
    data.emplace_back("file-label", PlistValue(label));
    return PlistValue(PlistValue::Dict{{"GUID", PlistValue(7)}, {"tile-data", PlistValue(std::move(data))}, {"tile-type", PlistValue("file-tile")}});
}

struct CountingDock : platform::DockPreferences {
    int reads = 0;
    std::optional<PlistValue> value(const std::string&) override
    {
        ++reads;
        return std::nullopt;
    }
    void setValue(const std::string&, PlistValue) override {}
    bool synchronize() override { return true; }
    void restartDock() override {}
};

} // namespace

TEST(DockCleaner, TileLocations)
{
    struct Case {
        std::optional<std::string> url;
        std::optional<std::string> path;
    };
    const std::vector<Case> cases = {
        {"file:///Applications/My%20Tool.app/", "/Applications/My Tool.app"},
        {"file://localhost/Applications//A.app/./", "/Applications/A.app"},
        {"/Applications/Plain.app/", "/Applications/Plain.app"},
        {"file:///Applications/Bad%2.app", std::nullopt},
        {"file://otherhost/A.app", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockCleaner::dockTilePath(tile("x", c.url)), c.path) << c.url.value_or("(none)");
    EXPECT_EQ(DockCleaner::dockTilePath(PlistValue("not a tile")), std::nullopt);
}

TEST(DockCleaner, FiltersTilesOnARealPreferenceFile)
{
    test::TempDir temp;
    const auto copy = temp / "Elsewhere/Tool.app";
    fs::create_directories(copy);
    const std::string removed = (temp / "Applications/Tool.app").string();
    const std::string other = (temp / "Applications/Other.app").string();

    PlistValue::Array persistent = {
        tile("com.example.tool", std::nullopt, "no location"),
        tile("com.example.keep", "file://" + other + "/", "kept"),
        tile("com.example.tool", "file://" + copy.string() + "/", "another copy"),
        tile(std::nullopt, "file://" + temp.path().string() + "/Applications/Tool%2Eapp/", "by path"),
    };
    PlistValue::Array recent = {tile("com.example.tool", "file://" + removed, "recent")};
    const auto prefs = temp / "Library/Preferences/com.apple.dock.plist";
    test::writePlist(prefs,
        PlistValue(PlistValue::Dict{{"autohide", PlistValue(true)}, {"persistent-apps", PlistValue(persistent)},
            {"recent-apps", PlistValue(recent)}, {"tilesize", PlistValue(48)}}),
        platform::Plist::Format::binary);

    auto folders = std::make_shared<test::FakeFolders>();
    folders->homePath = temp.path().string();
    platform::Folders::Scoped foldersGuard(folders);
    platform::DockPreferences::Scoped dockGuard(platform::DockPreferences::makeForFile(prefs.string()));

    EXPECT_EQ(DockCleaner::removeTiles({{removed, "com.example.tool"}}), 3);
    auto back = platform::Plist::readFile(prefs.string());
    ASSERT_TRUE(back);
    EXPECT_EQ(platform::Plist::fileFormat(prefs.string()), platform::Plist::Format::binary);
    std::vector<std::string> keys;
    for (const auto& [k, v] : *back->dict())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"autohide", "persistent-apps", "recent-apps", "tilesize"}));
    EXPECT_EQ(*back->find("persistent-apps")->array(), (PlistValue::Array{persistent[1], persistent[2]}));
    EXPECT_TRUE(back->find("recent-apps")->array()->empty());

    // Nothing left to match: the file is not written again.
    const auto before = fs::last_write_time(prefs);
    EXPECT_EQ(DockCleaner::removeTiles({{removed, "com.example.tool"}}), 0);
    EXPECT_EQ(fs::last_write_time(prefs), before);
    EXPECT_EQ(DockCleaner::removeTiles({}), 0);
}

TEST(DockCleaner, CaptureModeAndMissingDomainTouchNothing)
{
    auto dock = std::make_shared<CountingDock>();
    platform::DockPreferences::Scoped guard(dock);
    {
        test::ScopedEnv env;
        env.set("ZELVO_CAPTURE", "1");
        EXPECT_EQ(DockCleaner::removeTiles({{"/Applications/A.app", "com.example.a"}}), 0);
        EXPECT_EQ(dock->reads, 0);
    }
    test::ScopedEnv env;
    env.unset("ZELVO_CAPTURE");
    EXPECT_EQ(DockCleaner::removeTiles({{"/Applications/A.app", "com.example.a"}}), 0);
    EXPECT_EQ(dock->reads, 2);
}

// Preferences holding a value the property-list library would change on writing (a date past
// 2068) are left byte for byte as they were, and the outcome says so.
TEST(DockCleaner, PreferencesItCannotHoldExactlyAreLeftAsTheyAre)
{
    test::TempDir temp;
    const std::string removed = (temp / "Applications/Tool.app").string();
    const auto prefs = temp / "Library/Preferences/com.apple.dock.plist";
    const std::string tileXML = "<dict><key>tile-data</key><dict><key>bundle-identifier</key><string>com.example.tool</string>"
                                "</dict></dict>";
    const auto document = [&](const std::string& date) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "<key>persistent-apps</key><array>" + tileXML + "</array>\n"
               "<key>mod-count</key><integer>12</integer>\n"
               "<key>last-shown</key><date>" + date + "</date>\n</dict>\n</plist>\n";
    };
    auto folders = std::make_shared<test::FakeFolders>();
    folders->homePath = temp.path().string();
    platform::Folders::Scoped foldersGuard(folders);
    platform::DockPreferences::Scoped dockGuard(platform::DockPreferences::makeForFile(prefs.string()));

    fs::create_directories(prefs.parent_path());
    const std::string far = document("2100-01-01T00:00:00Z");
    test::writeText(prefs, far);
    const auto outcome = DockCleaner::clean({{removed, "com.example.tool"}});
    EXPECT_EQ(outcome.removed, 0);
    EXPECT_TRUE(outcome.leftAsIs);
    EXPECT_EQ(test::readText(prefs), far);

    // The same file with a date the library holds: the tile goes.
    test::writeText(prefs, document("2024-01-01T00:00:00Z"));
    const auto cleaned = DockCleaner::clean({{removed, "com.example.tool"}});
    EXPECT_EQ(cleaned.removed, 1);
    EXPECT_FALSE(cleaned.leftAsIs);
    const auto back = platform::Plist::readFile(prefs.string());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->find("persistent-apps")->array()->empty());
    EXPECT_EQ(*back->find("last-shown")->date(), (PlistValue::Date{1704067200}));
}
