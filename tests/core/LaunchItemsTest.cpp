/*
 * Tests how startup items are parsed, listed and switched, using a temporary home with its own
 * system root and a shell script standing in for systemctl. The fixture first builds the home,
 * then the script that edits that home's enabling links, so that a later listing sees what a
 * switch did. Tests change files, call a switch and then judge it by its result, by a fresh
 * listing and by the bytes or links left on disk. For units the script's recorded calls are
 * checked as well, since the order of the commands and the absence of any are part of the
 * contract.
 */
#include "FullDisk.h"
#include "I18nTesting.h"
#include "LinuxHome.h"
#include "TestEnv.h"
#include "UninstallFakes.h"
#include "apps/LaunchItems.h"
#include "base/FolderListing.h"
#include "platform/SystemTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace zelvo;
namespace fs = std::filesystem;
using Tool = platform::SystemTools::Tool;

namespace {

// A systemctl that records its runs, answers as a running user manager and keeps the enablement
// links of the user's units the way `systemctl --user enable|disable` does.
std::string userSystemctl(const fs::path& tools, const fs::path& home, const std::string& state = "running")
{
    // The path is written into the script's text, so a script serves just the home it was made for
    // and has to be made after that home is known.
    const std::string wants = (home / ".config/systemd/user/default.target.wants").string();
    // The script drops a leading --user, so the verb is $1 and, because callers put "--" before
    // the unit, the unit is $3. With `--user enable -- viewer-helper.service` it links
    // ../viewer-helper.service into the wants folder. is-system-running both prints the state and
    // fails unless it is "running", so "offline" gives that word and exit status 1. start and stop
    // succeed without doing anything, and an unlisted verb fails.
    return test::writeStandIn(tools, "systemctl",
        "user=; [ \"$1\" = --user ] && { user=1; shift; }\n"
        "case \"$1\" in\n"
        "  is-system-running) echo " + state + "; [ " + state + " = running ] ;;\n"
        "  list-units) if [ -n \"$user\" ]; then printf 'syncd.service loaded active running Sync daemon\\n'; "
        "else printf 'cron.service loaded active running Regular background program processing daemon\\n'; fi ;;\n"
        "  enable) mkdir -p '" + wants + "'; ln -sf \"../$3\" '" + wants + "/'\"$3\" ;;\n"
        "  disable) rm -f '" + wants + "/'\"$3\" ;;\n"
        "  start|stop) ;;\n"
        "  *) exit 1 ;;\n"
        "esac\n");
}

// Members are destroyed in reverse order: the tool replacement ends first and the temporary
// folder, which holds the home and the scripts, goes last. Keep temp at the top for that reason.
struct Startup : ::testing::Test {
    test::TempDir temp;
    // Error texts are compared word for word with Chinese literals below, so the language is
    // pinned instead of following the machine's.
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    // Optional because it can only be built in SetUp, once temp exists; the helpers and tests use
    // it without checking.
    std::optional<test::LinuxHome> home;
    fs::path tools;
    std::optional<platform::SystemTools::Scoped> toolsGuard;

    void SetUp() override
    {
        // The home must come before the script, which needs its path.
        home.emplace(temp / "home");
        tools = temp / "tools";
        useTool(userSystemctl(tools, home->home));
    }
    // Replaces the systemctl in use, and may be called again in the middle of a test. The path may
    // also name a file that does not exist, which is how a machine without systemctl is played.
    void useTool(const std::string& systemctl)
    {
        // emplace evaluates its argument before it destroys the old value, so this reset makes
        // sure the previous replacement has ended before makeWithPaths runs.
        toolsGuard.reset();
        toolsGuard.emplace(platform::SystemTools::makeWithPaths({{Tool::systemctl, systemctl}}));
    }
    // Lists anew on each call, so it shows the files as they are now; GNOME is the desktop
    // throughout, which is what locks an entry meant for another one.
    std::vector<LaunchItem> items() const { return LaunchItems::list(home->layout, {"GNOME"}, ""); }
    // Keyed by id, so two items with the same id would collapse into the later one and show up as
    // a count that is too small.
    std::map<std::string, LaunchItem> byId() const
    {
        std::map<std::string, LaunchItem> out;
        for (const auto& i : items())
            out[i.id] = i;
        return out;
    }
    LaunchItems::ToggleResult toggle(const std::string& id, bool enable) const
    {
        return LaunchItems::setEnabled(home->layout, {"GNOME"}, id, enable);
    }
    // True only for an entry that is both switched on and free of a lock. A name that is not
    // listed gives false too, so a false answer alone does not prove that the entry exists.
    bool startsWithSession(const std::string& name) const
    {
        for (const auto& a : LaunchItems::autostartEntries(home->layout, {"GNOME"}, ""))
            if (a.name == name)
                return a.enabled && a.lock == LaunchItemLock::none;
        return false;
    }
};

} // namespace

TEST(StartupParse, UnitsActiveListsAndManagerStates)
{
    // The text mixes what real unit files contain: a comment, spaces around "=", a "-" prefix and
    // quotes on the command, a continued line and a second ExecStart. The program must come out as
    // the bare path /usr/bin/syncd, from the first ExecStart.
    const auto unit = LaunchItems::parseUnit(
        "# comment\n[Unit]\nDescription = Sync daemon\n[Service]\nExecStart=-\"/usr/bin/syncd\" --a \\\n  --b\n"
        "ExecStart=/second\n[Install]\nWantedBy=default.target\n");
    EXPECT_EQ(unit.description, "Sync daemon");
    EXPECT_EQ(unit.program, "/usr/bin/syncd");
    EXPECT_TRUE(unit.installable);
    // An [Install] group alone is not enough, and in the next check WantedBy does not count
    // outside that group.
    EXPECT_FALSE(LaunchItems::parseUnit("[Service]\nExecStart=/x\n[Install]\n").installable);
    EXPECT_FALSE(LaunchItems::parseUnit("[Unit]\nWantedBy=default.target\n").installable);

    // The first column is the unit's name; leading spaces and a blank line at the end must yield
    // no extra or misspelt name.
    EXPECT_EQ(LaunchItems::parseActiveUnits("a.service loaded active running A\n  b.timer loaded active waiting B\n\n"),
        (std::set<std::string>{"a.service", "b.timer"}));
    // A manager that is degraded, still starting or in maintenance does answer, so a switch may be
    // tried; the trailing newline of the command's output may be there or not.
    for (const char* state : {"running\n", "degraded\n", "starting", "maintenance"})
        EXPECT_TRUE(LaunchItems::managerAnswers(state)) << state;
    // Empty output and an error message in place of a state count as no answer.
    for (const char* state : {"offline\n", "unknown", "", "Failed to connect to bus: No medium found\n"})
        EXPECT_FALSE(LaunchItems::managerAnswers(state)) << state;
}

// A unit of each of the system's unit folders is the system's, the first of them too.
TEST_F(Startup, UnitsOfEverySystemFolderAreTheSystems)
{
    // The length of the folder's path makes the file name, which keeps the ids apart as long as no
    // two folders have paths of equal length; the count at the end relies on that.
    for (const auto& folder : home->layout.systemUserUnitFolders())
        test::writeFile(folder + "/site-" + std::to_string(folder.size()) + ".service",
            "[Service]\nExecStart=/usr/bin/true\n[Install]\nWantedBy=default.target\n");
    int seen = 0;
    // The home already has units of its own, so only those with the prefix written above are
    // counted.
    for (const auto& [id, item] : byId())
        if (id.rfind("unit:site-", 0) == 0) {
            ++seen;
            EXPECT_EQ(item.scope, LaunchItemScope::systemUserService) << id;
        }
    EXPECT_EQ(seen, static_cast<int>(home->layout.systemUserUnitFolders().size()));
}

TEST_F(Startup, EveryStateAsTheSpecificationReadsIt)
{
    const auto all = byId();
    struct Expect {
        std::string id;
        LaunchItemScope scope;
        bool disabled;
        LaunchItemLock lock;
    };
    // Being disabled and being locked are separate: kde-only and needs are switched on in their
    // files and yet locked, while backup is switched off and free to be switched.
    const std::vector<Expect> expected = {
        {"autostart:notely.desktop", LaunchItemScope::autostart, false, LaunchItemLock::none},
        {"autostart:backup.desktop", LaunchItemScope::autostart, true, LaunchItemLock::none},
        {"autostart:clock.desktop", LaunchItemScope::autostart, true, LaunchItemLock::none},
        {"autostart:viewer-tray.desktop", LaunchItemScope::systemAutostart, false, LaunchItemLock::none},
        {"autostart:indexer.desktop", LaunchItemScope::systemAutostart, true, LaunchItemLock::none},
        {"autostart:kde-only.desktop", LaunchItemScope::systemAutostart, false, LaunchItemLock::otherDesktop},
        {"autostart:needs.desktop", LaunchItemScope::autostart, false, LaunchItemLock::missingProgram},
        {"autostart:oldagent.desktop", LaunchItemScope::autostart, false, LaunchItemLock::none},
        {"autostart:com.zelvo.riredarede.desktop", LaunchItemScope::autostart, false, LaunchItemLock::none},
        {"unit:syncd.service", LaunchItemScope::userService, false, LaunchItemLock::none},
        {"unit:viewer-helper.service", LaunchItemScope::systemUserService, true, LaunchItemLock::none},
    };
    // Equal sizes together with the lookup of each expected id below leave no room for an
    // unexpected item.
    EXPECT_EQ(all.size(), expected.size()) << "the static unit is no startup item";
    for (const auto& x : expected) {
        ASSERT_TRUE(all.contains(x.id)) << x.id;
        const LaunchItem& item = all.at(x.id);
        EXPECT_EQ(item.scope, x.scope) << x.id;
        EXPECT_EQ(item.disabled, x.disabled) << x.id;
        EXPECT_EQ(item.lock, x.lock) << x.id;
        // An item can be switched exactly when nothing locks it, whether it is on or off at the
        // moment.
        EXPECT_EQ(item.canToggle, x.lock == LaunchItemLock::none) << x.id;
    }
    EXPECT_EQ(all.at("autostart:notely.desktop").label, "Notely tray");
    EXPECT_EQ(all.at("autostart:notely.desktop").program, home->notely);
    // The scope stays systemAutostart in the table above while the path is the user's file: the
    // override decides the state without turning the entry into the user's own.
    EXPECT_EQ(all.at("autostart:indexer.desktop").path, home->path(".config/autostart/indexer.desktop"))
        << "the user's override decides";
    EXPECT_EQ(all.at("unit:syncd.service").program, home->syncd);
    EXPECT_TRUE(all.at("unit:syncd.service").loaded) << "the user manager lists it active";
    EXPECT_TRUE(all.at("autostart:com.zelvo.riredarede.desktop").loaded) << "this program runs";
    EXPECT_EQ(all.at("autostart:oldagent.desktop").program, home->path("Applications/OldAgent/agent"));

    // Running first, then by name.
    const auto list = items();
    // Asks only that no item sorts before its predecessor, so items that compare equal may stand
    // in either order.
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_FALSE(LaunchItems::launchItemOrder(list[i], list[i - 1])) << list[i].label;
    EXPECT_TRUE(list.front().loaded);

    const std::vector<std::string> userListing = {
        "--user", "list-units", "--type=service,timer,socket,path", "--state=active", "--plain", "--no-legend", "--no-pager"};
    const auto calls = test::standInCalls(tools, "systemctl");
    ASSERT_FALSE(calls.empty());
    // Both byId() and items() above ran a listing, so more than one call may be recorded; each has
    // to be this exact user listing, and one without --user would fail here.
    for (const auto& call : calls)
        EXPECT_EQ(call, userListing) << "no system service is enabled in this home";
}

TEST_F(Startup, AutostartTogglesRoundTripThroughTheFiles)
{
    const fs::path user = *home / ".config/autostart";
    // The user's own entry: Hidden=true written into it, then taken out again.
    ASSERT_TRUE(toggle("autostart:notely.desktop", false).ok);
    EXPECT_NE(test::readText(user / "notely.desktop").find("Hidden=true"), std::string::npos);
    // The command has to survive the rewrite, or switching the entry on again would start
    // something else.
    EXPECT_NE(test::readText(user / "notely.desktop").find("Exec=" + home->notely + " --tray"), std::string::npos);
    EXPECT_FALSE(startsWithSession("notely.desktop"));
    ASSERT_TRUE(toggle("autostart:notely.desktop", true).ok);
    // Searches for the bare key, so a leftover Hidden=false would fail too: the user's own entry
    // gets the key removed, not turned round.
    EXPECT_EQ(test::readText(user / "notely.desktop").find("Hidden"), std::string::npos);
    EXPECT_TRUE(startsWithSession("notely.desktop"));

    // Switched off by X-GNOME-Autostart-enabled: switching it on says so.
    ASSERT_TRUE(toggle("autostart:backup.desktop", true).ok);
    EXPECT_NE(test::readText(user / "backup.desktop").find("X-GNOME-Autostart-enabled=true"), std::string::npos);
    EXPECT_TRUE(startsWithSession("backup.desktop"));

    // A system entry: the user's override hides it, and goes when it is switched on again.
    ASSERT_FALSE(fs::exists(user / "viewer-tray.desktop"));
    ASSERT_TRUE(toggle("autostart:viewer-tray.desktop", false).ok);
    // The new override is a copy of the system's entry with Hidden=true added, which is why the
    // system's Name is found in it.
    const std::string overrideText = test::readText(user / "viewer-tray.desktop");
    EXPECT_NE(overrideText.find("Hidden=true"), std::string::npos);
    EXPECT_NE(overrideText.find("Name=Viewer tray"), std::string::npos);
    EXPECT_FALSE(startsWithSession("viewer-tray.desktop"));
    EXPECT_TRUE(fs::exists(home->layout.systemRoot + "/etc/xdg/autostart/viewer-tray.desktop")) << "never the system's file";
    ASSERT_TRUE(toggle("autostart:viewer-tray.desktop", true).ok);
    EXPECT_FALSE(fs::exists(user / "viewer-tray.desktop"));
    EXPECT_TRUE(startsWithSession("viewer-tray.desktop"));
    ASSERT_TRUE(toggle("autostart:indexer.desktop", true).ok);
    // The home starts with an override that disables indexer. The system's entry starts by itself,
    // so enabling deletes the override instead of rewriting it.
    EXPECT_FALSE(fs::exists(user / "indexer.desktop"));

    // Items that do not start here whatever their switch says are not switched.
    EXPECT_FALSE(toggle("autostart:kde-only.desktop", true).ok);
    // A locked entry refuses the switch in either direction; an unknown id and a system service
    // below are refused the same way.
    EXPECT_FALSE(toggle("autostart:needs.desktop", false).ok);
    EXPECT_FALSE(toggle("autostart:nothing.desktop", false).ok);
    EXPECT_FALSE(toggle("system:cron.service", false).ok);
    // A refusal must come before any write, so no override is left behind for the entry of the
    // other desktop.
    EXPECT_FALSE(fs::exists(user / "kde-only.desktop"));
}

// What an entry starts is found however its command names it: a bare name in the program folders,
// behind env and its settings, an absolute path. An entry whose program cannot be told has none
// (it is then never taken for another program's).
TEST_F(Startup, TheProgramAnEntryStartsIsFoundHoweverItsCommandNamesIt)
{
    const fs::path user = *home / ".config/autostart";
    struct Case {
        std::string exec;
        std::optional<std::string> program;
    };
    // env is skipped together with its options and NAME=value settings, so `env LANG=C TZ=UTC
    // syncd --tray` leads to syncd. The PATH given to env does not steer the search: with
    // PATH=/nowhere syncd is still found. `env LANG=C` has no command left and so has no program.
    const std::vector<Case> cases = {
        {"syncd --tray", home->syncd},
        {"env LANG=C TZ=UTC syncd --tray", home->syncd},
        {"/usr/bin/env -i PATH=/nowhere syncd", home->syncd},
        {"env - syncd", home->syncd},
        {home->notely + " --tray", home->notely},
        {"not-installed-anywhere --tray", std::nullopt},
        {"env LANG=C", std::nullopt},
    };
    // The index goes into the file name, which ties each result back to its case.
    for (size_t i = 0; i < cases.size(); ++i)
        test::writeFile(user / ("program" + std::to_string(i) + ".desktop"),
            test::entryText({{"Name", "P" + std::to_string(i)}, {"Exec", cases[i].exec}}));
    std::map<std::string, std::optional<std::string>> found;
    for (const auto& a : LaunchItems::autostartEntries(home->layout, {"GNOME"}, ""))
        found[a.name] = a.program;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "program" + std::to_string(i) + ".desktop";
        // An entry with an unknown program must still be listed; without this check a missing
        // entry could be confused with one whose program is nullopt.
        ASSERT_TRUE(found.contains(name)) << cases[i].exec;
        EXPECT_EQ(found.at(name), cases[i].program) << cases[i].exec;
    }
}

// The user's own override of a system entry is the user's file: a switch changes its keys and
// keeps everything else the user wrote (comments, other keys, a changed command), whatever the
// system's file of that name says; it is only removed when the system's entry starts by itself.
TEST_F(Startup, AnOverrideOfTheUsersOwnIsChangedNeverRebuiltFromTheSystemFile)
{
    const fs::path user = *home / ".config/autostart";
    const fs::path system = home->layout.systemRoot + "/etc/xdg/autostart";
    struct Case {
        std::string name;
        std::string systemText;
        std::string userText;
        bool enable;
        std::vector<std::string> userFileHolds; // empty: the override is gone
    };
    // Nothing in this text switches the entry off; each case appends the key that does, if it
    // needs one.
    const std::string mine = "# my own start\n[Desktop Entry]\nType=Application\nName=Mine\nExec=viewer --mine --quiet\nX-Mine=kept\n";
    // The first case disables an entry that is on in both files. In the next two the system's own
    // entry is off, so deleting the override would not start anything and its keys are turned
    // round in place. In the last one the system's entry is on, so Hidden=true was all that kept
    // it from starting and the override is removed.
    const std::vector<Case> cases = {
        {"on-both.desktop", test::entryText({{"Name", "System"}, {"Exec", "viewer --system"}}), mine, false,
            {"# my own start", "Exec=viewer --mine --quiet", "X-Mine=kept", "Hidden=true"}},
        {"off-both.desktop", test::entryText({{"Name", "System"}, {"Exec", "viewer --system"}, {"X-GNOME-Autostart-enabled", "false"}}),
            mine + "Hidden=true\n", true,
            {"# my own start", "Exec=viewer --mine --quiet", "X-Mine=kept", "Hidden=false", "X-GNOME-Autostart-enabled=true"}},
        {"hidden-system.desktop", test::entryText({{"Name", "System"}, {"Exec", "viewer --system"}, {"Hidden", "true"}}),
            mine + "X-GNOME-Autostart-enabled=false\n", true,
            {"# my own start", "Exec=viewer --mine --quiet", "X-Mine=kept", "X-GNOME-Autostart-enabled=true"}},
        {"on-system.desktop", test::entryText({{"Name", "System"}, {"Exec", "viewer --system"}}), mine + "Hidden=true\n", true, {}},
    };
    for (const auto& c : cases) {
        test::writeFile(system / c.name, c.systemText);
        test::writeFile(user / c.name, c.userText);
        const auto result = toggle("autostart:" + c.name, c.enable);
        EXPECT_TRUE(result.ok) << c.name;
        // Reads the files again through the listing, so the reported success is compared with what
        // a session would do.
        EXPECT_EQ(startsWithSession(c.name), c.enable) << c.name;
        EXPECT_EQ(test::readText(system / c.name), c.systemText) << c.name << ": never the system's file";
        if (c.userFileHolds.empty()) {
            EXPECT_FALSE(fs::exists(user / c.name)) << c.name;
            continue;
        }
        const std::string text = test::readText(user / c.name);
        // The newline makes the match run to the end of the line, so a value with something
        // appended would not pass.
        for (const auto& line : c.userFileHolds)
            EXPECT_NE(text.find(line + "\n"), std::string::npos) << c.name << " lost " << line << ":\n" << text;
        // The system's command in the user's file would mean that the override had been rebuilt
        // from the system's entry.
        EXPECT_EQ(text.find("viewer --system"), std::string::npos) << c.name << ":\n" << text;
    }
}

// What the files say afterwards decides whether a switch took: a hand-edited file that says
// Hidden=true twice, or repeats its whole group, still hides the entry after the write (the key
// file reader sees the other copy), and the switch says it did not take.
TEST_F(Startup, ASwitchIsDoneOnlyWhenTheFilesSaySo)
{
    const fs::path user = *home / ".config/autostart";
    const std::string head = "[Desktop Entry]\nType=Application\nName=Twice\nExec=viewer --twice\n";
    struct Case {
        std::string name;
        std::string text;
        bool takes;
    };
    // In the first case the one Hidden line can be changed and the entry starts. In the others a
    // second Hidden=true survives, once in the same group and once in a repeated group behind an
    // action group, so the reread still finds the entry hidden.
    const std::vector<Case> cases = {
        {"once.desktop", head + "Hidden=true\nX-Mine=kept\n", true},
        {"key-twice.desktop", head + "Hidden=true\nX-Mine=kept\nHidden=true\n", false},
        {"group-twice.desktop", head + "Hidden=true\n\n[Desktop Action new]\nName=New\n\n[Desktop Entry]\nHidden=true\n", false},
    };
    for (const auto& c : cases) {
        test::writeFile(user / c.name, c.text);
        // The entry has to start out hidden, or a switch that did nothing would look like one that
        // took.
        ASSERT_FALSE(startsWithSession(c.name)) << c.name;
        const auto result = toggle("autostart:" + c.name, true);
        EXPECT_EQ(result.ok, c.takes) << c.name;
        EXPECT_EQ(result.error, c.takes ? std::nullopt : std::optional<std::string>("系统未能启用该启动项")) << c.name;
        EXPECT_EQ(startsWithSession(c.name), c.takes) << c.name;
        // The command stays even where the switch fails. Whether a failed switch leaves the Hidden
        // key changed is not checked.
        EXPECT_NE(test::readText(user / c.name).find("Exec=viewer --twice\n"), std::string::npos) << c.name;
    }
}

// Of the system's folders the most important one's entry of a name is the entry: it is what is
// shown, and what an override is made from.
TEST_F(Startup, TheMostImportantSystemFolderGivesTheEntry)
{
    // A copy, so that the extra folder does not reach the fixture's layout; the calls below must
    // therefore pass this layout and cannot use toggle() or items().
    HomeLayout layout = home->layout;
    const std::string vendor = (temp / "vendor-xdg").string();
    // Put in front because earlier folders take precedence.
    layout.configDirs.insert(layout.configDirs.begin(), vendor);
    test::writeFile(vendor + "/autostart/dual.desktop", test::entryText({{"Name", "Vendor"}, {"Exec", "viewer --vendor"}}));
    // The less important entry differs in name, command and state, so any part taken from it would
    // be noticed.
    test::writeFile(layout.systemRoot + "/etc/xdg/autostart/dual.desktop",
        test::entryText({{"Name", "Distribution"}, {"Exec", "viewer --distribution"}, {"X-GNOME-Autostart-enabled", "false"}}));
    ASSERT_EQ(layout.autostartFolders().at(1), vendor + "/autostart");
    const auto entries = LaunchItems::autostartEntries(layout, {"GNOME"}, "");
    const auto dual = std::find_if(entries.begin(), entries.end(), [](const auto& a) { return a.name == "dual.desktop"; });
    ASSERT_NE(dual, entries.end());
    EXPECT_EQ(dual->systemPath, vendor + "/autostart/dual.desktop");
    EXPECT_EQ(dual->entry.name, "Vendor");
    EXPECT_TRUE(dual->enabled);
    ASSERT_TRUE(LaunchItems::setEnabled(layout, {"GNOME"}, "autostart:dual.desktop", false).ok);
    const std::string override = test::readText(layout.autostart() + "/dual.desktop");
    // The override has to carry the vendor's command; copied from the other folder it would start
    // the wrong program once shown again.
    EXPECT_NE(override.find("viewer --vendor"), std::string::npos) << override;
    EXPECT_NE(override.find("Hidden=true"), std::string::npos) << override;
}

// A switch whose file cannot be written whole (the disk is full) leaves the user's entry as it
// was, and nothing beside it.
TEST_F(Startup, AFullDiskLeavesTheUsersEntryWhole)
{
    const fs::path user = *home / ".config/autostart";
    // Sorted because a folder listing comes in no particular order and the two lists are compared
    // as a whole.
    const auto names = [&] {
        auto all = FolderListing::names(user.string());
        std::sort(all.begin(), all.end());
        return all;
    };
    const std::string before = test::readText(user / "notely.desktop");
    const auto namesBefore = names();
    {
        // The block ends the simulated full disk before the files are read back and listed.
        test::FullDisk full(20);
        // If the simulation did not take hold, the switch would simply succeed and the test would
        // say nothing about a full disk.
        ASSERT_TRUE(full.active());
        const auto result = toggle("autostart:notely.desktop", false);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, "系统未能禁用该启动项");
    }
    EXPECT_EQ(test::readText(user / "notely.desktop"), before);
    // The same names as before means no half-written temporary file stayed beside the entry.
    EXPECT_EQ(names(), namesBefore);
    EXPECT_TRUE(startsWithSession("notely.desktop"));
}

// An entry that cannot be read is no base for a changed one: nothing is written.
TEST(DesktopEntryWrite, AnUnreadableSourceWritesNothing)
{
    test::TempDir temp;
    const fs::path target = temp / "autostart/tool.desktop";
    test::writeFile(target, test::entryText({{"Name", "Tool"}, {"Exec", "tool"}}));
    const std::string before = test::readText(target);
    // Two kinds of unreadable source: a file that does not exist, and a folder, which exists but
    // has no text to read.
    for (const fs::path& from : {temp / "missing.desktop", temp.path()}) {
        // A true result goes with an untouched target here, so it stands for a refused write and
        // not for success.
        EXPECT_TRUE(DesktopEntries::writeChanged(target.string(), from.string(), {{"Hidden", "true"}})) << from;
        EXPECT_EQ(test::readText(target), before) << from;
        EXPECT_EQ(FolderListing::names((temp / "autostart").string()), std::vector<std::string>{"tool.desktop"}) << from;
    }
}

TEST_F(Startup, UserUnitsGoThroughSystemctlWhenTheUserManagerAnswers)
{
    ASSERT_TRUE(toggle("unit:syncd.service", false).ok);
    EXPECT_FALSE(byId().at("unit:syncd.service").runAtLoad);
    ASSERT_TRUE(toggle("unit:viewer-helper.service", true).ok);
    EXPECT_FALSE(byId().at("unit:viewer-helper.service").disabled) << "read back from its link";
    const auto calls = test::standInCalls(tools, "systemctl");
    // Each switch asks for the manager's state first, then changes the link and only then stops or
    // starts the unit. The "--" ends the options, so a unit name beginning with a dash is still
    // taken as a name.
    const std::vector<std::vector<std::string>> switching = {
        {"--user", "is-system-running"}, {"--user", "disable", "--", "syncd.service"}, {"--user", "stop", "--", "syncd.service"},
        {"--user", "is-system-running"}, {"--user", "enable", "--", "viewer-helper.service"},
        {"--user", "start", "--", "viewer-helper.service"}};
    std::vector<std::vector<std::string>> seen;
    for (const auto& c : calls)
        if (c.size() > 1 && c[1] != "list-units")
            seen.push_back(c);
    EXPECT_EQ(seen, switching);

    // Without a user manager nothing is run beyond the question.
    useTool(userSystemctl(temp / "tools2", home->home, "offline"));
    const auto refused = toggle("unit:syncd.service", true);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "用户服务管理器（systemd --user）没有响应，无法切换此项");
    EXPECT_EQ(test::standInCalls(temp / "tools2", "systemctl"), (std::vector<std::vector<std::string>>{{"--user", "is-system-running"}}));

    useTool((temp / "missing/systemctl").string());
    EXPECT_EQ(toggle("unit:syncd.service", true).error, "找不到 systemctl，无法切换用户服务");
    // Every item is still listed, none running.
    const auto all = byId();
    // With no systemctl to ask, nothing can be known as active, yet the unit itself is still found
    // from its file.
    EXPECT_FALSE(all.at("unit:syncd.service").loaded);
}

// A demonstration home's units are no units of the session's user manager: a switch of one runs
// nothing there, whatever systemctl would answer.
TEST_F(Startup, ADemoHomesUnitsAreNeverSwitchedInTheSessionsManager)
{
    test::ScopedEnv env;
    test::useDemoHome(env, home->home.string(), (temp / "data").string());
    const auto result = toggle("unit:syncd.service", false);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "用户服务管理器（systemd --user）没有响应，无法切换此项");
    // Only listings may appear, so the manager is not even asked for its state. No calls at all
    // would pass too.
    for (const auto& call : test::standInCalls(tools, "systemctl"))
        EXPECT_TRUE(call.size() < 2 || call[1] == "list-units") << (call.empty() ? "" : call.back());
    // The script's disable would have deleted this link, so its presence shows from the file side
    // that nothing ran.
    EXPECT_TRUE(fs::is_symlink(*home / ".config/systemd/user/default.target.wants/syncd.service"));
}

// The links that enable a unit for every user are the system's: never listed as the user's own
// (which an uninstall removes with the unit).
TEST_F(Startup, TheSystemsEnablementLinksAreNotTheUsers)
{
    const std::string wants = home->layout.systemRoot + "/etc/systemd/user/default.target.wants";
    fs::create_directories(wants);
    // The target is written as on an installed system, without the test's system root in front, so
    // following the link does not lead into the temporary tree.
    fs::create_symlink("/usr/lib/systemd/user/viewer-helper.service", wants + "/viewer-helper.service");
    std::map<std::string, LaunchItems::UnitFile> units;
    for (auto& unit : LaunchItems::userUnits(home->layout))
        units.emplace(unit.name, unit);
    ASSERT_TRUE(units.contains("viewer-helper.service"));
    // Enabled, but with an empty list of links below: the unit's state counts the system's links,
    // while the list holds just those that belong to the user.
    EXPECT_TRUE(units.at("viewer-helper.service").enabled);
    EXPECT_FALSE(units.at("viewer-helper.service").userOwned);
    EXPECT_TRUE(units.at("viewer-helper.service").enablementLinks.empty());
    ASSERT_TRUE(units.contains("syncd.service"));
    EXPECT_EQ(units.at("syncd.service").enablementLinks,
        std::vector<std::string>{(*home / ".config/systemd/user/default.target.wants/syncd.service").string()});
}

TEST_F(Startup, SystemServicesAreReadOnly)
{
    const std::string system = home->layout.systemRoot + "/etc/systemd/system";
    test::writeFile(home->layout.systemRoot + "/usr/lib/systemd/system/cron.service",
        "[Unit]\nDescription=Regular background program processing daemon\n[Service]\nExecStart=/usr/sbin/cron -f\n"
        "[Install]\nWantedBy=multi-user.target\n");
    test::writeFile(home->layout.systemRoot + "/usr/lib/systemd/system/getty@.service",
        "[Service]\nExecStart=-/sbin/agetty %I\n[Install]\nWantedBy=getty.target\n");
    fs::create_directories(system + "/multi-user.target.wants");
    fs::create_directories(system + "/getty.target.wants");
    fs::create_symlink("/usr/lib/systemd/system/cron.service", system + "/multi-user.target.wants/cron.service");
    fs::create_symlink("/usr/lib/systemd/system/getty@.service", system + "/getty.target.wants/getty@tty1.service");
    const auto all = byId();
    ASSERT_TRUE(all.contains("system:cron.service"));
    const LaunchItem& cron = all.at("system:cron.service");
    EXPECT_EQ(cron.scope, LaunchItemScope::systemService);
    EXPECT_FALSE(cron.canToggle);
    EXPECT_EQ(cron.lock, LaunchItemLock::adminRights);
    EXPECT_EQ(cron.program, "/usr/sbin/cron");
    EXPECT_TRUE(cron.loaded);
    EXPECT_EQ(all.at("system:getty@tty1.service").program, "/sbin/agetty");
    EXPECT_FALSE(toggle("system:cron.service", false).ok);
}

// The user's startup folders are used only as real folders of the user's: an autostart folder
// that is a link to the menu folder is neither read as the user's entries nor written through
// (an application's own menu entry would get Hidden=true); an enabling folder that is a link into
// the documents holds no enabling links.
TEST_F(Startup, LinkedStartupFoldersAreNeitherReadAsTheUsersNorWrittenThrough)
{
    const fs::path autostart = *home / ".config/autostart";
    // Moved aside to free the name for the link that takes its place.
    fs::rename(autostart, *home / ".config/autostart-was");
    fs::create_directory_symlink(home->layout.desktopEntries(), autostart);
    const std::string menuEntry = test::readText(*home / ".local/share/applications/appimagekit_5f1e-Notely.desktop");
    // The system's entries are still listed; what may not appear is a path in the linked folder
    // given as the user's file.
    for (const auto& a : LaunchItems::autostartEntries(home->layout, {"GNOME"}, ""))
        EXPECT_TRUE(a.userPath.empty()) << a.name << " read from the linked folder";
    // viewer-tray has no user file, so disabling it would create an override, and through the link
    // that would land among the menu entries.
    const auto refused = toggle("autostart:viewer-tray.desktop", false);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "自启动文件夹（" + autostart.string() + "）是指向别处的链接或不属于你，为免改动那里的文件，未切换此项");
    EXPECT_FALSE(fs::exists(*home / ".local/share/applications/viewer-tray.desktop"));
    EXPECT_EQ(test::readText(*home / ".local/share/applications/appimagekit_5f1e-Notely.desktop"), menuEntry);

    const fs::path wants = *home / ".config/systemd/user/default.target.wants";
    fs::remove_all(wants);
    // The document has the name of a real unit, so a check by name alone would take it for an
    // enabling link.
    test::writeFile(*home / "Documents/syncd.service", "the user's note");
    fs::create_directory_symlink(*home / "Documents", wants);
    for (const auto& unit : LaunchItems::userUnits(home->layout))
        EXPECT_TRUE(unit.enablementLinks.empty()) << unit.name;
    // A unit's switch would make or remove its enabling link there, among the documents.
    const auto documents = test::treeOf(*home / "Documents");
    const auto unitRefused = toggle("unit:syncd.service", false);
    EXPECT_FALSE(unitRefused.ok);
    EXPECT_EQ(unitRefused.error, "用户服务文件夹（" + wants.string() + "）是指向别处的链接或不属于你，为免改动那里的文件，未切换此项");
    EXPECT_EQ(test::readText(*home / "Documents/syncd.service"), "the user's note");
    EXPECT_FALSE(toggle("unit:syncd.service", true).ok);
    EXPECT_EQ(test::treeOf(*home / "Documents"), documents);
}

// The refusal of a switch through a linked folder names the folder in every language.
TEST_F(Startup, ASwitchThroughALinkedFolderSaysWhyInEveryLanguage)
{
    const fs::path autostart = *home / ".config/autostart";
    fs::rename(autostart, *home / ".config/autostart-was");
    fs::create_directory_symlink(home->layout.desktopEntries(), autostart);
    // The user's units kept in a repository of dotfiles among the documents, linked into place.
    const fs::path units = *home / ".config/systemd/user";
    fs::create_directories(*home / "Documents/dotfiles/systemd");
    // Here the units folder itself is the link and the wants folder inside it is an ordinary one,
    // so the refusal has to name the folder above, not the wants folder.
    fs::rename(units, *home / "Documents/dotfiles/systemd/user");
    fs::create_directory_symlink(*home / "Documents/dotfiles/systemd/user", units);
    const auto dotfiles = test::treeOf(*home / "Documents/dotfiles");
    const std::map<std::string, std::string> folderOf{
        {"autostart:viewer-tray.desktop", autostart.string()}, {"unit:syncd.service", units.string()}};
    // The messages in the fixture's language, kept by id as the texts that a translation must
    // differ from.
    std::map<std::string, std::string> source;
    for (const auto& [id, folder] : folderOf) {
        const auto refused = toggle(id, false);
        ASSERT_TRUE(refused.error) << id;
        source[id] = *refused.error;
    }
    EXPECT_EQ(source["unit:syncd.service"], "用户服务文件夹（" + units.string() + "）是指向别处的链接或不属于你，为免改动那里的文件，未切换此项");
    for (AppLanguage language : allAppLanguages()) {
        // The source language would be compared with itself and fail the inequality below.
        if (language == AppLanguage::system || language == AppLanguage::zhHans)
            continue;
        zelvo::testing::ScopedLanguage scoped(language);
        for (const auto& [id, folder] : folderOf) {
            const auto refused = toggle(id, false);
            EXPECT_FALSE(refused.ok);
            ASSERT_TRUE(refused.error) << toString(language) << " " << id;
            // The folder's path has to be filled into the translation too; a translated text that
            // lost its placeholder would fail here.
            EXPECT_NE(refused.error->find(folder), std::string::npos) << toString(language) << ": " << *refused.error;
            EXPECT_NE(*refused.error, source[id]) << toString(language) << " " << id << " untranslated";
        }
    }
    // After a refusal for each item in each language tried, the linked units folder must be
    // exactly as it was.
    EXPECT_EQ(test::treeOf(*home / "Documents/dotfiles"), dotfiles);
}
