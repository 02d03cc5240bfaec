// Where a scan's paths really are: a folder on the way that is a link is resolved, "." and ".."
// count from where a link leads, and a path that cannot be resolved says so instead of passing.

#include "TestEnv.h"
#include "safety/RealPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using namespace zelvo;
namespace fs = std::filesystem;

TEST(RealPaths, FoldersOnTheWayAreResolvedAndWhatCannotBeIsSaid)
{
    test::TempDir tmp;
    const std::string t = fs::canonical(tmp.path()).string();
    fs::create_directories(t + "/home/.cache/app");
    fs::create_directories(t + "/home/Documents/deep");
    std::ofstream(t + "/home/Documents/report.odt") << "x";
    std::ofstream(t + "/home/.cache/app/blob") << "x";
    // The user's links: a cache folder that leads into the documents, one that leads to itself.
    fs::create_directory_symlink(t + "/home/Documents/deep", t + "/home/.cache/linked");
    fs::create_symlink("loop", t + "/home/.cache/loop");
    fs::create_symlink(t + "/home/Documents/report.odt", t + "/home/.cache/report-link");

    struct Case {
        std::string path;
        std::optional<std::string> place; // none: nothing there
        bool unreachable;
    };
    const std::string h = t + "/home";
    const Case cases[] = {
        {h + "/.cache/app/blob", h + "/.cache/app/blob", false},
        {h + "/.cache/linked/x", h + "/Documents/deep/x", false},
        // ".." after a link climbs from where the link leads, not from the link's folder.
        {h + "/.cache/linked/../report.odt", h + "/Documents/report.odt", false},
        {h + "/.cache/linked/./x", h + "/Documents/deep/x", false},
        // The link itself is where it is; only the folders on the way are resolved.
        {h + "/.cache/report-link", h + "/.cache/report-link", false},
        {h + "/.cache/loop/blob", std::nullopt, true},
        {h + "/.cache/loop/deeper/blob", std::nullopt, true},
        {h + "/gone/blob", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // A fresh object and one that answered before agree.
        for (const bool warm : {false, true}) {
            RealPaths real;
            if (warm)
                (void)real.place(c.path);
            const auto place = real.place(c.path);
            EXPECT_EQ(place.path, c.place) << c.path << (warm ? " (asked again)" : "");
            EXPECT_EQ(place.unreachable, c.unreachable) << c.path;
        }
    }
    RealPaths real;
    EXPECT_EQ(real.resolved(h + "/.cache/report-link"), h + "/Documents/report.odt") << "the file a link leads to";
    EXPECT_EQ(real.resolved(h + "/.cache/linked/../report.odt"), h + "/Documents/report.odt");
    EXPECT_EQ(real.folder(h + "/.cache/linked").path, h + "/Documents/deep");
}
