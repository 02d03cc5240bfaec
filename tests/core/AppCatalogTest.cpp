/*
 * Builds small Linux homes in temporary folders and checks how menu entries become a list of
 * applications. The desktop entry tests cover the lower steps: parsing a file, choosing between
 * the user's and the system's entry of one id, and finding the program behind an Exec line. The
 * catalog tests then write entries, programs and package records first and call AppCatalog::read
 * afterwards, since its result reflects the files present at that moment. They check what an
 * application is identified by, which files count as its own, who may remove it, and when a
 * missing program marks its entry as broken.
 */
#include "I18nTesting.h"
#include "LinuxHome.h"
#include "TestEnv.h"
#include "apps/AppCatalog.h"
#include "apps/DesktopEntry.h"
#include "apps/DpkgDatabase.h"
#include "apps/LaunchItems.h"

#include <gtest/gtest.h>

#include <map>

#include <unistd.h>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

// The map holds pointers into the catalog, so the catalog must outlive it. Of two applications
// with one name the later replaces the earlier, which is why the tests give theirs distinct names.
std::map<std::string, const CatalogApp*> byName(const AppCatalog& catalog)
{
    std::map<std::string, const CatalogApp*> out;
    for (const auto& app : catalog.apps())
        out[app.name] = &app;
    return out;
}

} // namespace

TEST(DesktopEntries, KeysAsTheSpecificationWritesThem)
{
    test::TempDir temp;
    const fs::path file = temp / "org.example.Tool.desktop";
    // The quoted path holds a space and must stay one argument, %U is a field code to drop, and %%
    // stands for a single percent sign. The second group repeats Name and Exec to show that keys
    // after the main group do not overwrite it.
    test::writeFile(file, "# a comment\n[Desktop Entry]\nType=Application\nName=Tool\nName[de]=Werkzeug\nName[pt_BR]=Ferramenta\n"
                          "Exec=env LANG=C TOOL_MODE=1 \"/opt/My Tool/tool\" --open %U --percent=100%%\nTryExec=tool\n"
                          "Icon=org.example.Tool\nStartupWMClass=tool-main\nNoDisplay=true\nHidden=false\n"
                          "OnlyShowIn=GNOME;XFCE;\nX-GNOME-Autostart-enabled=false\nX-Flatpak=org.example.Tool\n"
                          "[Desktop Action new]\nName=Other\nExec=nothing\n");
    struct Case {
        std::string locale;
        std::string name;
    };
    // A locale falls back from language and country to the language alone, then to the plain key:
    // de_DE finds Name[de], pt_BR matches exactly, and fr_FR has no translation and gets "Tool".
    for (const auto& c : std::vector<Case>{{"de_DE", "Werkzeug"}, {"pt_BR", "Ferramenta"}, {"fr_FR", "Tool"}, {"", "Tool"}}) {
        auto entry = DesktopEntries::read(file.string(), "org.example.Tool.desktop", c.locale);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, c.name) << c.locale;
        // The plain name stays available whatever the locale, so an application can be matched by
        // it on a translated desktop.
        EXPECT_EQ(entry->untranslatedName, "Tool");
    }
    auto entry = *DesktopEntries::read(file.string(), "org.example.Tool.desktop", "");
    EXPECT_EQ(entry.execArgs, (std::vector<std::string>{"env", "LANG=C", "TOOL_MODE=1", "/opt/My Tool/tool", "--open",
        "--percent=100%"}));
    // The program is the first word after env and its assignments: LANG=C and TOOL_MODE=1 are
    // skipped, although execArgs keeps them.
    EXPECT_EQ(DesktopEntries::execProgram(entry), "/opt/My Tool/tool");
    EXPECT_EQ(entry.tryExec, "tool");
    EXPECT_EQ(entry.startupWMClass, "tool-main");
    EXPECT_TRUE(entry.noDisplay);
    EXPECT_FALSE(entry.hidden);
    EXPECT_EQ(entry.autostartEnabled, false);
    EXPECT_EQ(entry.flatpakId, "org.example.Tool");
    EXPECT_EQ(entry.onlyShowIn, (std::vector<std::string>{"GNOME", "XFCE"}));

    // One matching desktop out of several is enough. With no desktop known, OnlyShowIn cannot
    // match and the entry is not shown.
    EXPECT_TRUE(DesktopEntries::shownIn(entry, {"ubuntu", "GNOME"}));
    EXPECT_FALSE(DesktopEntries::shownIn(entry, {"KDE"}));
    EXPECT_FALSE(DesktopEntries::shownIn(entry, {}));
    // OnlyShowIn is emptied so that the next two checks depend on NotShowIn alone; there an
    // unknown desktop excludes nothing.
    entry.onlyShowIn.clear();
    entry.notShowIn = {"KDE"};
    EXPECT_TRUE(DesktopEntries::shownIn(entry, {}));
    EXPECT_FALSE(DesktopEntries::shownIn(entry, {"KDE"}));

    // Three ways to have no entry: text that is no key file, a well-formed file without the
    // Desktop Entry group, and no file. Each gives an empty result instead of a partly filled
    // entry.
    test::writeFile(temp / "broken.desktop", "not a key file at all\n\x01");
    EXPECT_FALSE(DesktopEntries::read((temp / "broken.desktop").string(), "broken.desktop", ""));
    test::writeFile(temp / "other.desktop", "[Something Else]\nName=x\n");
    EXPECT_FALSE(DesktopEntries::read((temp / "other.desktop").string(), "other.desktop", ""));
    EXPECT_FALSE(DesktopEntries::read((temp / "missing.desktop").string(), "missing.desktop", ""));

    // The id is the path below the entries folder with slashes turned into hyphens, so
    // kde4/okular.desktop becomes kde4-okular.desktop.
    EXPECT_EQ(DesktopEntries::fileId("/usr/share/applications", "/usr/share/applications/kde4/okular.desktop"),
        "kde4-okular.desktop");
}

// An id finds the entry menus use: the user's before the system's; a hidden one stands for none.
TEST(DesktopEntries, AnIdFindsTheEntryOfTheFirstFolderHoldingIt)
{
    test::TempDir temp;
    const auto layout = HomeLayout::forDemoHome((temp / "home").string());
    const std::string system = layout.systemRoot + "/usr/share/applications/";
    test::writeFile(system + "org.example.Tool.desktop", test::entryText({{"Name", "Tool"}, {"Name[de]", "Werkzeug"}, {"Exec", "tool"}}));
    test::writeFile(system + "org.example.Gone.desktop", test::entryText({{"Name", "Gone"}, {"Exec", "gone"}}));
    // The user's file carries nothing but Hidden=true. The search must stop at it rather than go
    // on to the system's entry, or something the user removed from the menus would come back.
    test::writeFile(layout.desktopEntries() + "/org.example.Gone.desktop", "[Desktop Entry]\nHidden=true\n");
    EXPECT_EQ(DesktopEntries::findById(layout, "org.example.Tool.desktop", "de")->name, "Werkzeug");
    EXPECT_EQ(DesktopEntries::findById(layout, "org.example.Gone.desktop", ""), std::nullopt);
    test::writeFile(layout.desktopEntries() + "/org.example.Tool.desktop", test::entryText({{"Name", "My Tool"}, {"Exec", "tool"}}));
    // The user's entry has no German name, yet the system's "Werkzeug" is not borrowed: the first
    // file found is used whole, not merged with later ones.
    EXPECT_EQ(DesktopEntries::findById(layout, "org.example.Tool.desktop", "de")->name, "My Tool");
    EXPECT_EQ(DesktopEntries::findById(layout, "org.example.Absent.desktop", ""), std::nullopt);
    // Joined to the entries folder this would lead to an existing file, but an id is not a path
    // and one with folder steps in it finds nothing.
    EXPECT_EQ(DesktopEntries::findById(layout, "../applications/org.example.Tool.desktop", ""), std::nullopt);
}

TEST(DesktopEntries, ProgramsAreFoundInTheLayoutsFoldersAndEditsKeepTheRest)
{
    test::TempDir temp;
    const auto layout = HomeLayout::forDemoHome((temp / "home").string());
    test::copyProgram(layout.binHome + "/mine");
    test::copyProgram(layout.systemRoot + "/usr/bin/theirs");
    // Written as plain text without the execute permission, so that finding a file of the right
    // name is not enough.
    test::writeFile(layout.systemRoot + "/usr/bin/plain", "not executable");
    EXPECT_EQ(DesktopEntries::findProgram("mine", layout), layout.binHome + "/mine");
    EXPECT_EQ(DesktopEntries::findProgram("theirs", layout), layout.systemRoot + "/usr/bin/theirs");
    EXPECT_EQ(DesktopEntries::findProgram("plain", layout), std::nullopt);
    EXPECT_EQ(DesktopEntries::findProgram("sh", layout), std::nullopt) << "a demonstration never looks at the machine";
    // A bare name is searched for in the folders and an absolute path is taken as it is; a
    // relative path with a slash has no folder to start from and finds nothing.
    EXPECT_EQ(DesktopEntries::findProgram("bin/mine", layout), std::nullopt);
    EXPECT_EQ(DesktopEntries::findProgram(layout.binHome + "/mine", layout), layout.binHome + "/mine");

    const fs::path from = temp / "from.desktop";
    test::writeFile(from, "# keep me\n[Desktop Entry]\nType=Application\nName=A\nName[de]=B\nHidden=true\n");
    // In the list of changes an empty value removes a key and a text sets it, adding the key if it
    // was absent. The target's folder does not exist beforehand, and an empty result means that
    // the write succeeded.
    ASSERT_EQ(DesktopEntries::writeChanged((temp / "out/to.desktop").string(), from.string(),
                  {{"Hidden", std::nullopt}, {"X-GNOME-Autostart-enabled", "true"}}),
        std::nullopt);
    const std::string text = test::readText(temp / "out/to.desktop");
    EXPECT_NE(text.find("# keep me"), std::string::npos);
    EXPECT_NE(text.find("Name[de]=B"), std::string::npos);
    EXPECT_EQ(text.find("Hidden"), std::string::npos);
    EXPECT_NE(text.find("X-GNOME-Autostart-enabled=true"), std::string::npos);
}

TEST(AppCatalog, KindsOfTheHomeAndOfTheSystem)
{
    test::TempDir temp;
    test::LinuxHome home(temp / "home");
    const auto& layout = home.layout;
    // A Snap, a system Flatpak, something an administrator put into /opt, a program a tool of the
    // user's installed and lists (and one it does not list), a script run by an interpreter, and an
    // AppImage known by its mark only.
    test::writeFile(layout.snapDesktopEntries() + "/chat_chat.desktop",
        test::entryText({{"Name", "Chat"}, {"Exec", "env BAMF_DESKTOP_FILE_HINT=x /snap/bin/chat %U"},
            {"X-SnapInstanceName", "chat"}}));
    fs::create_directories(layout.snapInstallations() + "/chat/42");
    test::writeBytes(layout.snapPackages() + "/chat_42.snap", 40000);
    // The name begins with "chat" but belongs to another snap. Matching packages by prefix without
    // the underscore would add its size to Chat's.
    test::writeBytes(layout.snapPackages() + "/chatter_1.snap", 4000);
    test::writeFile(layout.flatpakSystemEntries() + "/org.example.Maps.desktop",
        test::entryText({{"Name", "Maps"}, {"Exec", "/usr/bin/flatpak run org.example.Maps"}}));
    test::writeBytes(layout.flatpakSystem() + "/app/org.example.Maps/x86_64/stable/active/files/bin/maps", 5000);
    test::copyProgram(layout.systemRoot + "/opt/Studio/bin/studio");
    // The entry names the program as the system sees it; the demonstration keeps it below its root.
    test::writeFile(layout.systemRoot + "/usr/share/applications/studio.desktop",
        test::entryText({{"Name", "Studio"}, {"Exec", layout.systemRoot + "/opt/Studio/bin/studio"}}));
    test::copyProgram(home.path(".cargo/bin/ripgrep-ui"));
    test::copyProgram(home.path(".cargo/bin/cargo"));
    // The record names ripgrep-ui and not handmade. That alone separates the two programs of the
    // same folder below: one is cargo's to remove, the other the user's own.
    test::writeFile(home / ".cargo/.crates.toml", "[v1]\n\"ripgrep-ui 0.3.1 (registry+https://github.com/rust-lang/crates.io-index)\" = [\"ripgrep-ui\"]\n");
    test::writeFile(home / ".local/share/applications/ripgrep-ui.desktop",
        test::entryText({{"Name", "Ripgrep UI"}, {"Exec", home.path(".cargo/bin/ripgrep-ui")}}));
    test::copyProgram(home.path(".cargo/bin/handmade"));
    test::writeFile(home / ".local/share/applications/handmade.desktop",
        test::entryText({{"Name", "Handmade"}, {"Exec", home.path(".cargo/bin/handmade")}}));
    // The interpreter must exist for the entry to count as startable, but the application is the
    // script's folder, not python3.
    test::copyProgram(layout.systemRoot + "/usr/bin/python3");
    test::writeFile(home / "Applications/Scripted/main.py", "print()\n");
    test::writeFile(home / ".local/share/applications/scripted.desktop",
        test::entryText({{"Name", "Scripted"}, {"Exec", "python3 " + home.path("Applications/Scripted/main.py")}}));
    // The bytes are an ELF header with the AppImage mark "AI" and 2 at offset 8. The length of 11
    // is given because the text contains a zero byte, at which it would otherwise end. The
    // literals are split because E and A are hex digits and would be read as part of the escape
    // before them.
    test::writeFile(home / "Downloads/marked", std::string("\x7f" "ELF\x02\x01\x01\x00" "AI\x02", 11) + std::string(4000, 'x'));
    fs::permissions(home / "Downloads/marked", fs::perms::owner_all);
    test::writeFile(home / ".local/share/applications/marked.desktop",
        test::entryText({{"Name", "Marked"}, {"Exec", home.path("Downloads/marked")}}));
    // A program unpacked among the user's documents: no folder of it is taken for the application,
    // only the program its entry names.
    test::copyProgram(home.path("Documents/Project/bin/project"));
    test::writeFile(home / ".local/share/applications/project.desktop",
        test::entryText({{"Name", "Project"}, {"Exec", home.path("Documents/Project/bin/project")}}));
    // A user's copy of the system's Viewer entry: still the package's application.
    test::writeFile(home / ".local/share/applications/org.example.Viewer.desktop",
        test::entryText({{"Name", "My Viewer"}, {"Exec", "viewer --mine"}}));

    const auto catalog = AppCatalog::read(layout, {{"GNOME"}, ""});
    const auto apps = byName(catalog);
    struct Expect {
        std::string name;
        AppKind kind;
        std::string identity;
        std::string package;
    };
    // What identifies an application depends on its kind: the installation folder for Snap and
    // Flatpak, the menu entry for what the system owns, and the program or its folder for what
    // lies in the home. The package column holds the name its manager knows, or the managing tool,
    // as cargo for Ripgrep UI.
    for (const auto& x : std::vector<Expect>{
             {"Chat", AppKind::snap, layout.snapInstallations() + "/chat", "chat"},
             {"Maps", AppKind::flatpakSystem, layout.flatpakSystem() + "/app/org.example.Maps", "org.example.Maps"},
             {"Studio", AppKind::systemOther, layout.systemRoot + "/usr/share/applications/studio.desktop", ""},
             {"Ripgrep UI", AppKind::userManaged, home.path(".cargo/bin/ripgrep-ui"), "cargo"},
             {"Handmade", AppKind::userProgram, home.path(".cargo/bin/handmade"), ""},
             {"Scripted", AppKind::appFolder, home.path("Applications/Scripted"), ""},
             {"Marked", AppKind::appImage, home.path("Downloads/marked"), ""},
             {"Project", AppKind::userProgram, home.path("Documents/Project/bin/project"), ""},
             {"My Viewer", AppKind::systemPackage, home.path(".local/share/applications/org.example.Viewer.desktop"), "viewer"},
         }) {
        // Checked first because at() throws for a missing name, which would end the test without
        // saying which application was absent.
        ASSERT_TRUE(apps.contains(x.name)) << x.name;
        EXPECT_EQ(apps.at(x.name)->kind, x.kind) << x.name;
        EXPECT_EQ(apps.at(x.name)->identity, x.identity) << x.name;
        EXPECT_EQ(apps.at(x.name)->package, x.package) << x.name;
    }
    EXPECT_FALSE(apps.contains("Viewer")) << "the user's copy hides the system's entry of that id";
    EXPECT_EQ(apps.at("Chat")->sizePaths, std::vector<std::string>{layout.snapPackages() + "/chat_42.snap"});
    // The program lies in /opt/Studio/bin, but the measured size covers the whole folder directly
    // below /opt.
    EXPECT_EQ(apps.at("Studio")->sizePaths, std::vector<std::string>{layout.systemRoot + "/opt/Studio"});
    // A rule over the whole catalog, the applications of the prepared home included: one that can
    // be removed has no text naming another manager, and one that cannot be removed has such a
    // text. The page would otherwise refuse without a reason, or give a reason beside a working
    // removal.
    for (const auto& [name, app] : apps)
        EXPECT_EQ(isRemovable(app->kind), managedByText(app->kind, app->package).empty()) << name;

    std::set<std::string> broken;
    for (const auto& b : catalog.broken())
        broken.insert(b.id);
    EXPECT_EQ(broken, std::set<std::string>{"oldtool.desktop"}) << "system entries are no evidence";
}

// The folder of a suite holds another application: the suite is its program with the parts of its
// folder that hold nothing of the other's; the other keeps its own folder.
TEST(AppCatalog, AFolderHoldingAnotherApplicationIsNoSingleApplications)
{
    test::TempDir temp;
    const auto layout = HomeLayout::forDemoHome((temp / "home").string());
    const std::string suite = layout.home + "/.local/share/suite";
    test::copyProgram(suite + "/bin/suite");
    test::writeBytes(suite + "/lib/libsuite.so", 3000);
    test::copyProgram(suite + "/sketcher/bin/sketcher");
    test::writeFile(layout.desktopEntries() + "/suite.desktop", test::entryText({{"Name", "Suite"}, {"Exec", suite + "/bin/suite"}}));
    test::writeFile(layout.desktopEntries() + "/sketcher.desktop",
        test::entryText({{"Name", "Sketcher"}, {"Exec", suite + "/sketcher/bin/sketcher"}}));
    const auto catalog = AppCatalog::read(layout, {{}, ""});
    const auto apps = byName(catalog);
    ASSERT_TRUE(apps.contains("Suite"));
    EXPECT_EQ(apps.at("Suite")->kind, AppKind::userProgram);
    // With the folder shared, the identity falls back to the program itself. Taking the suite's
    // folder would make removing Suite delete Sketcher too.
    EXPECT_EQ(apps.at("Suite")->identity, suite + "/bin/suite");
    std::vector<std::string> parts = apps.at("Suite")->ownParts;
    // Sorted because the order of the parts is not part of what is checked.
    std::sort(parts.begin(), parts.end());
    EXPECT_EQ(parts, (std::vector<std::string>{suite + "/bin", suite + "/lib"}));
    EXPECT_EQ(apps.at("Sketcher")->kind, AppKind::appFolder);
    EXPECT_EQ(apps.at("Sketcher")->identity, suite + "/sketcher");
}

// An uninstall killed inside an application folder's removal leaves the folder without its
// program: it stays listed (so the next uninstall finishes it), where a program gone with its
// whole folder leaves the entry as the evidence of a removed application.
TEST(AppCatalog, AFolderWhoseRemovalWasCutShortStaysListed)
{
    test::TempDir temp;
    const auto layout = HomeLayout::forDemoHome((temp / "home").string());
    const std::string home = layout.home;
    struct Case {
        const char* name;
        std::string program;          // what the entry starts; never there
        std::optional<std::string> rest; // a file of its folder that is still there
        std::optional<AppKind> listedAs; // none: a broken entry
        std::string identity;
    };
    // Tiler and Quill keep a file in a folder where applications are placed, so that folder is
    // still listed. Gone has no folder left. Lone lay directly in Applications, which is a place
    // for many applications and not one of its own. Stray does keep its folder, but Documents
    // holds the user's files, so the folder is not claimed and the entry is broken.
    const std::vector<Case> cases{
        {"Tiler", home + "/Applications/Tiler/bin/tiler", home + "/Applications/Tiler/lib/libtiler.so", AppKind::appFolder,
            home + "/Applications/Tiler"},
        {"Quill", home + "/.local/opt/quill/bin/quill", home + "/.local/opt/quill/share/quill.dat", AppKind::appFolder,
            home + "/.local/opt/quill"},
        {"Gone", home + "/Applications/Gone/gone", std::nullopt, std::nullopt, ""},
        {"Lone", home + "/Applications/lone", std::nullopt, std::nullopt, ""},
        {"Stray", home + "/Documents/stray/bin/stray", home + "/Documents/stray/data", std::nullopt, ""},
    };
    // The cases share one home and are written before the single read. Tiler's remaining file also
    // creates the Applications folder, which Gone and Lone need: their programs are then missing
    // from a place that exists.
    for (const Case& c : cases) {
        if (c.rest)
            test::writeFile(*c.rest, "x");
        test::writeFile(layout.desktopEntries() + "/" + c.name + ".desktop", test::entryText({{"Name", c.name}, {"Exec", c.program}}));
    }
    const auto catalog = AppCatalog::read(layout, {{"GNOME"}, ""});
    const auto apps = byName(catalog);
    std::set<std::string> broken;
    for (const auto& b : catalog.broken())
        broken.insert(b.name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must be in exactly one of the two lists. In both, an application would be
        // offered for removal while its leftovers are treated as those of a removed one.
        if (!c.listedAs) {
            EXPECT_FALSE(apps.contains(c.name));
            EXPECT_TRUE(broken.contains(c.name));
            continue;
        }
        ASSERT_TRUE(apps.contains(c.name));
        EXPECT_EQ(apps.at(c.name)->kind, *c.listedAs);
        EXPECT_EQ(apps.at(c.name)->identity, c.identity);
        EXPECT_FALSE(broken.contains(c.name));
    }
}

TEST(AppCatalog, HiddenEntriesAndOtherDesktopsListNothing)
{
    test::TempDir temp;
    const auto layout = HomeLayout::forDemoHome((temp / "home").string());
    // The program exists, so each entry below that starts it is left out for its own reason and
    // not for a missing program.
    test::copyProgram(layout.binHome + "/tool");
    const auto entries = layout.desktopEntries();
    test::writeFile(entries + "/hidden.desktop", test::entryText({{"Name", "Hidden"}, {"Exec", "tool"}, {"Hidden", "true"}}));
    test::writeFile(entries + "/kde.desktop", test::entryText({{"Name", "KDE"}, {"Exec", "tool"}, {"OnlyShowIn", "KDE;"}}));
    // A failed TryExec means that the entry does not apply here. It is neither listed nor counted
    // as broken, since Exec itself still finds its program.
    test::writeFile(entries + "/try.desktop", test::entryText({{"Name", "Try"}, {"Exec", "tool"}, {"TryExec", "absent"}}));
    test::writeFile(entries + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://x\n");
    fs::create_symlink(layout.home + "/gone/target.desktop", entries + "/dangling.desktop");
    // A hidden entry of the user's hides the system's entry of the same id.
    test::writeFile(layout.systemRoot + "/usr/share/applications/hidden.desktop", test::entryText({{"Name", "System"}, {"Exec", "tool"}}));
    const auto catalog = AppCatalog::read(layout, {{"GNOME"}, ""});
    EXPECT_TRUE(catalog.apps().empty());
    // Of all these entries the link to a vanished target alone is evidence. The size is asserted
    // before the first element is read.
    ASSERT_EQ(catalog.broken().size(), 1u);
    EXPECT_EQ(catalog.broken()[0].id, "dangling.desktop");
}


// The program an Exec line starts, as env reads its own arguments before it; none where that
// cannot be told (an option env has that this reading does not know).
TEST(DesktopEntries, ProgramsBehindEnvAsEnvReadsItsOptions)
{
    using Words = std::vector<std::string>;
    // The word env is recognised by its last path part. Options that take a value use up the next
    // word unless it is attached: "-u GTK_THEME writer" and "-uGTK_THEME writer" both reach
    // writer. The text of -S is split into words and read again, so "-u X writer" inside it unsets
    // X first. An unknown option might take a value, so guessing at writer could name the wrong
    // program.
    const std::vector<std::pair<Words, std::optional<std::string>>> cases = {
        {{"/opt/tool/tool", "%U"}, "/opt/tool/tool"},
        {{"env", "LANG=C", "tool"}, "tool"},
        {{"/usr/bin/env", "-u", "GTK_THEME", "/home/u/Applications/Writer/writer", "%F"}, "/home/u/Applications/Writer/writer"},
        {{"/bin/env", "-uGTK_THEME", "writer"}, "writer"},
        {{"env", "--unset=GTK_THEME", "-i", "A=1", "writer"}, "writer"},
        {{"env", "-C", "/tmp", "writer"}, "writer"},
        {{"env", "--chdir=/tmp", "-0", "-v", "writer"}, "writer"},
        {{"env", "-", "writer"}, "writer"},
        {{"env", "--", "writer", "--flag"}, "writer"},
        {{"env", "-S", "LANG=C writer --x", "%U"}, "writer"},
        {{"env", "-SLANG=C \"/opt/My Tool/tool\""}, "/opt/My Tool/tool"},
        {{"env", "--split-string=-u X writer"}, "writer"},
        {{"env", "env", "A=1", "writer"}, "writer"},
        {{"env", "--frobnicate", "writer"}, std::nullopt},
        {{"env", "-u"}, std::nullopt},
        {{"env", "A=1"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [words, program] : cases) {
        std::string shown;
        for (const auto& w : words)
            shown += w + " ";
        EXPECT_EQ(DesktopEntries::commandProgram(words), program) << shown;
    }
    // A unit's command goes through the same reading. The leading minus, which tells systemd to
    // ignore a failure, is no part of the path, and %h is kept unexpanded in the result.
    const auto unit = LaunchItems::parseUnit("[Service]\nExecStart=-/usr/bin/env SYNC=1 %h/.local/bin/syncd serve\n[Install]\nWantedBy=x\n");
    EXPECT_EQ(unit.program, "%h/.local/bin/syncd");
}

// A missing program is evidence that its application was removed only where it would have been
// on a volume that is there and the user's: never on removable media, a share, a mount point the
// system mounts on demand, nor where nothing is the user's.
TEST(AppCatalog, AMissingProgramIsEvidenceOnlyFromAPlaceTheUserControls)
{
    test::TempDir temp;
    auto layout = HomeLayout::forDemoHome((temp / "home").string());
    // The nearest existing folder must be the user's for a missing program to prove anything. For
    // Applications/Old/old the folder Old is missing as well, and Applications answers for it.
    fs::create_directories(layout.home + "/Applications");
    fs::create_directories(layout.home + "/mnt/usb");
    fs::create_directories(layout.home + "/shares/work");
    // The noauto entry marks a mount point that exists while its drive is not mounted. Its empty
    // folder looks like any other in the home, so fstab is what tells them apart.
    test::writeFile(layout.systemRoot + "/etc/fstab",
        "# <file system> <mount point> <type>\nUUID=1 / ext4 defaults 0 1\nUUID=2 " + layout.home + "/mnt/usb vfat noauto,user 0 0\n");
    // Here the share is mounted, and the type after the separating hyphen, fuse.sshfs, tells it
    // from a local disk.
    test::writeFile(layout.mountTable(),
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "40 22 0:50 / " + layout.home + "/shares/work rw - fuse.sshfs u@host:/work rw\n");
    fs::create_directories(temp / "others");
    // Giving a folder to another owner needs root. Elsewhere, or if the change fails, the case is
    // left out instead of failing the test.
    const bool root = ::geteuid() == 0 && ::chown((temp / "others").c_str(), 65534, 65534) == 0;
    struct Case {
        std::string program;
        bool gone;
    };
    // A bare "old" names no place at all, and a path with parent steps may leave the home despite
    // how it begins, so neither proves a removal.
    std::vector<Case> cases = {
        {layout.home + "/Applications/Old/old", true},
        {layout.home + "/Applications/old", true},
        {"old", false},
        {"/media/u/USB/apps/tool", false},
        {"/run/media/u/DISK/tool", false},
        {"/mnt/apps/tool", false},
        {layout.home + "/mnt/usb/apps/tool", false},
        {layout.home + "/shares/work/bin/tool", false},
        {layout.home + "/../escape", false},
        // Behind a link to a drive that is not there, or to a mount place.
        {layout.home + "/Apps/tool/tool", false},
        {layout.home + "/usb-apps/tool", false},
    };
    // By their text the paths through these links lie in the home. They have to be judged by where
    // the links lead, or an unplugged drive would make its applications look removed.
    fs::create_directory_symlink("/media/nobody-zelvo-test/USB/Apps", layout.home + "/Apps");
    fs::create_directory_symlink("/mnt", layout.home + "/usb-apps");
    if (root)
        cases.push_back({(temp / "others/tool").string(), false});
    for (const auto& c : cases)
        EXPECT_EQ(AppCatalog::programProvenGone(c.program, layout), c.gone) << c.program;
    // The converse in the same trusted place: a program that is still there is not reported as
    // gone.
    test::copyProgram(layout.home + "/Applications/present");
    EXPECT_FALSE(AppCatalog::programProvenGone(layout.home + "/Applications/present", layout));
}

// A folder carries an application's name as the name itself, with a version or an ending after a
// separator, or written across the folder and its parent; never a generic word.
TEST(AppCatalog, FoldersCarryAnApplicationsName)
{
    // The generic "bin" is put among the names on purpose, to show that it is refused even when an
    // application is called so. Case, a leading dot, and spaces against hyphens make no
    // difference: "IntelliJ IDEA Ultimate" matches intellij-idea-ultimate. Tilers and Zeditor fail
    // because the name runs on without a separator, and JetBrains/Toolbox matches only when joined
    // with its parent.
    const AppNames names{{"dev.zed.Zed", "jetbrains-toolbox"}, {"Zed", "zed-editor", "Tiler", "IntelliJ IDEA Ultimate", "bin"}};
    for (const auto& [folder, carries] : std::vector<std::pair<std::string, bool>>{
             {"/h/.local/zed.app", true}, {"/h/Applications/Tiler", true}, {"/h/Applications/tiler-1.2", true},
             {"/h/.local/share/JetBrains/Toolbox", true}, {"/h/apps/intellij-idea-ultimate", true},
             {"/h/.zed", true}, {"/h/Applications/Tilers", false}, {"/h/Applications/Games", false},
             {"/h/Applications/bin", false}, {"/h/Applications/Zeditor", false}, {"/h/zed/bin", false},
             {"/h/Applications/Tools", false}})
        EXPECT_EQ(AppCatalog::carriesName(folder, names), carries) << folder;
}

// A tool of the user's that installed an application and keeps its record is the one to remove
// it, while it is there: the page names it. Gone, the application is its own.
// A user folder kept among the home's hidden folders is no place of applications: a program
// unpacked there is the application alone, never the folder around it with the user's files.
TEST(AppCatalog, AProgramInAUserFolderIsTheApplicationAlone)
{
    test::TempDir temp;
    auto layout = HomeLayout::forDemoHome((temp / "home").string());
    // The layout has to be told of the folder before the catalog is read; by its path alone .music
    // looks like any hidden folder in which applications are kept.
    layout.userFolders.push_back(layout.home + "/.music");
    const std::string program = layout.home + "/.music/Player/player";
    test::copyProgram(program);
    test::writeBytes(layout.home + "/.music/Player/album.flac", 4000);
    test::writeFile(layout.desktopEntries() + "/player.desktop", test::entryText({{"Name", "Player"}, {"Exec", program}}));
    const auto catalog = AppCatalog::read(layout, {{}, ""});
    const auto apps = byName(catalog);
    ASSERT_TRUE(apps.contains("Player"));
    const CatalogApp& player = *apps.at("Player");
    EXPECT_EQ(player.identity, program);
    // This is what protects the user's files: whatever the application owns may go with it, so the
    // album beside the program must stay outside.
    EXPECT_FALSE(player.owns(layout.home + "/.music/Player/album.flac"));
}

// Only the user's own entries tell of a removal: a system menu entry whose program is missing,
// even one naming a program in the home, is the system's business and no evidence.
TEST(AppCatalog, ASystemEntryWithoutItsProgramIsNoEvidence)
{
    test::TempDir temp;
    const auto layout = HomeLayout::forDemoHome((temp / "home").string());
    // The folder exists and is the user's, so both programs are missing from a place that would
    // count as proof. The two entries then differ in whose they are, and that alone decides.
    fs::create_directories(layout.binHome);
    test::writeFile(layout.systemRoot + "/usr/share/applications/site-tool.desktop",
        test::entryText({{"Name", "Site Tool"}, {"Exec", layout.binHome + "/site-tool"}}));
    test::writeFile(layout.desktopEntries() + "/own-tool.desktop",
        test::entryText({{"Name", "Own Tool"}, {"Exec", layout.binHome + "/own-tool"}}));
    const auto catalog = AppCatalog::read(layout, {{}, ""});
    ASSERT_EQ(catalog.broken().size(), 1u);
    EXPECT_EQ(catalog.broken()[0].id, "own-tool.desktop");
}

TEST(AppCatalog, ApplicationsAToolOfTheUsersInstalledAreItsWhileItIsThere)
{
    // The text compared below is in Chinese; the language is held for this test's scope so that
    // the comparison does not depend on the machine's setting.
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    test::TempDir temp;
    const auto layout = HomeLayout::forDemoHome((temp / "home").string());
    const std::string toolbox = layout.dataHome + "/JetBrains/Toolbox";
    test::copyProgram(toolbox + "/bin/jetbrains-toolbox");
    test::writeFile(layout.desktopEntries() + "/jetbrains-toolbox.desktop",
        test::entryText({{"Name", "JetBrains Toolbox"}, {"Exec", toolbox + "/bin/jetbrains-toolbox"}}));
    // The tool keeps what it installs inside its own folder. Its apps folder therefore has to be
    // told apart from its own parts in both directions: who removes the IDE, and what goes when
    // the tool itself is removed.
    test::copyProgram(toolbox + "/apps/intellij-idea-ultimate/bin/idea.sh");
    test::writeBytes(toolbox + "/apps/intellij-idea-ultimate/lib/app.jar", 40000);
    test::writeFile(layout.desktopEntries() + "/jetbrains-idea.desktop",
        test::entryText({{"Name", "IntelliJ IDEA Ultimate"}, {"Exec", toolbox + "/apps/intellij-idea-ultimate/bin/idea.sh"}}));
    // The program sits two levels below zed.app in libexec. The folder's name, which matches the
    // entry's, is what marks the whole folder as the application.
    test::copyProgram(layout.home + "/.local/zed.app/libexec/zed-editor");
    test::writeFile(layout.desktopEntries() + "/dev.zed.Zed.desktop",
        test::entryText({{"Name", "Zed"}, {"Exec", layout.home + "/.local/zed.app/libexec/zed-editor %U"}}));
    {
        const auto catalog = AppCatalog::read(layout, {{}, ""});
        const auto apps = byName(catalog);
        ASSERT_TRUE(apps.contains("IntelliJ IDEA Ultimate"));
        const CatalogApp& idea = *apps.at("IntelliJ IDEA Ultimate");
        EXPECT_EQ(idea.kind, AppKind::userManaged);
        EXPECT_EQ(idea.package, "JetBrains Toolbox");
        EXPECT_EQ(idea.identity, toolbox + "/apps/intellij-idea-ultimate");
        EXPECT_EQ(idea.sizePaths, std::vector<std::string>{toolbox + "/apps/intellij-idea-ultimate"}) << "its folder, not its script";
        EXPECT_EQ(managedByText(idea.kind, idea.package), "由 JetBrains Toolbox 安装，请在 JetBrains Toolbox 中卸载");
        const CatalogApp& box = *apps.at("JetBrains Toolbox");
        EXPECT_TRUE(isRemovable(box.kind)) << "its own installer is no other tool";
        // If apps were among the parts, removing the tool would take every IDE it installed along
        // with it.
        EXPECT_EQ(box.ownParts, std::vector<std::string>{toolbox + "/bin"}) << "the tools it installed are not its parts";
        const CatalogApp& zed = *apps.at("Zed");
        EXPECT_EQ(zed.kind, AppKind::appFolder);
        EXPECT_EQ(zed.identity, layout.home + "/.local/zed.app");
    }
    // Only the tool's program goes; the IDE and its files stay as they were. The change of kind
    // below thus comes from the tool's absence alone, and the IDE becomes removable instead of
    // pointing to a manager that can no longer be started.
    fs::remove_all(toolbox + "/bin");
    const auto catalog = AppCatalog::read(layout, {{}, ""});
    // The map is a temporary that ends with this statement, but the reference leads into the
    // catalog above, which lives on.
    const CatalogApp& idea = *byName(catalog).at("IntelliJ IDEA Ultimate");
    EXPECT_EQ(idea.kind, AppKind::appFolder);
    EXPECT_EQ(idea.identity, toolbox + "/apps/intellij-idea-ultimate");
}
