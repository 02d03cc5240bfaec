// Homes that are odd but real: menus edited by hand, folders the user organised, links between
// them, drives not plugged in, an unusual environment. On each, as an ordinary user: scan, plan,
// uninstall the chosen application (or remove every orphan offered), and compare the whole tree
// before and after. The only removals are the chosen application's own files.

#include "I18nTesting.h"
#include "LinuxHome.h"
#include "OwnProcesses.h"
#include "TestEnv.h"
#include "Unprivileged.h"
#include "apps/UninstallEngine.h"
#include "platform/SystemTools.h"
#include "store/LogStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

// A home built for one row: its files, and the layout the engine reads it with.
struct Home {
    fs::path root;
    fs::path home;
    // Starts as the demonstration layout. A row may replace it, but has to do so inside build,
    // because the engine receives h.layout when it is constructed, right after build and age have
    // run.
    HomeLayout layout;
    // Replacement tool paths a row can install from build. Held by the Home, the override lasts
    // through scan, plan and execute; a local in the build lambda would end before the engine
    // runs.
    std::optional<platform::SystemTools::Scoped> tools;

    // The members initialise in the order they are declared, and each needs the one before: home
    // is made from root because the argument has been moved from, and layout is made from home.
    // Reordering the fields would break this.
    explicit Home(fs::path at) : root(std::move(at)), home(root / "home"), layout(HomeLayout::forDemoHome(home.string()))
    {
        fs::create_directories(home);
    }
    std::string at(const std::string& relative) const { return (home / relative).string(); }
    std::string file(const std::string& relative, size_t bytes = 6000) const
    {
        test::writeBytes(home / relative, bytes);
        return at(relative);
    }
    std::string program(const std::string& relative) const
    {
        test::copyProgram(home / relative);
        return at(relative);
    }
    // The id becomes the file name, letter case included: "writer" gives writer.desktop. The
    // folder comes from the layout as it is at the moment of the call, so a row that swaps its
    // layout last has its entries written under the first one.
    void entry(const std::string& id, const std::vector<std::pair<std::string, std::string>>& keys) const
    {
        test::writeFile(fs::path(layout.desktopEntries()) / (id + ".desktop"), test::entryText(keys));
    }
    // The target is neither created nor checked, so a link may dangle, which is how a row imitates
    // a drive that is not plugged in. Creation throws if the link's own name is already taken.
    void link(const std::string& relative, const std::string& target) const
    {
        fs::create_directories((home / relative).parent_path());
        fs::create_directory_symlink(target, home / relative);
    }
    // An AppImage of the user's with its menu entry.
    std::string appImage(const std::string& name, const std::string& relative, const std::string& icon = "") const
    {
        // The entry's id keeps the case of the name, unlike appFolder: "Notely" gives
        // Notely.desktop. The returned absolute path is also what a test can pass to plan and
        // execute.
        const std::string path = program(relative);
        entry(name, {{"Name", name}, {"Exec", "\"" + path + "\" %U"}, {"Icon", icon.empty() ? name : icon}});
        return path;
    }
    // An unpacked application folder with its program and menu entry.
    std::string appFolder(const std::string& name, const std::string& relative, const std::string& icon = "") const
    {
        const std::string folder = at(relative);
        // Program, library and entry share the lower-case name: appFolder("Tiler",
        // "Applications/Tiler") makes bin/tiler, lib/libtiler.so and tiler.desktop, while the
        // folder and the shown name keep their capital. The cast to unsigned char is needed
        // because tolower is undefined for negative char values.
        const std::string lowerName = [&] {
            std::string l = name;
            for (char& c : l)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return l;
        }();
        program(relative + "/bin/" + lowerName);
        file(relative + "/lib/lib" + lowerName + ".so", 9000);
        std::vector<std::pair<std::string, std::string>> keys{{"Name", name}, {"Exec", folder + "/bin/" + lowerName}};
        // Without an icon the key is left out altogether, whereas appImage falls back to the
        // application's name.
        if (!icon.empty())
            keys.emplace_back("Icon", icon);
        entry(lowerName, keys);
        return folder;
    }
};

// A demonstration layout (the system's folders inside the home) read with an environment of its own.
HomeLayout demoLayoutWith(const Home& h, const std::map<std::string, std::string>& values)
{
    // Variables are answered from the map alone, and a name not in it counts as unset, so the
    // environment of the process running the tests cannot leak into the row through this lookup.
    HomeLayout layout = HomeLayout::resolve(h.home.string(), [&](std::string_view name) -> std::optional<std::string> {
        if (const auto it = values.find(std::string(name)); it != values.end())
            return it->second;
        return std::nullopt;
    });
    // These three are overwritten after resolve, so the row's variables can affect the user's
    // folders but not where the system's are looked for. ignoredVariables stays as resolve left
    // it, and some rows check its size.
    const HomeLayout demo = HomeLayout::forDemoHome(h.home.string());
    layout.systemRoot = demo.systemRoot;
    layout.dataDirs = demo.dataDirs;
    layout.configDirs = demo.configDirs;
    return layout;
}

// own is the upper bound and gone the lower one: each path in gone has to disappear, and each path
// that disappears has to lie within own. A path listed in own but not in gone may go or stay
// without failing the row. Both are relative to the home, like the paths treeOf returns.
struct Row {
    std::string name;
    std::function<void(Home&)> build;
    // The application to uninstall by its shown name; empty: every orphan the scan offers goes.
    std::string uninstall;
    // What may go (a folder with what it holds), relative to the home.
    std::vector<std::string> own;
    // What must go.
    std::vector<std::string> gone;
    // What changes between the scan and the uninstall.
    std::function<void(Home&)> afterScan{};
};

bool within(const std::string& path, const std::vector<std::string>& folders)
{
    // The added slash keeps the match on whole path components: "Applications/Tiler" covers
    // "Applications/Tiler/bin/tiler" but not "Applications/Tiler-old". With an empty list nothing
    // matches, so a row whose own is empty fails on any removal.
    for (const auto& f : folders)
        if (path == f || path.rfind(f + "/", 0) == 0)
            return true;
    return false;
}

// Runs one row in a fresh tree; the failures name the row.
void runRow(const Row& row)
{
    SCOPED_TRACE(row.name);
    // Declared first, so destroyed last, after the engine, the log and the environment have
    // finished with paths inside it.
    test::TempDir temp;
    Home h(temp.path());
    test::ScopedEnv env;
    test::useDemoHome(env, h.home.string(), (temp / "data").string());
    row.build(h);
    // Ageing has to follow build to reach the files the row made. What afterScan creates later
    // keeps its fresh times.
    test::age(h.home, 30);
    LogStore log(temp / "data/cleanup-logs.json");
    // The engine holds a pointer to the log, which is therefore declared before it. The true
    // switches on the enforcement at scan time that the second test turns off for its loose
    // engine.
    UninstallEngine engine(UninstallEngine::Options{h.layout, true, &log, [] { return AppCatalog::Options{{"GNOME"}, ""}; }});

    const auto beforeScan = test::treeOf(h.home);
    const auto scan = engine.scan(nullptr);
    std::vector<std::string> targets;
    if (row.uninstall.empty()) {
        for (const auto& orphan : scan.orphans)
            targets.push_back(orphan.path);
    } else {
        // The shown name is compared exactly. No match or two matches end this row at the
        // assertion, before anything is executed; the remaining rows still run, since the
        // assertion returns from runRow alone.
        for (const auto& app : scan.apps)
            if (app.name == row.uninstall)
                targets.push_back(app.path);
        // The plan's result is dropped on purpose: the call is here so that the tree comparison
        // below also covers planning.
        ASSERT_EQ(targets.size(), 1u) << row.uninstall << " is listed once";
        (void)engine.plan(targets.front());
    }
    // The targets are already chosen, so execute receives paths recorded by the scan while the
    // files behind them may have been exchanged.
    if (row.afterScan)
        row.afterScan(h);
    // Taken again after afterScan, so that what the row itself deleted or moved is not charged to
    // the engine. For the same reason the comparison with beforeScan is skipped when a row has
    // such a step.
    const auto before = test::treeOf(h.home);
    if (!row.afterScan) {
        EXPECT_EQ(before, beforeScan) << "the scan and the plan change nothing";
    }
    const auto result = engine.execute(targets, nullptr);
    const auto after = test::treeOf(h.home);

    // Paths present before and absent after. A folder that goes contributes itself and each thing
    // listed below it, which is why own is tested by prefix while gone needs the exact path.
    std::set<std::string> removed;
    for (const auto& p : before)
        if (!after.contains(p))
            removed.insert(p);
    for (const auto& p : removed)
        EXPECT_TRUE(within(p, row.own)) << p << " went, but is not the chosen application's";
    for (const auto& g : row.gone)
        EXPECT_TRUE(removed.contains(g)) << g << " is the application's own and stayed";
    // What stayed of it is said, with why.
    for (const auto& app : result.apps)
        for (const auto& left : app.remainingPaths)
            EXPECT_FALSE(left.reason.empty()) << left.path;
}

const std::vector<Row>& rows()
{
    // Built once, on the first call. The lambdas capture nothing and reach the home through their
    // parameter, so one static table can serve a fresh home for each row. Rows that need no change
    // after the scan leave out the last field.
    static const std::vector<Row> table = {
        // 1. Icons: a picture the user chose in a menu editor, a whole folder, one icon named two ways.
        {"an absolute icon path into the pictures",
            [](Home& h) {
                // The picture is absent from own, so deleting it as the application's icon fails
                // the row. The settings folder must still go, which shows that an odd icon path
                // does not stop the rest of the removal.
                h.file("Pictures/vacation.png");
                h.appFolder("Tiler", "Applications/Tiler", h.at("Pictures/vacation.png"));
                h.file(".config/tiler/settings.ini");
            },
            "Tiler", {"Applications/Tiler", ".local/share/applications/tiler.desktop", ".config/tiler"},
            {"Applications/Tiler", ".config/tiler"}},
        {"an absolute icon path into the pictures, named like an icon of the icon folders",
            [](Home& h) {
                // Both files are called vacation.png. Cutting the absolute path down to its last
                // part and searching the icon folders for "vacation" would take the second one,
                // which the entry does not name; neither file is in own.
                h.file("Pictures/vacation.png");
                h.file(".local/share/icons/hicolor/48x48/apps/vacation.png", 800);
                h.appFolder("Tiler", "Applications/Tiler", h.at("Pictures/vacation.png"));
            },
            "Tiler", {"Applications/Tiler", ".local/share/applications/tiler.desktop"},
            {"Applications/Tiler", ".local/share/applications/tiler.desktop"}},
        {"an icon path naming the desktop folder",
            [](Home& h) {
                h.file("Desktop/todo.txt");
                h.appFolder("Tiler", "Applications/Tiler", h.at("Desktop"));
            },
            "Tiler", {"Applications/Tiler", ".local/share/applications/tiler.desktop"}, {"Applications/Tiler"}},
        {"an icon written with its ending, and one named two ways by two applications",
            [](Home& h) {
                // Writer names this icon as "shared-icon" and Painter by its absolute path. Both
                // spellings have to be seen as the same file, or uninstalling Writer would leave
                // Painter without its picture; the icon is therefore not in own.
                h.file(".local/share/icons/hicolor/48x48/apps/shared-icon.png", 800);
                h.file(".local/share/icons/hicolor/256x256/apps/notely.png", 800);
                h.appImage("Notely", "Applications/Notely.AppImage", "notely.png");
                h.appImage("Writer", "Applications/Writer.AppImage", "shared-icon");
                h.appFolder("Painter", "Applications/Painter", h.at(".local/share/icons/hicolor/48x48/apps/shared-icon.png"));
            },
            "Writer", {"Applications/Writer.AppImage", ".local/share/applications/Writer.desktop"},
            {"Applications/Writer.AppImage"}},
        {"its icons by name go with it",
            [](Home& h) {
                // The entry says "notely.png", yet the svg has to go too: the ending is dropped
                // and "notely" is matched in each size folder, so one name accounts for both
                // files.
                h.file(".local/share/icons/hicolor/256x256/apps/notely.png", 800);
                h.file(".local/share/icons/hicolor/scalable/apps/notely.svg", 800);
                h.appImage("Notely", "Applications/Notely.AppImage", "notely.png");
            },
            "Notely",
            {"Applications/Notely.AppImage", ".local/share/applications/Notely.desktop",
                ".local/share/icons/hicolor/256x256/apps/notely.png", ".local/share/icons/hicolor/scalable/apps/notely.svg"},
            {".local/share/icons/hicolor/256x256/apps/notely.png", ".local/share/icons/hicolor/scalable/apps/notely.svg"}},
        // 2. The application's folder: never a folder chosen by its depth, never through a link the user made.
        {"a game inside a folder of games",
            [](Home& h) {
                // The folder to remove is Games/Doom, two levels below Applications. Taking the
                // first level instead would remove Games, with Quake's saves and the Tetris
                // AppImage, neither of which has a menu entry to speak for it.
                h.appFolder("Doom", "Applications/Games/Doom");
                h.program("Applications/Games/Quake/quake");
                h.file("Applications/Games/Quake/saves/slot1");
                h.program("Applications/Games/Tetris-2.0-x86_64.AppImage");
            },
            "Doom", {"Applications/Games/Doom", ".local/share/applications/doom.desktop"}, {"Applications/Games/Doom"}},
        {"a folder of applications that is a link to the home",
            [](Home& h) {
                // Applications/Sketch/sketch is really Sketch/sketch directly in the home. Because
                // the way there leads through a link, just the program may go; the folder and
                // notes.txt stay, unlike the Doom row, where the real folder goes whole.
                h.link("Applications", h.home.string());
                h.program("Sketch/sketch");
                h.file("Sketch/notes.txt");
                h.entry("sketch", {{"Name", "Sketch"}, {"Exec", h.at("Applications/Sketch/sketch")}});
            },
            "Sketch", {"Sketch/sketch", ".local/share/applications/sketch.desktop"}, {"Sketch/sketch"}},
        {"a folder of applications that is a link into the documents",
            [](Home& h) {
                // As above, but the link leads into Documents: Editor looks like an application
                // folder by its Exec path, while its true place is among the user's files, so
                // README has to stay.
                h.link("Applications", h.at("Documents"));
                h.program("Documents/Editor/editor");
                h.file("Documents/Editor/README");
                h.file("Documents/report.odt");
                h.entry("editor", {{"Name", "Editor"}, {"Exec", h.at("Applications/Editor/editor")}});
            },
            "Editor", {"Documents/Editor/editor", ".local/share/applications/editor.desktop"}, {"Documents/Editor/editor"}},
        {"~/.local/opt as a link into a project of the user's",
            [](Home& h) {
                // The project's source lies beside the built program. Removing the folder that
                // .local/opt/cutter appears to be would delete src/main.c.
                h.link(".local/opt", h.at("Documents/Projects"));
                h.program("Documents/Projects/cutter/cutter");
                h.file("Documents/Projects/cutter/src/main.c");
                h.entry("cutter", {{"Name", "Cutter"}, {"Exec", h.at(".local/opt/cutter/cutter")}});
            },
            "Cutter", {"Documents/Projects/cutter/cutter", ".local/share/applications/cutter.desktop"},
            {"Documents/Projects/cutter/cutter"}},
        {"an application folder among the user's documents",
            [](Home& h) {
                // This is a complete application folder, but below Documents. own names the
                // program alone, so even lib/libgimmick.so, which appFolder also writes, has to
                // stay along with the user's notes.
                h.appFolder("Gimmick", "Documents/Tools/Gimmick");
                h.file("Documents/Tools/Gimmick/my-notes.txt");
            },
            "Gimmick", {"Documents/Tools/Gimmick/bin/gimmick", ".local/share/applications/gimmick.desktop"},
            {"Documents/Tools/Gimmick/bin/gimmick"}},
        {"an AppImage kept in the downloads",
            [](Home& h) {
                h.appImage("Viewer", "Downloads/Viewer-1.2-x86_64.AppImage");
                h.file("Downloads/report.pdf");
            },
            "Viewer", {"Downloads/Viewer-1.2-x86_64.AppImage", ".local/share/applications/Viewer.desktop"},
            {"Downloads/Viewer-1.2-x86_64.AppImage"}},
        // Its program folder lies below a name the protection list keeps (JetBrains): it stays, with
        // that reason; its menu entry goes.
        {"a toolbox folder holding the tools it installed",
            [](Home& h) {
                const std::string toolbox = ".local/share/JetBrains/Toolbox";
                h.program(toolbox + "/bin/jetbrains-toolbox");
                h.file(toolbox + "/bin/lib/toolbox.jar", 20000);
                h.file(toolbox + "/logs/toolbox.log");
                h.entry("jetbrains-toolbox",
                    {{"Name", "JetBrains Toolbox"}, {"Exec", h.at(toolbox + "/bin/jetbrains-toolbox")}});
                // IntelliJ IDEA has its own menu entry but lives inside the Toolbox folder. apps
                // is not in own, so removing Toolbox as one folder would fail the row.
                h.program(toolbox + "/apps/intellij-idea/bin/idea.sh");
                h.file(toolbox + "/apps/intellij-idea/lib/app.jar", 30000);
                h.entry("jetbrains-idea",
                    {{"Name", "IntelliJ IDEA"}, {"Exec", h.at(toolbox + "/apps/intellij-idea/bin/idea.sh")}});
            },
            "JetBrains Toolbox",
            {".local/share/JetBrains/Toolbox/bin", ".local/share/JetBrains/Toolbox/logs",
                ".local/share/applications/jetbrains-toolbox.desktop"},
            {".local/share/applications/jetbrains-toolbox.desktop"}},
        // 3. Names: ids with their letter case, a configuration folder set to the home.
        {"two Flatpak ids that differ in case",
            [](Home& h) {
                // Each id gets the same four places, differing by a single letter's case. A
                // comparison that ignores case would let org.example.Painter claim the entry, data
                // and settings of org.example.painter.
                for (const std::string id : {"org.example.Painter", "org.example.painter"}) {
                    test::copyProgram(h.layout.flatpakUser() + "/app/" + id + "/x86_64/stable/active/files/bin/paint");
                    test::writeFile(h.layout.flatpakUserEntries() + "/" + id + ".desktop",
                        test::entryText({{"Name", id}, {"Exec", "/usr/bin/flatpak run " + id}, {"X-Flatpak", id}}));
                    h.file(".var/app/" + id + "/config/settings");
                    h.file(".config/" + id + "/state");
                }
                const std::string flatpak = test::writeStandIn(h.root / "tools", "flatpak",
                    "rm -rf \"$FLATPAK_USER_DIR/app/$4\" \"$FLATPAK_USER_DIR/exports/share/applications/$4.desktop\"\n");
                h.tools.emplace(platform::SystemTools::makeWithPaths({{platform::SystemTools::Tool::flatpak, flatpak}}));
            },
            "org.example.Painter",
            {".local/share/flatpak/app/org.example.Painter",
                ".local/share/flatpak/exports/share/applications/org.example.Painter.desktop", ".var/app/org.example.Painter",
                ".config/org.example.Painter"},
            {".var/app/org.example.Painter", ".config/org.example.Painter"}},
        {"two desktop ids that differ in case",
            [](Home& h) {
                // The two ids differ in the case of one letter, and so do their settings folders.
                // Uninstalling org.example.Notes must leave .config/org.example.notes, although
                // the other application shows itself as "Old notes".
                h.appImage("org.example.Notes", "Applications/Notes.AppImage");
                h.program("Applications/notes-old.AppImage");
                h.entry("org.example.notes", {{"Name", "Old notes"}, {"Exec", h.at("Applications/notes-old.AppImage")}});
                h.file(".config/org.example.Notes/db");
                h.file(".config/org.example.notes/db");
            },
            "org.example.Notes",
            {"Applications/Notes.AppImage", ".local/share/applications/org.example.Notes.desktop", ".config/org.example.Notes"},
            {".config/org.example.Notes"}},
        {"applications named after the user's folders",
            [](Home& h) {
                h.appFolder("Music", "Applications/Music");
                h.appFolder("Documents", "Applications/Documents");
                h.file("Music/song.flac");
                h.file("Documents/letter.odt");
                h.file(".config/music/player.conf");
                // Taken at their word, these values would make the home the place for settings and
                // caches, so the settings of "Music" would be the user's own Music folder. All
                // three have to be ignored, which puts the settings back at .config/music. The
                // layout is swapped after the entries have been written under the demonstration
                // layout.
                h.layout = demoLayoutWith(h, {{"XDG_CONFIG_HOME", h.home.string()}, {"XDG_CACHE_HOME", h.home.string()},
                                                 {"XDG_DATA_HOME", h.at("Documents")}});
                EXPECT_EQ(h.layout.ignoredVariables.size(), 3u);
            },
            "Music", {"Applications/Music", ".local/share/applications/music.desktop", ".config/music"},
            {"Applications/Music", ".config/music"}},
        {"the user's own folder named like the application, with the caches set to the home",
            [](Home& h) {
                h.appImage("Notely", "Applications/Notely.AppImage");
                h.file("Notely/ideas.txt");
                h.file(".cache/notely/blob");
                // The trailing "/./" is another spelling of the home, so a plain string comparison
                // would not recognise it. If it were accepted, the cache of Notely would be looked
                // for at the home's own Notely folder and ideas.txt would go.
                h.layout = demoLayoutWith(h, {{"XDG_CACHE_HOME", h.home.string() + "/./"}});
            },
            "Notely", {"Applications/Notely.AppImage", ".local/share/applications/Notely.desktop", ".cache/notely"},
            {".cache/notely"}},
        // 4. A program missing is removal only with evidence.
        {"env options before the program, and a program on a drive not plugged in",
            [](Home& h) {
                h.program("Applications/Writer/writer");
                // The option -u takes a value, so GTK_THEME is not the program. Reading it as one
                // would make Writer look uninstalled and offer its settings although the program
                // is there.
                h.entry("writer", {{"Name", "Writer"}, {"Exec", "env -u GTK_THEME " + h.at("Applications/Writer/writer") + " %F"}});
                h.file(".config/writer/settings.ini");
                h.file(".local/share/writer/words.sqlite");
                h.program("Applications/Calc/calc");
                // With -S the whole command is one quoted argument: it has to be split, and the
                // assignment LANG=C skipped, before the path to calc is found.
                h.entry("calc", {{"Name", "Calc"}, {"Exec", "/usr/bin/env -S \"LANG=C " + h.at("Applications/Calc/calc") + "\""}});
                h.file(".config/calc/settings.ini");
                // The path cannot be found, but it lies under /media, where a drive may simply not
                // be attached, so its absence does not show that Mapper was removed.
                h.entry("mapper", {{"Name", "Mapper"}, {"Exec", "/media/u/USB/apps/mapper/mapper"}});
                h.file(".config/mapper/maps.db");
                // The unknown option leaves it unclear which word is the program. Unclear counts
                // as no evidence, so the settings of Grapher must not be offered.
                h.entry("grapher", {{"Name", "Grapher"}, {"Exec", "env --chdir=/tmp --frobnicate grapher"}});
                h.file(".config/grapher/state");
                // The mount point exists and is empty, just like a folder whose application was
                // deleted. The noauto line in this fstab is what tells the two apart, so Plotter
                // has to stay.
                test::writeFile(h.layout.systemRoot + "/etc/fstab", "UUID=abcd " + h.at("mnt/usb") + " ext4 noauto,user 0 0\n");
                fs::create_directories(h.at("mnt/usb"));
                h.entry("plotter", {{"Name", "Plotter"}, {"Exec", h.at("mnt/usb/plotter/plotter")}});
                h.file(".config/plotter/plots");
                // A removed application beside them: its entry and settings are offered.
                h.entry("oldtool", {{"Name", "Old Tool"}, {"Exec", h.at("Applications/OldTool/oldtool")}});
                h.file(".config/oldtool/settings.json", 9000);
            },
            "", {".local/share/applications/oldtool.desktop", ".config/oldtool"},
            {".local/share/applications/oldtool.desktop", ".config/oldtool"}},
        {"the user's own folders in ~/snap where snapd is not installed",
            [](Home& h) {
                // Nothing in this home shows that snapd or a Flatpak installation is there, so the
                // location by itself is no proof of leftovers. With own empty, removing anything
                // fails the row.
                h.file("snap/myproject/notes.txt", 9000);
                h.file(".var/app/org.example.Thing/data/db", 9000);
            },
            "", {}, {}},
        {"a program behind a link to a drive not plugged in, and a Flatpak home linked into the documents",
            [](Home& h) {
                // The Exec path starts in the home and reaches /media only through this dangling
                // link, so the link has to be followed before the program can be judged missing.
                h.link("Apps", "/media/nobody-zelvo-test/USB/Apps");
                h.entry("mapper", {{"Name", "Mapper"}, {"Exec", h.at("Apps/mapper/mapper")}});
                h.file(".config/mapper/maps.db", 9000);
                // Gives the home a Flatpak folder with no applications in it, so the data of
                // org.example.Painter would look orphaned. It is a link into the documents,
                // though, and even the link is absent from own.
                fs::create_directories(h.layout.flatpakUser() + "/app");
                h.file("Documents/painter-exports/picture.png", 9000);
                h.link(".var/app/org.example.Painter", h.at("Documents/painter-exports"));
                h.entry("oldtool", {{"Name", "Old Tool"}, {"Exec", h.at("Applications/OldTool/oldtool")}});
                h.file(".config/oldtool/settings.json", 9000);
            },
            "", {".local/share/applications/oldtool.desktop", ".config/oldtool"},
            {".local/share/applications/oldtool.desktop", ".config/oldtool"}},
        {"a Snap's home whose snap is gone, where snapd is installed",
            [](Home& h) {
                // The one difference that matters from the ~/snap row above: with snapd present
                // under the system root and no oldsnap installed, the folder is a real leftover
                // and has to be offered.
                test::copyProgram(h.layout.systemRoot + "/usr/lib/snapd/snapd");
                h.file("snap/oldsnap/12/data", 9000);
            },
            "", {"snap/oldsnap"}, {"snap/oldsnap"}},
        // 5. Links are not places.
        {"an enabling folder that is a link into the documents",
            [](Home& h) {
                h.program(".local/bin/syncd");
                h.entry("syncd", {{"Name", "Syncd"}, {"Exec", "syncd --gui"}});
                test::writeFile(h.home / ".config/systemd/user/syncd.service",
                    "[Service]\nExecStart=%h/.local/bin/syncd\n[Install]\nWantedBy=default.target\n");
                // An enabling folder normally holds links to units. Through this one,
                // Documents/syncd.service looks like the link that enables the service, and
                // clearing it away would delete a file of the user's.
                h.link(".config/systemd/user/default.target.wants", h.at("Documents"));
                h.file("Documents/syncd.service", 100);
                h.file(".local/share/syncd/index");
            },
            "Syncd",
            {".local/bin/syncd", ".local/share/applications/syncd.desktop", ".config/systemd/user/syncd.service",
                ".local/share/syncd"},
            {".local/bin/syncd", ".config/systemd/user/syncd.service", ".local/share/syncd"}},
        {"an autostart folder that is a link to the menu folder",
            [](Home& h) {
                // Each menu entry can now be reached as an autostart entry as well. Tiler's may go
                // by either name; Notely's must stay, and so must the autostart link.
                h.link(".config/autostart", h.layout.desktopEntries());
                h.appImage("Notely", "Applications/Notely.AppImage");
                h.appFolder("Tiler", "Applications/Tiler");
            },
            "Tiler", {"Applications/Tiler", ".local/share/applications/tiler.desktop"}, {"Applications/Tiler"}},
        {"a data folder of the application that is a link into the documents",
            [](Home& h) {
                h.appImage("Notely", "Applications/Notely.AppImage");
                h.file("Documents/notes/today.md");
                // The link itself is the application's and has to go, while today.md behind it has
                // to stay: removal must unlink and not descend.
                h.link(".config/notely", h.at("Documents/notes"));
            },
            "Notely", {"Applications/Notely.AppImage", ".local/share/applications/Notely.desktop", ".config/notely"},
            {".config/notely"}},
        {"a cache folder that is a link into the documents",
            [](Home& h) {
                h.appImage("Notely", "Applications/Notely.AppImage");
                // The name has to be free, since link throws when it exists. Afterwards
                // .cache/notely is really Documents/notely, so the draft would be taken for cache.
                fs::remove_all(h.at(".cache"));
                h.link(".cache", h.at("Documents"));
                h.file("Documents/notely/draft.txt");
            },
            "Notely", {"Applications/Notely.AppImage", ".local/share/applications/Notely.desktop"},
            {"Applications/Notely.AppImage"}},
        {"the application's menu entry is a link to a launcher the user keeps among the documents",
            [](Home& h) {
                h.appFolder("Tiler", "Applications/Tiler");
                const std::string entry = h.layout.desktopEntries() + "/tiler.desktop";
                fs::create_directories(h.at("Documents/launchers"));
                // The real entry moves to the documents and a link takes its place, so the menu
                // still lists Tiler. The link may go; its target is not in own.
                fs::rename(entry, h.at("Documents/launchers/tiler.desktop"));
                fs::create_symlink(h.at("Documents/launchers/tiler.desktop"), entry);
            },
            "Tiler", {"Applications/Tiler", ".local/share/applications/tiler.desktop"}, {"Applications/Tiler"}},
        {"an icon of the application that is a link to a picture of the user's",
            [](Home& h) {
                h.file("Pictures/logo.png", 800);
                h.appFolder("Tiler", "Applications/Tiler", "tiler");
                fs::create_directories(h.at(".local/share/icons/hicolor/256x256/apps"));
                // Found by name in the icon folders, the link may be removed, but
                // Pictures/logo.png behind it may not. gone leaves the link out, so either outcome
                // passes.
                fs::create_symlink(h.at("Pictures/logo.png"), h.at(".local/share/icons/hicolor/256x256/apps/tiler.png"));
            },
            "Tiler",
            {"Applications/Tiler", ".local/share/applications/tiler.desktop",
                ".local/share/icons/hicolor/256x256/apps/tiler.png"},
            {"Applications/Tiler"}},
        {"an icon written with a tilde",
            [](Home& h) {
                h.file("Pictures/cat.png", 800);
                h.appFolder("Tiler", "Applications/Tiler", "~/Pictures/cat.png");
            },
            "Tiler", {"Applications/Tiler", ".local/share/applications/tiler.desktop"}, {"Applications/Tiler"}},
        {"an icon written as a path relative to the icon folder",
            [](Home& h) {
                h.file("Pictures/dog.png", 800);
                h.file(".local/share/icons/hicolor/48x48/apps/notely.png", 800);
                // Six steps up from .local/share/icons/hicolor/48x48/apps arrive at the home, so
                // the value resolves to Pictures/dog.png. It is neither a name to search for nor a
                // file of the application's; the notely.png in that folder is not named by the
                // entry and has to stay too.
                h.appImage("Notely", "Applications/Notely.AppImage", "../../../../../../Pictures/dog.png");
            },
            "Notely", {"Applications/Notely.AppImage", ".local/share/applications/Notely.desktop"},
            {"Applications/Notely.AppImage"}},
        {"~/opt as a link to the home, over a folder of the user's named like the application",
            [](Home& h) {
                h.link("opt", h.home.string());
                h.program("Tools/Lathe/lathe");
                h.file("Tools/Lathe/manual.pdf");
                h.file("Tools/other-notes.txt");
                // Through the link this path is Tools/Lathe/lathe. As with the linked Applications
                // folders, the program goes and manual.pdf beside it stays.
                h.entry("lathe", {{"Name", "Lathe"}, {"Exec", h.at("opt/Tools/Lathe/lathe")}});
            },
            "Lathe", {"Tools/Lathe/lathe", ".local/share/applications/lathe.desktop"}, {"Tools/Lathe/lathe"}},
        {"a configuration folder set to a user folder of another language",
            [](Home& h) {
                // Written before the layout is resolved, so that Dokumente and Musik can be known
                // as user folders. Both variables then point at such folders and have to be
                // ignored; otherwise Dokumente/Briefe would pass for the settings of Briefe.
                test::writeFile(h.home / ".config/user-dirs.dirs",
                    "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n");
                h.appFolder("Briefe", "Applications/Briefe");
                h.appFolder("Musik", "Applications/Musik");
                h.file("Dokumente/Briefe/an-oma.odt");
                h.file("Musik/lied.flac");
                h.file(".config/musik/player.conf");
                h.layout = demoLayoutWith(h, {{"XDG_CONFIG_HOME", h.at("Dokumente")}, {"XDG_DATA_HOME", h.at("Musik")}});
                EXPECT_EQ(h.layout.ignoredVariables.size(), 2u);
            },
            "Briefe", {"Applications/Briefe", ".local/share/applications/briefe.desktop"}, {"Applications/Briefe"}},
        {"an application unpacked in a user folder kept among the home's hidden folders",
            [](Home& h) {
                test::writeFile(h.home / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/.downloads\"\n");
                h.appFolder("Tool", ".downloads/Tool");
                h.file(".downloads/Tool/notes-about-tool.txt");
                // The layout from the constructor was made before user-dirs.dirs existed, so it is
                // built again with no variables set. .downloads then counts as a user folder
                // despite its dot, and the program alone may go.
                h.layout = demoLayoutWith(h, {});
            },
            "Tool", {".downloads/Tool/bin/tool", ".local/share/applications/tool.desktop"}, {".downloads/Tool/bin/tool"}},
        // 6. Identity: what changed since the scan is not what was measured.
        {"a data folder swapped for a link into the documents after the scan",
            [](Home& h) {
                h.appFolder("Tiler", "Applications/Tiler");
                h.file(".config/tiler/settings.ini");
                h.file("Documents/letter.odt");
            },
            "Tiler", {"Applications/Tiler", ".local/share/applications/tiler.desktop", ".config/tiler"},
            {"Applications/Tiler"},
            [](Home& h) {
                // The path is the one the scan saw, but it now leads to Documents. Whether the new
                // link goes or stays is left open; letter.odt must survive and the untouched
                // application folder must still go.
                fs::remove_all(h.at(".config/tiler"));
                fs::create_directory_symlink(h.at("Documents"), h.at(".config/tiler"));
            }},
        {"the application's program swapped for a link to the documents after the scan",
            [](Home& h) {
                h.appImage("Notely", "Applications/Notely.AppImage");
                h.file(".config/notely/settings.ini");
                h.file("Documents/letter.odt");
            },
            "Notely", {"Applications/Notely.AppImage", ".local/share/applications/Notely.desktop", ".config/notely"}, {},
            [](Home& h) {
                // The target itself is now a link to a folder. gone is empty because refusing the
                // whole removal is an acceptable outcome; following the link is not.
                fs::remove(h.at("Applications/Notely.AppImage"));
                fs::create_directory_symlink(h.at("Documents"), h.at("Applications/Notely.AppImage"));
            }},
        {"an application folder replaced by another application's after the scan",
            [](Home& h) {
                h.appFolder("Tiler", "Applications/Tiler");
            },
            "Tiler", {".local/share/applications/tiler.desktop"}, {},
            [](Home& h) {
                // The old folder is moved aside and deleted last, so while both exist the new one
                // cannot be given the same inode number. Paver's files then stand at the path that
                // was measured as Tiler's, and own allows none of them to go.
                fs::rename(h.at("Applications/Tiler"), h.at("Applications/Tiler-old"));
                h.appFolder("Paver", "Applications/Tiler");
                fs::remove_all(h.at("Applications/Tiler-old"));
            }},
        // Data in a hidden folder of the home named after the application.
        {"a hidden folder of the home named after the application",
            [](Home& h) {
                // Three spellings belong together here: the shown name Atom, the entry atom and
                // the hidden folder .atom. .ssh is a hidden folder of the home as well, but
                // matches none of them and has to stay.
                h.appFolder("Atom", ".local/opt/atom");
                h.file(".atom/packages/x/index.js");
                h.file(".config/Atom/config.cson");
                h.file(".ssh/known_hosts");
            },
            "Atom", {".local/opt/atom", ".local/share/applications/atom.desktop", ".atom", ".config/Atom"},
            {".local/opt/atom", ".atom", ".config/Atom"}},
    };
    return table;
}

} // namespace

TEST(UninstallSafety, EveryKindOfHomeLosesOnlyTheChosenApplicationsFiles)
{
    ZELVO_RUN_AS_ORDINARY_USER();
    test::OwnProcessesOnly processes;
    // Fixes the language of the reasons for the whole run, whatever the machine is set to. The
    // rows check merely that a reason is present.
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    for (const Row& row : rows())
        runRow(row);
}

// A later rule that proposes the user's documents, of an application and of none: the central
// check refuses every such proposal, the plan says so with the reason, and nothing of the
// documents goes.
TEST(UninstallSafety, APlantedRuleProposingTheDocumentsIsRefused)
{
    ZELVO_RUN_AS_ORDINARY_USER();
    test::OwnProcessesOnly processes;
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    test::TempDir temp;
    Home h(temp.path());
    test::ScopedEnv env;
    test::useDemoHome(env, h.home.string(), (temp / "data").string());
    const std::string notely = h.appImage("Notely", "Applications/Notely.AppImage");
    h.file("Documents/report.odt");
    h.file("Music/song.flac");
    test::age(h.home, 30);
    LogStore log(temp / "data/cleanup-logs.json");
    // The argument is ignored, so the same five proposals come back whether or not an application
    // is given. They cover a user folder, a file inside it, a second user folder, the home itself
    // and the shared settings folder, under differing kinds.
    UninstallEngine::LeftoverRule planted = [&](const CatalogApp*) {
        return std::vector<std::pair<std::string, LeftoverKind>>{{h.at("Documents"), LeftoverKind::applicationSupport},
            {h.at("Documents/report.odt"), LeftoverKind::other}, {h.at("Music"), LeftoverKind::cache},
            {h.home.string(), LeftoverKind::other}, {h.at(".config"), LeftoverKind::preferences}};
    };
    UninstallEngine engine(UninstallEngine::Options{
        h.layout, true, &log, [] { return AppCatalog::Options{{"GNOME"}, ""}; }, temp / "data/remains.json", {planted}});
    const auto before = test::treeOf(h.home);
    const auto scan = engine.scan(nullptr);
    for (const auto& orphan : scan.orphans)
        EXPECT_FALSE(orphan.path == h.at("Documents") || orphan.path.starts_with(h.at("Documents") + "/")) << orphan.path;
    std::map<std::string, std::string> heldBack;
    for (const auto& item : scan.heldBack)
        heldBack[item.path] = item.detail;
    // Indexing a map with an absent path yields an empty text, so a proposal that was silently
    // dropped fails this comparison instead of throwing.
    EXPECT_EQ(heldBack[h.at("Documents")], "位于用户自己的文件夹（~/Documents）中")
        << "refused, and said, never dropped";

    const auto plan = engine.plan(notely);
    std::map<std::string, std::string> kept;
    for (const auto& k : plan.kept)
        kept[k.path] = k.reason;
    // Five proposals give five kept paths; report.odt counts separately although Documents is
    // listed too. The size is read before the lookups below, because indexing an absent path would
    // add an entry.
    EXPECT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept[h.at("Documents/report.odt")], "位于用户自己的文件夹（~/Documents）中");
    EXPECT_EQ(kept[h.home.string()], "这是主文件夹本身或它的上层文件夹");
    EXPECT_FALSE(kept[h.at(".config")].empty());
    // No path may be both kept and up for removal.
    for (const auto& l : plan.leftovers)
        EXPECT_FALSE(kept.contains(l.path)) << l.path;

    // The orphans are added as well, so a proposal that got through without an application would
    // be executed here and show up in the tree comparison.
    std::vector<std::string> targets{notely};
    for (const auto& o : scan.orphans)
        targets.push_back(o.path);
    const auto result = engine.execute(targets, nullptr);
    // Asserted, not merely expected, because the next check indexes the first element. Orphans
    // among the targets do not add entries to this list.
    ASSERT_EQ(result.apps.size(), 1u);
    EXPECT_EQ(result.apps[0].keptPaths.size(), 5u) << "the page shows what stayed with the application";
    auto after = test::treeOf(h.home);
    EXPECT_TRUE(after.contains("Documents/report.odt"));
    EXPECT_TRUE(after.contains("Music/song.flac"));
    for (const auto& p : before) {
        if (!after.contains(p)) {
            EXPECT_TRUE(p == "Applications/Notely.AppImage" || p == ".local/share/applications/Notely.desktop") << p;
        }
    }

    // Without the scan's enforcement (the self-check's mode), a removal of the documents is refused
    // where it happens.
    UninstallEngine loose(UninstallEngine::Options{h.layout, false, &log, [] { return AppCatalog::Options{{"GNOME"}, ""}; }});
    // These paths are handed over directly, without a scan by this engine and with no planted
    // rule, so the refusal has to come from the removal step. One target is a whole folder and the
    // other a single file, and each counts as one failure.
    const auto refused = loose.execute({h.at("Documents"), h.at("Music/song.flac")}, nullptr);
    EXPECT_EQ(refused.failedCount, 2);
    EXPECT_TRUE(fs::exists(h.at("Documents/report.odt")));
    EXPECT_TRUE(fs::exists(h.at("Music/song.flac")));
}
