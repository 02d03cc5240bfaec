/*
 * Tests how the favourites of removed applications are taken out of the desktop's list. The filter
 * and the cases that must change nothing run in this process. For the real GSettings route, the
 * last test writes a schema and a key file, then starts this same binary again with an environment
 * that points to them, limited to the one disabled test that does the cleaning. The parent judges
 * the child by its exit status and by the text left in the key file.
 */
#include "LinuxHome.h"
#include "TestEnv.h"
#include "apps/DockCleaner.h"
#include "base/Spawn.h"
#include "platform/HomeLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

using namespace zelvo;
namespace fs = std::filesystem;

extern char** environ;

namespace {

// The last member holds the desktop entries to look for among the favourites. Tiler has two, but
// tiler-settings.desktop is in neither favourites list, so it adds nothing to the expected counts.
const std::vector<DockCleaner::RemovedApp> kRemoved = {
    {"/home/u/Applications/Notely.AppImage", "appimagekit_5f1e-Notely", {"appimagekit_5f1e-Notely.desktop"}},
    {"/home/u/Applications/Tiler", "tiler", {"tiler.desktop", "tiler-settings.desktop"}},
    {"/usr/share/applications/org.example.Viewer.desktop", "org.example.Viewer", {"org.example.Viewer.desktop"}},
};

// Where the child of the GSettings test finds its home; set only in that child.
constexpr const char* kChildHome = "ZELVO_FAVORITES_TEST_HOME";

} // namespace

TEST(DockCleaner, FavoritesOfRemovedApplicationsGoUnlessAnotherCopyRemains)
{
    const std::vector<std::string> favorites = {"firefox-esr.desktop", "tiler.desktop", "org.example.Viewer.desktop",
        "appimagekit_5f1e-Notely.desktop", "org.gnome.Nautilus.desktop"};
    // The callback says whether an entry is still installed. Three favourites match a removed
    // application, and Viewer is spared by the callback, which leaves 2 removed.
    auto filtered = DockCleaner::filterFavorites(favorites, kRemoved,
        [](const std::string& id) { return id == "org.example.Viewer.desktop"; });
    EXPECT_EQ(filtered.removed, 2);
    EXPECT_EQ(filtered.kept, (std::vector<std::string>{"firefox-esr.desktop", "org.example.Viewer.desktop",
        "org.gnome.Nautilus.desktop"})) << "kept in their order";

    // A null callback must be accepted.
    filtered = DockCleaner::filterFavorites({"a.desktop"}, kRemoved, nullptr);
    EXPECT_EQ(filtered.removed, 0);
    EXPECT_EQ(filtered.kept, std::vector<std::string>{"a.desktop"});
}

TEST(DockCleaner, CaptureModeAndAnEmptyListTouchNothing)
{
    test::TempDir temp;
    test::ScopedEnv env;
    env.set("ZELVO_CAPTURE", "1");
    env.set("ZELVO_DEMO_HOME", (temp / "home").string());
    const auto layout = HomeLayout::forDemoHome((temp / "home").string());
    const auto outcome = DockCleaner::clean(kRemoved, layout);
    EXPECT_EQ(outcome.removed, 0);
    // A run with nothing to do is not a skipped one; skipped is for a desktop without a favourites
    // list.
    EXPECT_FALSE(outcome.skipped);
    EXPECT_EQ(DockCleaner::clean({}, layout).removed, 0);
}

// Runs in a fresh process whose GSettings read the test's own schema and key file: GLib reads its
// schema folder, backend and configuration folder once per process.
TEST(DockCleaner, DISABLED_FavoritesChild)
{
    // Run by hand without this variable, the test ends at the assertion before any cleaning
    // starts.
    const char* homeDir = std::getenv(kChildHome);
    ASSERT_TRUE(homeDir);
    const auto layout = HomeLayout::forDemoHome(homeDir);
    const auto outcome = DockCleaner::clean(kRemoved, layout);
    const std::string expect = std::getenv("ZELVO_FAVORITES_TEST_EXPECT");
    if (expect == "skipped") {
        EXPECT_TRUE(outcome.skipped);
        EXPECT_EQ(outcome.removed, 0);
    } else {
        EXPECT_FALSE(outcome.skipped);
        EXPECT_EQ(outcome.removed, std::stoi(expect));
    }
}

TEST(DockCleaner, GnomeFavoritesThroughARealGSettingsKeyFile)
{
    test::TempDir temp;
    const fs::path schemas = temp / "schemas";
    test::writeFile(schemas / "org.gnome.shell.gschema.xml",
        "<schemalist>\n  <schema id=\"org.gnome.shell\" path=\"/org/gnome/shell/\">\n"
        "    <key name=\"favorite-apps\" type=\"as\">\n      <default>['org.gnome.Nautilus.desktop']</default>\n"
        "    </key>\n  </schema>\n</schemalist>\n");
    // GLib reads only the compiled form of a schema, so this must come before the first child.
    const auto compiled = Shell::run("/usr/bin/glib-compile-schemas", {schemas.string()}, 30);
    ASSERT_TRUE(compiled.ok()) << compiled.stderr;
    const fs::path config = temp / "config";
    // The keyfile backend looks for this path below the configuration folder, which the child gets
    // as XDG_CONFIG_HOME.
    const fs::path keyfile = config / "glib-2.0/settings/keyfile";
    test::writeFile(keyfile, "[org/gnome/shell]\nfavorite-apps=['firefox-esr.desktop', 'appimagekit_5f1e-Notely.desktop', "
                             "'tiler.desktop', 'org.example.Viewer.desktop']\n");
    // Viewer's entry stays installed; the other two are gone.
    const fs::path home = temp / "home";
    const auto layout = HomeLayout::forDemoHome(home.string());
    // The child builds its layout from the same home, so it finds this entry and keeps Viewer
    // among the favourites.
    test::writeFile(layout.systemRoot + "/usr/share/applications/org.example.Viewer.desktop", "[Desktop Entry]\n");
    fs::create_directories(temp / "data");

    auto runChild = [&](const fs::path& schemaDir, const std::string& expect) {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            // Inherited settings of these families are dropped, since they could contradict those
            // added below; ZELVO_CAPTURE, for one, would stop the child from cleaning.
            if (entry.rfind("ZELVO_", 0) != 0 && entry.rfind("GSETTINGS_", 0) != 0 && entry.rfind("XDG_", 0) != 0)
                environment.push_back(entry);
        }
        // XDG_DATA_DIRS names an empty folder because GLib also searches there for schemas. An
        // installed GNOME schema would otherwise be found in the run that expects none.
        for (const std::string& entry : std::vector<std::string>{"GSETTINGS_BACKEND=keyfile", "GSETTINGS_SCHEMA_DIR=" + schemaDir.string(),
                 "XDG_CONFIG_HOME=" + config.string(), "XDG_DATA_DIRS=" + (temp / "data").string(),
                 std::string(kChildHome) + "=" + home.string(), "ZELVO_FAVORITES_TEST_EXPECT=" + expect})
            environment.push_back(entry);
        Spawn::Options options;
        options.program = fs::read_symlink("/proc/self/exe").string();
        // The filter has to follow any renaming of the child test.
        options.args = {"--gtest_filter=DockCleaner.DISABLED_FavoritesChild", "--gtest_also_run_disabled_tests"};
        options.environment = environment;
        const auto started = Spawn::start(options);
        // If waitpid fails, status stays -1, which does not read as a normal exit, so the lambda
        // returns -1 as it does for a child killed by a signal.
        int status = -1;
        ::waitpid(started.pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    ASSERT_EQ(runChild(schemas, "2"), 0);
    // Kept as the baseline: the second run must leave the file exactly like this.
    const std::string text = test::readText(keyfile);
    EXPECT_NE(text.find("favorite-apps=['firefox-esr.desktop', 'org.example.Viewer.desktop']"), std::string::npos) << text;

    // Where the desktop has no such list nothing is read or written, and the run says so.
    fs::create_directories(temp / "no-schemas");
    ASSERT_EQ(runChild(temp / "no-schemas", "skipped"), 0);
    EXPECT_EQ(test::readText(keyfile), text);
}
