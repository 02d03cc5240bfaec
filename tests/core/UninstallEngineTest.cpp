/*
 * Drives UninstallEngine through whole uninstalls on generated homes: a scan lists applications
 * and orphans, a plan names one application's leftovers, and a run quits, removes and logs. With
 * enforcement on, the engine refuses paths that no finished scan of its own has issued, so tests
 * scan and execute on the same engine object. The fixtures redirect the home and data folders
 * through environment variables and fix the language to Chinese, which is why expected texts are
 * literal Chinese strings. Process lists and the flatpak program are replaced by scoped fakes
 * where a test needs a certain answer. The later tests change the home between scan and run, or
 * during the run, to show that only what was scanned is removed.
 */
#include "I18nTesting.h"
#include "LinuxHome.h"
#include "OwnProcesses.h"
#include "SafetyFakes.h"
#include "Swapper.h"
#include "TestEnv.h"
#include "UninstallFakes.h"
#include "apps/UninstallEngine.h"
#include "base/CancelToken.h"
#include "platform/SystemTools.h"
#include "store/AppPaths.h"
#include "store/LogStore.h"
#include "text/Format.h"
#include "text/PathText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>

using namespace zelvo;
namespace fs = std::filesystem;
using Clock = UninstallEngine::Clock;

namespace {

// Keeps just the percent of each report, in order, so one comparison shows a missing, repeated or
// misplaced step.
std::vector<int64_t> percents(const std::vector<UninstallProgress>& values)
{
    std::vector<int64_t> out;
    for (const auto& v : values)
        out.push_back(v.percent);
    return out;
}

// The realistic home in capture mode (a demo home: its own data folder, clean log and audit log).
struct RealisticHome : ::testing::Test {
    // Programs of other tests and of the machine never make this home's data look in use.
    test::OwnProcessesOnly processes;
    // Members are destroyed in reverse order, so the log, the home and the environment overrides
    // all go before the temporary folder whose paths they hold.
    test::TempDir temp;
    test::ScopedEnv env;
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    // The home and the log are optional because their paths come from temp and are built in SetUp;
    // the log store is made last, after the variables are set.
    std::optional<test::LinuxHome> home;
    std::optional<LogStore> log;

    void SetUp() override
    {
        home.emplace(temp / "home");
        // The data folder lies beside the home, not in it, so the clean log and the audit log
        // written there never appear when a test compares the home's tree before and after a run.
        env.set("ZELVO_CAPTURE", "1");
        env.set("ZELVO_DEMO_HOME", home->home.string());
        env.set("ZELVO_DATA_DIR", (temp / "data").string());
        log.emplace(temp / "data/cleanup-logs.json");
    }

    // Each call makes a separate engine with no scan behind it. It holds a pointer to the
    // fixture's log, so it must not outlive the fixture. The callback names GNOME as the desktop,
    // so the session the tests run in does not decide which menu entries count. With enforce false
    // the engine also takes paths that no scan has issued.
    std::unique_ptr<UninstallEngine> engine(bool enforce = true)
    {
        return std::make_unique<UninstallEngine>(UninstallEngine::Options{
            home->layout, enforce, &*log, [] { return AppCatalog::Options{{"GNOME"}, ""}; }});
    }

    // Returns the first application of that name, or null. The pointer leads into scan.apps, so
    // the scan result must stay alive while it is used; never pass the result of a scan call
    // directly and keep the pointer.
    const InstalledApp* find(const UninstallScanResult& scan, const std::string& name) const
    {
        for (const auto& app : scan.apps)
            if (app.name == name)
                return &app;
        return nullptr;
    }

    // Turns the plan's leftovers into paths relative to the home, so expectations stay short. A
    // set ignores the order and folds duplicates; a leftover outside the home would come out with
    // a leading "../" and fail an exact comparison.
    std::set<std::string> leftoverPaths(UninstallEngine& e, const std::string& identity) const
    {
        std::set<std::string> out;
        for (const auto& l : e.plan(identity).leftovers)
            out.insert(fs::path(l.path).lexically_relative(home->home).string());
        return out;
    }
};

} // namespace

// The rules behind a result, called as static functions without a home or a scan.
TEST(UninstallRules, DaysStatusAndSelf)
{
    const auto now = Clock::now();
    EXPECT_EQ(UninstallEngine::daysSince(std::nullopt, now), std::nullopt);
    // A zero time counts as no record, the same as a missing one. Taken as a real date it would
    // make an application look unused since 1970.
    EXPECT_EQ(UninstallEngine::daysSince(Clock::time_point{}, now), std::nullopt);
    // Only full days count: 24 * 180 - 1 = 4319 hours is one hour short of 180 days and gives 179.
    EXPECT_EQ(UninstallEngine::daysSince(now - std::chrono::hours(24 * 180 - 1), now), 179);
    // A time in the future gives a negative number, cut towards zero: 30 hours ahead is -1.25 days
    // and becomes -1, where rounding down would give -2.
    EXPECT_EQ(UninstallEngine::daysSince(now + std::chrono::hours(30), now), -1);

    using S = AppUninstallStatus;
    using Q = AppQuitStatus;
    struct Case {
        Q quit;
        bool removed, running;
        int64_t remaining;
        S status;
    };
    // Complete needs all four: the application quit or was not running, its program is gone,
    // nothing of it runs and nothing remains. One remaining item, or a process still running after
    // the removal, makes it partial. A program that is still there, or a failed quit, makes it
    // failed; the last row shows that the failed quit decides even when the program is gone.
    for (const auto& c : std::vector<Case>{{Q::graceful, true, false, 0, S::complete}, {Q::forced, true, false, 1, S::partial},
             {Q::notRunning, true, true, 0, S::partial}, {Q::notRunning, false, false, 0, S::failed},
             {Q::failed, true, false, 0, S::failed}})
        EXPECT_EQ(UninstallEngine::decideStatus(c.quit, c.removed, c.running, c.remaining), c.status);

    auto fake = std::make_shared<test::FakeUserProcesses>();
    // The fake answers where this process runs from, which lets the path rules below be tested
    // without installing anything. The guard puts it in place until the test ends.
    fake->self = "/home/u/Applications/Zelvo/bin/ZelvoRirEdarede";
    platform::UserProcesses::Scoped guard(fake);
    // The id alone is enough, whatever the path, and it is compared with its letter case: the same
    // id in capitals is not a match.
    EXPECT_TRUE(UninstallEngine::isSelf("/x/any", "com.zelvo.riredarede"));
    EXPECT_FALSE(UninstallEngine::isSelf("/x/any", "COM.ZELVO.RIREDAREDE"));
    EXPECT_TRUE(UninstallEngine::isSelf("/home/u/Applications/Zelvo", std::nullopt)) << "the folder it runs from";
    EXPECT_TRUE(UninstallEngine::isSelf("/home/u/Applications/Zelvo/bin/ZelvoRirEdarede", std::nullopt));
    // "Zelvo2" begins with the text "Zelvo", so a plain prefix comparison would take the neighbour
    // for this program. The match has to end at a folder boundary.
    EXPECT_FALSE(UninstallEngine::isSelf("/home/u/Applications/Zelvo2", "org.example.other"));
}

TEST(UninstallRules, NamesThatSelectData)
{
    // A name that passes here may select folders to delete, so the false rows matter most: generic
    // words that many programs use, folders that belong to the desktop, hidden names, and names
    // that would lead to another folder ("a/b", ".."). "Client" shows that a capital does not make
    // a generic word distinctive.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"notely", true}, {"Notely", true}, {"org.example.Tool", true}, {"vlc", true},
        {"go", false}, {"app", false}, {"electron", false}, {"java", false}, {"Client", false},
        {"dconf", false}, {"gtk-3.0", false}, {"gtk-4.0", false}, {"pulse", false}, {"autostart", false},
        {"systemd", false}, {"fontconfig", false}, {"ibus", false}, {"user-dirs.dirs", false},
        {"mimeapps.list", false}, {"gnome-shell", false}, {"applications", false}, {".hidden", false},
        {"a/b", false}, {"..", false},
        // This program's own folders, by its name and the earlier one.
        {"zelvo-riredarede", false}, {"zelvo-mac-manager", false},
    };
    for (const auto& [name, ok] : cases)
        EXPECT_EQ(UninstallEngine::isDistinctiveName(name), ok) << name;
    // Of six names one is left. "Notely" and "notely" fold into one lower-case name, "Viewer" and
    // "Shared" are dropped because the second set claims them in lower case, and "x" and "Tool"
    // are dropped though nothing claims them.
    EXPECT_EQ(UninstallEngine::dataNames({"Notely", "notely", "Viewer", "x", "Shared", "Tool"}, {"viewer", "shared"}),
        (std::set<std::string>{"notely"}));
}

TEST_F(RealisticHome, ScanGivesEachApplicationItsKindAndTheSizeDuCounts)
{
    auto e = engine();
    std::vector<UninstallProgress> progress;
    const auto scan = e->scan([&](const UninstallProgress& p) { progress.push_back(p); });
    // A finished scan reports these six steps and no others; the test that stops a scan at each
    // step relies on the same numbers. The second report already carries the count of
    // applications, which is the six of the table below.
    EXPECT_EQ(percents(progress), (std::vector<int64_t>{6, 24, 48, 76, 90, 100}));
    EXPECT_EQ(progress[1].detail, "6 个应用");

    struct Expect {
        std::string name;
        AppKind kind;
        std::string path;
        std::string id;
    };
    // The path is also the application's identity: it is what plan() and execute() take later. For
    // the system package that is its menu entry, not its program.
    const std::vector<Expect> expected = {
        {"Notely", AppKind::appImage, home->notely, "appimagekit_5f1e-Notely"},
        {"Tiler", AppKind::appFolder, home->tiler, "tiler"},
        {"Syncd", AppKind::userProgram, home->syncd, "syncd"},
        {"Painter", AppKind::flatpakUser, home->painter, "org.example.Painter"},
        {"Pulse", AppKind::appFolder, home->pulse, "pulse"},
        {"Viewer", AppKind::systemPackage, home->viewerEntry, "org.example.Viewer"},
    };
    // Compared before the loop so that an application too many fails as well; the loop alone would
    // only notice one that is missing.
    ASSERT_EQ(scan.apps.size(), expected.size());
    int64_t total = 0;
    for (const auto& x : expected) {
        const InstalledApp* app = find(scan, x.name);
        ASSERT_TRUE(app) << x.name;
        EXPECT_EQ(app->kind, x.kind) << x.name;
        EXPECT_EQ(app->path, x.path) << x.name;
        EXPECT_EQ(app->bundleId, x.id) << x.name;
        EXPECT_TRUE(app->sizeKnown) << x.name;
        if (x.kind == AppKind::systemPackage)
            EXPECT_EQ(app->sizeBytes, 2048 * 1024) << "the package's declared size";
        else
            EXPECT_EQ(app->sizeBytes, test::duBytes(x.path)) << x.name;
        total += app->sizeBytes;
    }
    // The total includes the system package, although that one cannot be removed.
    EXPECT_EQ(scan.totalAppBytes, total);
    for (size_t i = 1; i < scan.apps.size(); ++i)
        EXPECT_GE(scan.apps[i - 1].sizeBytes, scan.apps[i].sizeBytes) << "largest first";

    // Dereferencing without a check is possible from here on, because the loop above stopped the
    // test if one of the six names was missing.
    const InstalledApp& viewer = *find(scan, "Viewer");
    EXPECT_EQ(viewer.package, "viewer");
    EXPECT_EQ(viewer.version, "3.2-1");
    EXPECT_FALSE(managedByText(viewer.kind, viewer.package).empty());
    const InstalledApp& notely = *find(scan, "Notely");
    EXPECT_EQ(notely.version, "2.1.0");
    EXPECT_EQ(notely.lastUsedDays, 2) << "GNOME Shell's record of use";
    EXPECT_FALSE(notely.idle);
    EXPECT_EQ(notely.iconPath, home->path(".local/share/icons/hicolor/256x256/apps/appimagekit_5f1e_notely.png"));
    EXPECT_EQ(notely.desktopEntry, home->path(".local/share/applications/appimagekit_5f1e-Notely.desktop"));
    EXPECT_TRUE(find(scan, "Tiler")->idle) << "last seen 200 days ago";
    EXPECT_EQ(find(scan, "Tiler")->iconPath, home->tiler + "/share/tiler.png");
    EXPECT_EQ(find(scan, "Syncd")->lastUsedDays, std::nullopt) << "no record: unknown";
    for (const auto& app : scan.apps)
        EXPECT_EQ(isRemovable(app.kind), app.kind != AppKind::systemPackage) << app.name;
}

TEST_F(RealisticHome, LeftoversAreTheApplicationsOwnAndNothingOfAnotherOrOfTheDesktop)
{
    // Tiler's settings dialog has an entry of its own that no menu shows.
    test::writeFile(*home / ".local/share/applications/tiler-settings.desktop",
        test::entryText({{"Name", "Tiler settings"}, {"Exec", home->tilerProgram + " --settings"}, {"NoDisplay", "true"}}));
    auto e = engine();
    // The result is not needed; the scan is run so that the plans below have something to answer
    // from.
    e->scan(nullptr);

    // Folders match whatever their letter case: ".config/Notely" and ".cache/notely" both belong
    // to the one application. The menu entry, the autostart entry and the icon come along as
    // single files.
    EXPECT_EQ(leftoverPaths(*e, home->notely), (std::set<std::string>{".config/Notely", ".cache/notely",
        ".local/state/notely", ".config/autostart/notely.desktop", ".local/share/applications/appimagekit_5f1e-Notely.desktop",
        ".local/share/icons/hicolor/256x256/apps/appimagekit_5f1e_notely.png"}));
    // The settings entry is hidden from menus and named differently, but it starts Tiler's
    // program, so it goes too. Left behind, it would be an entry that starts nothing.
    EXPECT_EQ(leftoverPaths(*e, home->tiler), (std::set<std::string>{".config/tiler", ".local/share/Tiler",
        ".local/share/applications/tiler.desktop", ".local/share/applications/tiler-settings.desktop"}))
        << "its icon lies in its own folder";
    // backup, clock and needs are autostart entries whose file names say nothing of Syncd, so a
    // match by name would miss them. The unit is listed together with the link that enables it.
    EXPECT_EQ(leftoverPaths(*e, home->syncd), (std::set<std::string>{".local/share/syncd",
        ".local/share/applications/syncd.desktop", ".local/share/icons/hicolor/48x48/apps/syncd.png",
        ".config/systemd/user/syncd.service", ".config/systemd/user/default.target.wants/syncd.service",
        ".config/autostart/backup.desktop", ".config/autostart/clock.desktop", ".config/autostart/needs.desktop"}));
    EXPECT_EQ(leftoverPaths(*e, home->painter), (std::set<std::string>{".var/app/org.example.Painter"}))
        << "Flatpak removes its own exports";
    EXPECT_EQ(leftoverPaths(*e, home->pulse), (std::set<std::string>{".local/share/applications/pulse.desktop"}))
        << "the sound server's folder is the desktop's, not the app's";

    const auto plan = e->plan(home->notely);
    EXPECT_EQ(plan.app.name, "Notely");
    EXPECT_EQ(plan.app.sizeBytes, test::duBytes(home->notely));
    int64_t sum = 0;
    std::map<std::string, LeftoverKind> kinds;
    for (const auto& l : plan.leftovers) {
        sum += l.sizeBytes;
        kinds[fs::path(l.path).lexically_relative(home->home).string()] = l.kind;
        // The kind worked out from the path alone must agree with the one the plan carries;
        // otherwise the same item would be shown under two headings.
        EXPECT_EQ(e->leftoverKind(l.path), l.kind) << l.path;
    }
    // The plan's total must be the plain sum of its items, so nothing is counted twice.
    EXPECT_EQ(plan.leftoverBytes, sum);
    EXPECT_EQ(kinds[".config/Notely"], LeftoverKind::preferences);
    EXPECT_EQ(kinds[".cache/notely"], LeftoverKind::cache);
    EXPECT_EQ(kinds[".local/state/notely"], LeftoverKind::logs);
    EXPECT_EQ(kinds[".config/autostart/notely.desktop"], LeftoverKind::launchAgent);
    EXPECT_EQ(kinds[".local/share/applications/appimagekit_5f1e-Notely.desktop"], LeftoverKind::desktopEntry);
    // The kind follows from the folder a path lies in, and nothing has to exist there. A path
    // outside the home has no such folder and falls back to other.
    EXPECT_EQ(e->leftoverKind(home->path(".var/app/x")), LeftoverKind::containers);
    EXPECT_EQ(e->leftoverKind(home->path(".local/share/x")), LeftoverKind::applicationSupport);
    EXPECT_EQ(e->leftoverKind("/elsewhere/x"), LeftoverKind::other);
}

TEST_F(RealisticHome, DataAnotherApplicationNamesStaysWithBoth)
{
    // A second AppImage that calls its window "Notely" too: data under that name is nobody's alone.
    test::copyProgram(home->path("Applications/NotelyBeta.AppImage"));
    test::writeFile(*home / ".local/share/applications/notely-beta.desktop",
        test::entryText({{"Name", "Notely Beta"}, {"Exec", home->path("Applications/NotelyBeta.AppImage")},
            {"StartupWMClass", "Notely"}}));
    auto e = engine();
    e->scan(nullptr);
    const auto left = leftoverPaths(*e, home->notely);
    // Both claimants use the name, so the folders found by that name are left out. The menu entry
    // below stays in the list, since it starts only the first AppImage and no name is needed to
    // tie it.
    EXPECT_FALSE(left.contains(".config/Notely"));
    EXPECT_FALSE(left.contains(".cache/notely"));
    EXPECT_TRUE(left.contains(".local/share/applications/appimagekit_5f1e-Notely.desktop"));
}

TEST_F(RealisticHome, AnAutostartEntryNamedLikeTheApplicationIsItsOnlyWhenItsProgramIsUnknown)
{
    // Named like Tiler but starting a program that is there and not Tiler's: the user's entry of
    // another program. One whose program is gone says nothing but its name, and goes with it.
    test::writeFile(*home / ".config/autostart/tiler.desktop",
        test::entryText({{"Name", "Tiler"}, {"Exec", "/usr/bin/printf started"}}));
    // Differs from the entry above in letter case only, so the two are separate files on a
    // case-sensitive file system. The program it names is never created, which is what makes its
    // owner unknown.
    test::writeFile(*home / ".config/autostart/Tiler.desktop",
        test::entryText({{"Name", "Tiler"}, {"Exec", home->path("gone/tiler") + " --tray"}}));
    auto e = engine();
    e->scan(nullptr);
    const auto left = leftoverPaths(*e, home->tiler);
    EXPECT_FALSE(left.contains(".config/autostart/tiler.desktop"));
    EXPECT_TRUE(left.contains(".config/autostart/Tiler.desktop"));
}

TEST_F(RealisticHome, ASystemUnitThatStartsTheApplicationIsNotItsLeftover)
{
    // The system's unit of the application's program is the system's, whoever it starts.
    test::writeFile(home->layout.systemRoot + "/usr/lib/systemd/user/tiler-sync.service",
        "[Service]\nExecStart=" + home->tilerProgram + " --sync\n[Install]\nWantedBy=default.target\n");
    auto e = engine();
    e->scan(nullptr);
    // The slash after the system root keeps a folder whose name merely begins like it from
    // matching. The check covers every leftover, so another system file that slipped in would be
    // caught as well.
    for (const auto& l : e->plan(home->tiler).leftovers)
        EXPECT_FALSE(PathText::startsWith(l.path, home->layout.systemRoot + "/")) << l.path;
    EXPECT_TRUE(leftoverPaths(*e, home->tiler).contains(".config/tiler")) << "its own data still goes";
}

TEST_F(RealisticHome, OrphansNeedEvidenceAndAreOnlyTheRemovedApplications)
{
    // A folder touched yesterday may still be written: it waits.
    test::writeBytes(*home / ".cache/oldtool/fresh", 100);
    // An autostart entry whose program is on a drive not plugged in now: no evidence of a removal.
    test::writeFile(*home / ".config/autostart/usb-agent.desktop",
        test::entryText({{"Name", "USB agent"}, {"Exec", "/media/usb/Tools/usb-agent --tray"}}));
    // Aged so that being recently changed cannot be the reason it is left out; only the absent
    // drive can. The Flatpak and Snap folders below are aged for the same purpose.
    test::age(*home / ".config/autostart/usb-agent.desktop", 30);
    // The homes of a Flatpak installed for every user and of an installed Snap: their apps are there.
    test::writeBytes(home->layout.flatpakSystem() + "/app/org.example.Wide/current/active/metadata", 100);
    test::writeBytes(*home / ".var/app/org.example.Wide/data/file", 12000);
    test::age(*home / ".var/app/org.example.Wide", 30);
    test::writeBytes(home->layout.systemRoot + "/usr/lib/snapd/snapd", 100);
    test::writeBytes(home->layout.snapInstallations() + "/notepad/12/meta/snap.yaml", 100);
    test::writeBytes(*home / "snap/notepad/12/data", 12000);
    test::age(*home / "snap/notepad", 30);
    // A menu entry of the system's whose program is not there says nothing of the user's data.
    test::writeFile(home->layout.systemRoot + "/usr/share/applications/oldtool-viewer.desktop",
        test::entryText({{"Name", "Old Tool"}, {"Exec", "/usr/bin/oldtool-viewer-gone"}}));
    auto e = engine();
    const auto scan = e->scan(nullptr);
    // Keyed by the path relative to the home for the lookups further down. Looking up an absent
    // path gives an empty item, whose fields then fail the comparison.
    std::map<std::string, OrphanItem> orphans;
    for (const auto& o : scan.orphans)
        orphans[fs::path(o.path).lexically_relative(home->home).string()] = o;
    std::set<std::string> paths;
    for (const auto& [p, o] : orphans)
        paths.insert(p);
    // An exact set, so it also proves what is absent: the cache folder with the fresh file, the
    // USB agent, the homes of the two installed applications, and anything drawn from the system's
    // menu entry.
    EXPECT_EQ(paths, (std::set<std::string>{".local/share/applications/oldtool.desktop", ".config/OldTool",
        ".config/autostart/oldagent.desktop", ".var/app/org.example.Gone"}));
    // The folder is tied to the removed application's own menu entry: it takes the entry's file
    // name "oldtool" as id and its display name "Old Tool", although the folder itself is spelt
    // "OldTool".
    EXPECT_EQ(orphans[".config/OldTool"].bundleId, "oldtool");
    EXPECT_EQ(orphans[".config/OldTool"].name, "Old Tool");
    EXPECT_EQ(orphans[".config/OldTool"].kind, LeftoverKind::preferences);
    EXPECT_EQ(orphans[".local/share/applications/oldtool.desktop"].kind, LeftoverKind::desktopEntry);
    EXPECT_EQ(orphans[".var/app/org.example.Gone"].kind, LeftoverKind::containers);
    // With no entry to give a display name, the name is the last part of the id:
    // "org.example.Gone" becomes "Gone".
    EXPECT_EQ(orphans[".var/app/org.example.Gone"].name, "Gone");
    int64_t sum = 0;
    for (const auto& o : scan.orphans)
        sum += o.sizeBytes;
    EXPECT_EQ(scan.orphanBytes, sum);
    for (size_t i = 1; i < scan.orphans.size(); ++i)
        EXPECT_GE(scan.orphans[i - 1].sizeBytes, scan.orphans[i].sizeBytes);
    EXPECT_EQ(scan.orphanPermissionCount, 0) << "nothing here needs a permission the user lacks";

    // Such a folder while a program that names the app runs: its app may be running from elsewhere. The
    // name is this run's own, so that a test beside it whose home has the same app is not disturbed.
    const std::string held = "org.example.Held" + std::to_string(::getpid());
    test::writeBytes(*home / (".var/app/" + held + "/data/file"), 100);
    test::age(*home / (".var/app/" + held), 30);
    // Makes a new engine for each call, so the two scans below share no state and differ only in
    // what is running.
    auto orphanPaths = [&] {
        std::set<std::string> out;
        for (const auto& o : engine()->scan(nullptr).orphans)
            out.insert(fs::path(o.path).lexically_relative(home->home).string());
        return out;
    };
    // The control: the same folder is offered before the program starts, so its absence afterwards
    // can only come from the process.
    EXPECT_TRUE(orphanPaths().contains(".var/app/" + held)) << "offered while nothing runs";
    test::copyProgram(temp / ("elsewhere/" + held));
    test::ChildProgram running((temp / ("elsewhere/" + held)).string(), {"600"});
    // The fixture keeps programs from outside the home out of sight. This one lies outside it on
    // purpose, so its process id has to be announced before a scan can notice it.
    processes.runningElsewhere(running.pid);
    // Equal to the earlier set: the running program holds back its own folder and none of the
    // other orphans.
    EXPECT_EQ(orphanPaths(), paths);
}

TEST_F(RealisticHome, NoOrphanIsOfferedWhileTheProcessesCannotBeListed)
{
    // With a readable process list there are orphans to offer. Without this check an empty list
    // below would prove nothing.
    ASSERT_FALSE(engine()->scan(nullptr).orphans.empty());
    // Which removed application still runs from elsewhere cannot be told: none is offered.
    auto unreadable = std::make_shared<test::FakeProcessTable>();
    unreadable->failing = true;
    platform::ProcessTable::Scoped guard{unreadable};
    const auto scan = engine()->scan(nullptr);
    // Goes through the items instead of testing for emptiness, so a failure names each path that
    // was wrongly offered.
    for (const auto& o : scan.orphans)
        ADD_FAILURE() << o.path << " offered although the processes could not be listed";
    EXPECT_EQ(scan.orphanBytes, 0);
}

TEST_F(RealisticHome, UninstallRemovesExactlyTheApplicationAndItsLeftoversQuittingItFirst)
{
    // Every path in the home before the run. Comparing against it afterwards catches a removal
    // nobody expected, which checks on single files would not.
    const auto before = test::treeOf(home->home);
    test::ChildProgram tiler(home->tilerProgram, {"-c", "trap '' TERM; while :; do /bin/sleep 1; done"});
    // The shell needs a moment to set its trap. A polite request arriving before that would end
    // it, and the quit would not be reported as forced.
    ASSERT_TRUE(tiler.waitUntilIgnoring(SIGTERM));
    auto e = engine();
    e->scan(nullptr);
    // Taken before the run, while the files are still there to be planned.
    const auto notelyLeftovers = leftoverPaths(*e, home->notely);
    const auto tilerLeftovers = leftoverPaths(*e, home->tiler);

    std::vector<UninstallProgress> progress;
    // The outcomes come back in the order the paths were given: index 0 is Notely, which was not
    // running, and index 1 is Tiler, which had to be killed.
    const auto result = e->execute({home->notely, home->tiler}, [&](const UninstallProgress& p) { progress.push_back(p); });
    EXPECT_EQ(tiler.endedBy(), SIGKILL) << "it ignored the polite request";
    ASSERT_EQ(result.apps.size(), 2u);
    EXPECT_EQ(result.apps[0].quitStatus, AppQuitStatus::notRunning);
    EXPECT_EQ(result.apps[1].quitStatus, AppQuitStatus::forced);
    for (const auto& o : result.apps) {
        EXPECT_EQ(o.status, AppUninstallStatus::complete) << o.appName;
        EXPECT_TRUE(o.bundleRemoved);
        EXPECT_FALSE(o.stillRunning);
    }
    EXPECT_EQ(result.failedCount, 0);

    // Exactly the two applications and what their plans named are gone.
    std::set<std::string> gone;
    // symlink_status looks at the link itself. A plain exists() would follow it and count a link
    // whose target has gone as removed, though the link is still there.
    for (const auto& relative : before)
        if (!fs::exists(fs::symlink_status(home->home / relative)))
            gone.insert(relative);
    std::set<std::string> expected;
    // Adds the path itself and everything below it. The slash in the prefix keeps a sibling with a
    // longer name, such as "Applications/Tiler2", out of the expected set.
    auto expectGone = [&](const std::string& top) {
        for (const auto& relative : before)
            if (relative == top || relative.rfind(top + "/", 0) == 0)
                expected.insert(relative);
    };
    expectGone(fs::relative(home->notely, home->home).string());
    expectGone("Applications/Tiler");
    for (const auto& l : notelyLeftovers)
        expectGone(l);
    for (const auto& l : tilerLeftovers)
        expectGone(l);
    // Equality works both ways: something removed that no plan named fails, and so does something
    // planned that is still there.
    EXPECT_EQ(gone, expected);

    // Its data first, the application itself after, its menu entry last.
    std::vector<std::string> order;
    // Reports up to 60 percent belong to quitting. Those after it that carry a count and a detail
    // name the path being dealt with, so together they give the order of removal.
    for (const auto& p : progress)
        if (p.doneItems && p.percent > 60 && p.detail)
            order.push_back(*p.detail);
    // A path that was never reported gets the index order.size().
    auto at = [&](const std::string& path) { return std::find(order.begin(), order.end(), path) - order.begin(); };
    const std::string notelyEntry = home->path(".local/share/applications/appimagekit_5f1e-Notely.desktop");
    EXPECT_LT(at(home->path(".config/Notely")), at(home->notely));
    EXPECT_LT(at(home->notely), at(notelyEntry));
    // Closes the chain: since the entry's index is below the size, and the two before it are
    // smaller still, all three were really reported. Without this line an absent entry would count
    // as the last one.
    EXPECT_LT(at(notelyEntry), static_cast<long>(order.size()));

    const auto entries = log->list();
    // One run makes one entry, however many applications it covers; the details then hold a line
    // for each, in the order they were given.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].summary, "应用卸载 · 2 个应用 · 释放 " + Format::bytes(result.releasedBytes, 2));
    EXPECT_EQ(entries[0].details[0], "Notely：完整卸载（原本未运行，程序文件已删）");
    EXPECT_EQ(entries[0].details[1], "Tiler：完整卸载（强制退出，程序文件已删）");

    // The next scan no longer lists them, and finds nothing of theirs left behind.
    const auto after = e->scan(nullptr);
    EXPECT_FALSE(find(after, "Notely"));
    EXPECT_FALSE(find(after, "Tiler"));
    // The five are those this home starts with: the old tool's menu entry, settings folder and
    // cache folder, the old autostart agent, and the container of the Flatpak that is gone. A
    // sixth would be something the run left behind.
    EXPECT_EQ(after.orphans.size(), 5u) << "the removed application left no orphan";
}

TEST_F(RealisticHome, AUnitGoesAfterItsEnablingLinkAndBeforeItsProgram)
{
    // Stopped between the two, an uninstall leaves either both (the application still listed, the
    // unit still naming it) or neither: a link without its unit names nothing to trace it back.
    auto e = engine();
    e->scan(nullptr);
    std::vector<std::string> order;
    const auto result = e->execute({home->syncd}, [&](const UninstallProgress& p) {
        if (p.doneItems && p.percent > 60 && p.detail)
            order.push_back(*p.detail);
    });
    ASSERT_EQ(result.failedCount, 0);
    auto at = [&](const std::string& path) { return std::find(order.begin(), order.end(), path) - order.begin(); };
    const std::string unit = home->path(".config/systemd/user/syncd.service");
    const std::string link = home->path(".config/systemd/user/default.target.wants/syncd.service");
    // Three links of one chain: the enabling link goes before the unit, the unit before the
    // program, and the program's index below the size proves that all three were reported.
    EXPECT_LT(at(link), at(unit));
    EXPECT_LT(at(unit), at(home->syncd));
    EXPECT_LT(at(home->syncd), static_cast<long>(order.size()));
}

TEST_F(RealisticHome, FlatpakIdsAreComparedWithTheirLetterCase)
{
    // Another application's id that differs from Painter's in letter case only: its home and its
    // autostart entry are not Painter's (Flatpak ids are case-sensitive).
    test::writeBytes(*home / ".var/app/org.example.painter/config/other.conf", 300);
    test::writeFile(*home / ".config/autostart/brush-sync.desktop",
        test::entryText({{"Name", "Brush sync"}, {"Exec", "/usr/bin/flatpak run org.example.painter"},
            {"X-Flatpak", "org.example.painter"}}));
    test::writeFile(*home / ".config/autostart/painter-tray.desktop",
        test::entryText({{"Name", "Painter tray"}, {"Exec", "/usr/bin/flatpak run org.example.Painter --tray"},
            {"X-Flatpak", "org.example.Painter"}}));
    auto e = engine();
    e->scan(nullptr);
    // The tray entry's file name is not the application's id, but its content names that id
    // exactly, so it goes. The folder and the entry with the small "p" stay, although a comparison
    // without letter case would take both.
    EXPECT_EQ(leftoverPaths(*e, home->painter),
        (std::set<std::string>{".var/app/org.example.Painter", ".config/autostart/painter-tray.desktop"}));
}

TEST_F(RealisticHome, FlatpakIsUninstalledByItsToolBoundToTheScannedInstallation)
{
    const fs::path tools = temp / "tools";
    // Stands in for the real tool. In the call "uninstall --user --noninteractive <id>" the id is
    // the fourth argument, so $4 selects the application's folder and its exported menu entry. The
    // variable named at the end is recorded with each call.
    const std::string flatpak = test::writeStandIn(tools, "flatpak",
        "rm -rf \"$FLATPAK_USER_DIR/app/$4\" \"$FLATPAK_USER_DIR/exports/share/applications/$4.desktop\"\n", {"FLATPAK_USER_DIR"});
    platform::SystemTools::Scoped guard(platform::SystemTools::makeWithPaths({{platform::SystemTools::Tool::flatpak, flatpak}}));
    auto e = engine();
    e->scan(nullptr);
    const auto result = e->execute({home->painter}, nullptr);

    // Exactly one call, with the user installation that was scanned handed over in the
    // environment. Without that variable the tool would pick its own default folder, which need
    // not be the one the scan read.
    EXPECT_EQ(test::standInCalls(tools, "flatpak"), (std::vector<std::vector<std::string>>{
        {"uninstall", "--user", "--noninteractive", "org.example.Painter", "FLATPAK_USER_DIR=" + home->layout.flatpakUser()}}));
    ASSERT_EQ(result.apps.size(), 1u);
    EXPECT_EQ(result.apps[0].status, AppUninstallStatus::complete);
    EXPECT_FALSE(fs::exists(home->painter));
    EXPECT_FALSE(fs::exists(*home / ".var/app/org.example.Painter")) << "its data went as a leftover";
    EXPECT_GT(result.releasedBytes, 20000);
}

TEST_F(RealisticHome, FlatpakToolFailureAndAbsenceAreClear)
{
    const fs::path tools = temp / "tools";
    // Writes its complaint to the error stream and exits with 1. The reason shown to the user must
    // carry that text, since it is the only explanation there is.
    const std::string flatpak = test::writeStandIn(tools, "flatpak", "echo 'error: org.example.Painter/x86_64/stable not installed' >&2\nexit 1\n");
    {
        platform::SystemTools::Scoped guard(platform::SystemTools::makeWithPaths({{platform::SystemTools::Tool::flatpak, flatpak}}));
        auto e = engine();
        e->scan(nullptr);
        const auto result = e->execute({home->painter}, nullptr);
        ASSERT_EQ(result.apps.size(), 1u);
        EXPECT_EQ(result.apps[0].status, AppUninstallStatus::failed);
        ASSERT_EQ(result.failed.size(), 1u);
        EXPECT_EQ(result.failed[0].reason, "Flatpak 未能卸载该应用：error: org.example.Painter/x86_64/stable not installed");
        EXPECT_TRUE(fs::exists(home->painter));
    }
    // Puts the data in place whatever the first half did with it, so the last check of this test
    // depends only on the second run.
    test::writeBytes(*home / ".var/app/org.example.Painter/config/painter.conf", 5000);
    const std::string missing = (tools / "no-flatpak-here").string();
    platform::SystemTools::Scoped guard(platform::SystemTools::makeWithPaths({{platform::SystemTools::Tool::flatpak, missing}}));
    auto e = engine();
    e->scan(nullptr);
    const auto result = e->execute({home->painter}, nullptr);
    // A tool that cannot be found is noticed before anything is removed, so it is listed among the
    // quit failures, and the application's data stays. The message names the path that was tried.
    EXPECT_EQ(result.quitFailures, (std::vector<CleanFailure>{{home->painter,
        "找不到 flatpak 程序（" + missing + "），无法卸载 Flatpak 应用"}}));
    EXPECT_TRUE(fs::exists(*home / ".var/app/org.example.Painter/config/painter.conf")) << "nothing of it is touched";
}

// A Flatpak's folder that is another folder since the scan is not the application the scan
// showed: its tool is never asked to remove anything.
TEST_F(RealisticHome, FlatpakReplacedSinceTheScanIsRefused)
{
    const fs::path tools = temp / "tools";
    const std::string flatpak = test::writeStandIn(tools, "flatpak", "exit 0\n");
    platform::SystemTools::Scoped guard(platform::SystemTools::makeWithPaths({{platform::SystemTools::Tool::flatpak, flatpak}}));
    auto e = engine();
    e->scan(nullptr);
    // The path afterwards holds a folder with the same content, but it is another object on the
    // disk. A check of names, sizes or files would not see the difference; the identity kept from
    // the scan does.
    fs::rename(home->painter, home->painter + ".old");
    fs::create_directories(home->painter);
    fs::copy(home->painter + ".old", home->painter, fs::copy_options::recursive);
    const auto result = e->execute({home->painter}, nullptr);
    // The tool works by id and would remove whatever is installed under it, so the refusal has to
    // come before the call; afterwards it would be too late.
    EXPECT_TRUE(test::standInCalls(tools, "flatpak").empty());
    EXPECT_EQ(std::count(result.failed.begin(), result.failed.end(), CleanFailure{home->painter, "扫描后已发生变化，请重新扫描"}), 1);
    ASSERT_EQ(result.apps.size(), 1u);
    EXPECT_FALSE(result.apps[0].bundleRemoved);
}

TEST_F(RealisticHome, SystemApplicationsAreListedButNeverRemoved)
{
    auto e = engine();
    e->scan(nullptr);
    // The scan did issue this path, so the refusal comes from its kind. The run makes no outcome
    // for it at all, only a failure that tells who manages the package.
    const auto result = e->execute({home->viewerEntry}, nullptr);
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].reason, managedByText(AppKind::systemPackage, "viewer"));
    EXPECT_TRUE(result.apps.empty());
    EXPECT_TRUE(fs::exists(home->viewerEntry));
    EXPECT_TRUE(fs::exists(home->layout.systemRoot + "/usr/bin/viewer"));
}

TEST_F(RealisticHome, RefusalsLimitsAndTheOwnProgram)
{
    // This program's own entry, its folder holding the program this process runs from.
    auto fake = std::make_shared<test::FakeUserProcesses>();
    const std::string self = home->path("Applications/Zelvo");
    test::copyProgram(self + "/ZelvoRirEdarede");
    test::writeFile(*home / ".local/share/applications/com.zelvo.riredarede.desktop",
        test::entryText({{"Name", "Zelvo"}, {"Exec", self + "/ZelvoRirEdarede"}}));
    fake->self = self + "/ZelvoRirEdarede";
    // A process that survives both the polite request and the kill, so quitting Tiler cannot
    // succeed. Its path is the program inside Tiler's folder, which ties it to the application.
    auto stuck = fake->add(77, home->tilerProgram);
    stuck->diesOnTerm = false;
    stuck->diesOnKill = false;
    platform::UserProcesses::Scoped guard(fake);

    auto e = engine();
    const auto scan = e->scan(nullptr);
    ASSERT_TRUE(find(scan, "Zelvo"));
    // Tiler is given twice, the second time with a trailing slash; that must not make it a third
    // application or a second attempt to quit it.
    std::vector<std::string> paths = {self, home->tiler, home->tiler + "/"};
    for (int i = 0; i < 60; ++i)
        paths.push_back(home->path(".cache/not-issued-" + std::to_string(i)));
    std::vector<UninstallProgress> progress;
    const auto result = e->execute(paths, [&](const UninstallProgress& p) { progress.push_back(p); });
    // The two applications take the steps 13 and 26. Nothing is removed, so no report falls
    // between 60 and 92, but the closing steps still come.
    EXPECT_EQ(percents(progress), (std::vector<int64_t>{13, 26, 60, 92, 100}));
    // All 63 paths fail: this program, the two spellings of Tiler and the 60 that were not issued.
    // The count is complete, while the list that is returned stops at 60.
    EXPECT_EQ(result.failedCount, 63);
    EXPECT_EQ(result.failed.size(), 60u);
    // The two refused applications are also named apart from the long list, so the reasons that
    // matter are not lost among the paths that were not issued.
    EXPECT_EQ(result.quitFailures, (std::vector<CleanFailure>{{self, "不能卸载「钧禾 Zov iz」自身"},
        {home->tiler, "无法结束应用（仍有 1 个进程），未执行卸载"}}));
    EXPECT_TRUE(fs::exists(self));
    EXPECT_TRUE(fs::exists(home->tiler));
    EXPECT_TRUE(fs::exists(*home / ".config/tiler")) << "a refused application keeps its leftovers";
    // One kill and no more: the run gives up on the process instead of trying again for the
    // repeated path.
    EXPECT_EQ(stuck->kills, 1);
    const auto entry = log->list().front();
    EXPECT_EQ(entry.summary, "应用卸载 · 2 个应用 · 释放 " + Format::bytes(0, 2) + " · 未执行 2 个应用");
    EXPECT_EQ(entry.details.size(), 4u + 10u);
}

TEST_F(RealisticHome, CancelledRunStillChecksLogsAndFinishes)
{
    auto e = engine();
    e->scan(nullptr);
    std::vector<UninstallProgress> progress;
    const auto result = e->execute({home->notely, home->syncd}, [&](const UninstallProgress& p) {
        progress.push_back(p);
        // The first report, at 13 percent, already cancels the run. Syncd is therefore never
        // reached, the next report is 60, and only one outcome comes back, for Notely, as failed.
        if (p.percent < 40)
            TaskRegistry::shared().cancel(TaskKind::uninstall);
    });
    EXPECT_EQ(percents(progress), (std::vector<int64_t>{13, 60, 92, 100}));
    EXPECT_TRUE(fs::exists(home->notely));
    EXPECT_TRUE(result.removed.empty());
    ASSERT_EQ(result.apps.size(), 1u);
    EXPECT_EQ(result.apps[0].status, AppUninstallStatus::failed);
    // A cancelled run is logged too, and the result carries the id of that entry.
    const auto entry = log->list().front();
    EXPECT_EQ(entry.id, result.logId);
}

// The run's clean-log entry is on disk before anything is removed, says it is not finished while
// the run goes (a killed run leaves it so), and is the one entry the finished run completes.
TEST_F(RealisticHome, LogEntryIsWrittenBeforeTheFirstRemovalAndCompletedAtTheEnd)
{
    auto e = engine();
    e->scan(nullptr);
    const fs::path logFile = temp / "data/cleanup-logs.json";
    // Left empty until the callback has read the log, so "never read" and "read, but no entry in
    // it" fail in different places.
    std::optional<std::vector<CleanLogEntry>> atFirstRemoval;
    const auto result = e->execute({home->notely}, [&](const UninstallProgress& p) {
        // The first report that counts a finished item. Reading through a new store takes the
        // entries from the disk; the engine's own store could answer from memory and hide a late
        // write.
        if (!atFirstRemoval && p.doneItems && *p.doneItems >= 1)
            atFirstRemoval = LogStore(logFile).list(); // as a new start would read it
    });
    ASSERT_TRUE(atFirstRemoval);
    ASSERT_EQ(atFirstRemoval->size(), 1u) << "no entry while the uninstall was removing";
    EXPECT_EQ(atFirstRemoval->front().id, result.logId);
    EXPECT_EQ(atFirstRemoval->front().kind, LogKind::uninstall);
    EXPECT_TRUE(atFirstRemoval->front().summary.starts_with("应用卸载（未完成） · 1 个应用"))
        << atFirstRemoval->front().summary;
    EXPECT_FALSE(atFirstRemoval->front().finished);
    const auto entries = LogStore(logFile).list();
    // Still one entry with the same id: the finished run rewrites its first entry and does not add
    // another.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, result.logId);
    EXPECT_TRUE(entries[0].finished);
    EXPECT_EQ(entries[0].summary, "应用卸载 · 1 个应用 · 释放 " + Format::bytes(result.releasedBytes, 2));
    EXPECT_TRUE(result.warnings.empty());
}

// An uninstall whose clean log or audit log cannot be written still uninstalls, and says so; an
// audit log replaced by a link is never written through.
TEST_F(RealisticHome, LogsThatCannotBeWrittenAreWarningsTheUserSees)
{
    const std::string logLost = "清理日志无法写入（" + (temp / "blocked/cleanup-logs.json").string() + "），本次卸载不会出现在清理日志中";
    const std::string auditLost = "删除审计日志无法写入（" + AppPaths::auditLog().string() + "），本次操作的记录不完整";
    const fs::path auditFolder = temp / "data/audit";
    const fs::path outside = temp / "outside.log";
    // A plain file where a folder is needed makes the write fail for every user. Taking away
    // permissions would not stop a test that runs as root.
    test::writeText(temp / "blocked", "a file where the log's folder should be");
    test::writeText(outside, "the user's own file\n");
    struct Case {
        const char* what;
        std::string app;
        bool blockLog;
        std::function<void()> breakAudit;
        std::vector<std::string> warnings;
    };
    // The cases share one home and each really uninstalls something, so each needs an application
    // of its own. The order matters as well: the third case clears away the file that the second
    // one put in the audit folder's place.
    const std::vector<Case> cases{
        {"clean log's folder is a file", home->notely, true, [] {}, {logLost}},
        {"audit log's folder is a file", home->syncd, false,
            [&] {
                fs::remove_all(auditFolder);
                test::writeText(auditFolder, "a file where the audit folder should be");
            },
            {auditLost}},
        {"audit log is a link", home->tiler, false,
            [&] {
                fs::remove_all(auditFolder);
                fs::create_directories(auditFolder);
                fs::create_symlink(outside, auditFolder / "deletions.log");
            },
            {auditLost}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakAudit();
        LogStore blocked(temp / "blocked/cleanup-logs.json");
        // The log is fixed when an engine is made, so each case gets its own engine, and with it a
        // scan of its own.
        auto e = std::make_unique<UninstallEngine>(UninstallEngine::Options{
            home->layout, true, c.blockLog ? &blocked : &*log, [] { return AppCatalog::Options{{"GNOME"}, ""}; }});
        e->scan(nullptr);
        const auto result = e->execute({c.app}, nullptr);
        EXPECT_FALSE(fs::exists(c.app));
        EXPECT_EQ(result.failedCount, 0);
        // The whole list is compared: a case that breaks one log must not warn about the other,
        // and a warning does not count as a failed item.
        EXPECT_EQ(result.warnings, c.warnings);
    }
    // Checked after all cases: had the last one written through the link, its lines would stand in
    // this file.
    EXPECT_EQ(test::readText(outside), "the user's own file\n");
}

TEST_F(RealisticHome, AProcessStartedDuringTheRunMakesItPartial)
{
    auto e = engine();
    e->scan(nullptr);
    // Not there when quitting, there at the check afterwards.
    auto fake = std::make_shared<test::FakeUserProcesses>();
    // Put in place only after the scan, and empty, so that quitting finds nothing to end.
    platform::UserProcesses::Scoped guard(fake);
    const auto result = e->execute({home->syncd}, [&](const UninstallProgress& p) {
        // This step comes after the removal and before the last look at the processes. A process
        // added here was not there to be quit, yet is found afterwards, which gives a removed
        // program and a partial result.
        if (p.phase == "写入日志")
            fake->add(90, home->syncd);
    });
    ASSERT_EQ(result.apps.size(), 1u);
    EXPECT_TRUE(result.apps[0].bundleRemoved);
    EXPECT_TRUE(result.apps[0].stillRunning);
    EXPECT_EQ(result.apps[0].status, AppUninstallStatus::partial);
}

TEST_F(RealisticHome, UnissuedPathsAndOrphansWithoutEnforcement)
{
    auto e = engine();
    const auto scan = e->scan(nullptr);
    // The folder is a leftover of a listed application, but it was not offered as a target in its
    // own right, so naming it directly is refused. Its data goes only together with the
    // application.
    const auto refused = e->execute({home->path(".config/Notely")}, nullptr);
    EXPECT_EQ(refused.failed, (std::vector<CleanFailure>{{home->path(".config/Notely"), "未由本次扫描签发，已拒绝卸载"}}));
    EXPECT_TRUE(fs::exists(*home / ".config/Notely"));

    std::vector<std::string> orphans;
    for (const auto& o : scan.orphans)
        orphans.push_back(o.path);
    const auto cleaned = e->execute(orphans, nullptr);
    EXPECT_EQ(cleaned.failedCount, 0);
    // The removed paths keep the order in which they were given, so the two lists can be compared
    // as they are.
    EXPECT_EQ(cleaned.removed, orphans);
    EXPECT_TRUE(fs::exists(*home / ".config/viewer")) << "the installed Viewer's data";

    // A new engine that has never scanned and does not enforce. It takes both paths, and still
    // recognises Syncd as an application: the settings folder is removed as a plain path, so there
    // is one outcome, not two.
    auto loose = engine(false);
    const auto any = loose->execute({home->path(".config/Notely"), home->syncd}, nullptr);
    EXPECT_EQ(any.apps.size(), 1u) << "an application by its identity";
    EXPECT_FALSE(fs::exists(*home / ".config/Notely"));
    EXPECT_FALSE(fs::exists(home->syncd));
}

// The uninstall removes the objects its scan measured, wherever a path leads by then. The cache
// folder becomes a link to a folder of the user's after the scan (a sync tool does this), and that
// folder holds folders of the same names with documents in them: they are refused as changed,
// never touched. A link the user made before the scan keeps working.
TEST_F(RealisticHome, UninstallTakesOnlyWhatItsScanMeasured)
{
    // Moves the scanned folder aside and puts a link in its place. The scanned objects live on
    // under the name with "-old", where the test can see that they were left alone.
    const auto swapForLink = [&](const std::string& folder, const std::string& target) {
        fs::rename(*home / folder, *home / (folder + "-old"));
        fs::create_directory_symlink(*home / target, *home / folder);
    };
    // Made long before: the state folder lives elsewhere behind a link.
    fs::create_directories(*home / "Elsewhere");
    // Done before the scan, unlike the swap of the cache folder, so the scan measures what lies
    // behind this link, and the uninstall may remove it there.
    fs::rename(*home / ".local/state", *home / "Elsewhere/state");
    fs::create_directory_symlink(*home / "Elsewhere/state", *home / ".local/state");
    auto e = engine();
    const auto scan = e->scan(nullptr);
    const auto notely = std::find_if(scan.apps.begin(), scan.apps.end(), [](const auto& a) { return a.name == "Notely"; });
    ASSERT_NE(notely, scan.apps.end());
    EXPECT_TRUE(notely->scanned) << "a removable application carries what its scan measured";
    const std::string oldtool = home->path(".cache/oldtool");
    const auto orphan = std::find_if(scan.orphans.begin(), scan.orphans.end(), [&](const auto& o) { return o.path == oldtool; });
    ASSERT_NE(orphan, scan.orphans.end());
    ASSERT_TRUE(orphan->scanned);
    EXPECT_TRUE(orphan->scanned->parent) << "a folder carries its parent's identity";

    // The same-named folders (and one the scan never saw) in the user's other folder.
    test::writeFile(*home / "Sync/cache/notely/report.odt", "the user's report");
    // In capitals, and present only in the other folder, so no scan has measured it. It matches
    // the application's name once the link is in place.
    test::writeFile(*home / "Sync/cache/NOTELY/draft.odt", "the user's draft");
    test::writeFile(*home / "Sync/cache/oldtool/notes.txt", "the user's notes");
    test::age(*home / "Sync", 30);
    // Taken before the swap, so the comparison after the run covers every name below the user's
    // folder.
    const auto sync = test::treeOf(*home / "Sync");
    swapForLink(".cache", "Sync/cache");

    const auto result = e->execute({home->notely, oldtool}, nullptr);
    const std::string changed = "扫描后已发生变化，请重新扫描";
    std::set<std::pair<std::string, std::string>> failed;
    for (const auto& f : result.failed)
        failed.emplace(f.path, f.reason);
    // All three are reached through the new link and refused for the same reason. The folder in
    // capitals appears here because the run looks for leftovers again, and what it finds without a
    // measurement from the scan counts as changed.
    EXPECT_EQ(failed, (std::set<std::pair<std::string, std::string>>{{home->path(".cache/notely"), changed},
                          {home->path(".cache/NOTELY"), changed}, {oldtool, changed}}));
    EXPECT_EQ(result.failedCount, 3);
    EXPECT_EQ(test::treeOf(*home / "Sync"), sync) << "nothing in the user's folder was touched";
    EXPECT_EQ(test::readText(*home / "Sync/cache/notely/report.odt"), "the user's report");
    EXPECT_TRUE(fs::exists(*home / ".cache-old/notely/blob")) << "the scanned folder is no longer on the path";
    EXPECT_TRUE(fs::exists(*home / ".cache-old/oldtool/blob"));

    // Everything else of the application goes, the data behind the user's older link too.
    EXPECT_FALSE(fs::exists(home->notely));
    EXPECT_FALSE(fs::exists(*home / ".config/Notely"));
    EXPECT_FALSE(fs::exists(*home / "Elsewhere/state/notely"));
    // The data behind the older link is gone, but the link is the user's own arrangement and
    // stays.
    EXPECT_TRUE(fs::is_symlink(*home / ".local/state"));
    ASSERT_EQ(result.apps.size(), 1u);
    EXPECT_TRUE(result.apps[0].bundleRemoved);
    // The program is gone, yet the refused cache folders remain, so the application is partial and
    // not complete.
    EXPECT_EQ(result.apps[0].status, AppUninstallStatus::partial);
    EXPECT_EQ(log->list().front().failedCount, 3);
}

// A scan that began before a change of the home must end before one that began after it: the
// later one's list is the one issued and shown last.
TEST_F(RealisticHome, ScansRunOneAfterAnother)
{
    // This mutex guards the events, both flags and the counter, which the two scan threads and the
    // test share.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> events;
    bool firstWaiting = false;
    bool release = false;
    int calls = 0;
    auto note = [&](std::string event) {
        std::lock_guard guard(lock);
        events.push_back(std::move(event));
        changed.notify_all();
    };
    // The engine asks for its catalog options at the start of a scan, so this callback serves as a
    // place to note the beginning and to hold the first scan there.
    UninstallEngine engine(UninstallEngine::Options{home->layout, true, &*log, [&] {
        std::unique_lock guard(lock);
        const int call = ++calls;
        events.push_back("begin " + std::to_string(call));
        if (call == 1) {
            firstWaiting = true;
            changed.notify_all();
            // Waiting gives up the mutex, so the second scan could note its own beginning if the
            // engine let it in.
            changed.wait(guard, [&] { return release; });
        }
        return AppCatalog::Options{{"GNOME"}, ""};
    }});
    auto scanAs = [&](const std::string& name) {
        return std::thread([&, name] {
            engine.scan([&, name](const UninstallProgress& p) {
                // The report of 100 percent is the last of a scan and marks its end.
                if (p.percent == 100)
                    note("end " + name);
            });
        });
    };
    std::thread first = scanAs("1");
    {
        std::unique_lock guard(lock);
        // The second thread starts only once the first is known to be inside its scan; otherwise
        // either of them could be number 1.
        changed.wait(guard, [&] { return firstWaiting; });
    }
    std::thread second = scanAs("2");
    // Give the second scan the chance to overtake; it must not take it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        std::lock_guard guard(lock);
        release = true;
        changed.notify_all();
    }
    first.join();
    second.join();
    // Had the scans overlapped, "begin 2" would stand before "end 1", because the first one was
    // held after noting its beginning.
    EXPECT_EQ(events, (std::vector<std::string>{"begin 1", "end 1", "begin 2", "end 2"}));
}

namespace {

// A home with one AppImage and its cache folder. Beside the cache lies a link of the user's to a
// folder that holds a folder of the same name with a document in it; the two change places over
// and over while an uninstall runs.
struct UninstallRace : ::testing::Test {
    test::OwnProcessesOnly processes;
    test::TempDir temp;
    test::ScopedEnv env;
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    fs::path home;
    std::string app;
    std::optional<LogStore> log;

    void SetUp() override
    {
        home = temp / "home";
        test::useDemoHome(env, home.string(), (temp / "data").string());
        log.emplace(temp / "data/cleanup-logs.json");
        app = (home / "Applications/Jotter-1.0-x86_64.AppImage").string();
        test::writeFile(home / "Sync/cache/jotter/report.odt", "the user's report");
        fs::create_directories(home / ".cache");
        // Its target holds a folder named like the application's cache, so after an exchange the
        // same path leads to the user's document.
        fs::create_directory_symlink(home / "Sync/cache", home / ".cache-link");
    }

    // Exchanges the two names in one atomic step, so there is no moment without a ".cache". Both
    // names must exist; on failure nothing is changed and false comes back.
    bool swap() const
    {
        return ::renameat2(AT_FDCWD, (home / ".cache").c_str(), AT_FDCWD, (home / ".cache-link").c_str(), RENAME_EXCHANGE) == 0;
    }
    // After an odd number of swaps ".cache" is the link, and one more swap puts the real folder
    // back. This must run only while nobody else is swapping, or the answer is out of date before
    // it is used.
    void restore() const
    {
        if (fs::is_symlink(home / ".cache"))
            swap();
    }
    // The application as installed; its menu entry goes with it.
    void plant() const
    {
        test::writeFile(home / ".local/share/applications/jotter.desktop",
            test::entryText({{"Name", "Jotter"}, {"Exec", "\"" + app + "\" %U"}, {"StartupWMClass", "Jotter"}}));
        test::copyProgram(app, "/bin/true");
        // Call restore() first: while ".cache" is the link, this would write the blob into the
        // user's folder, and outsideWhole() would fail without any fault of the uninstall.
        test::writeBytes(home / ".cache/jotter/blob", 8000);
    }
    // The exact tree and the content of the document, so a file added by mistake is noticed as
    // well as one that is lost or changed.
    bool outsideWhole() const
    {
        return test::treeOf(home / "Sync") == std::set<std::string>{"cache", "cache/jotter", "cache/jotter/report.odt"}
            && test::readText(home / "Sync/cache/jotter/report.odt") == "the user's report";
    }
};

} // namespace

// The scan sees the home as it is; the cache folder and the user's link race while the uninstall
// runs. Whatever the timing, the user's folder keeps every file: the uninstall takes the scanned
// cache or refuses it as changed.
TEST_F(UninstallRace, RacingSwapsOfTheUsersOwnLinkNeverReachOutside)
{
    UninstallEngine engine(UninstallEngine::Options{
        HomeLayout::forDemoHome(home.string()), true, &*log, [] { return AppCatalog::Options{{"GNOME"}, ""}; }});
    constexpr int kRounds = 500;
    test::Swapper swapper([this] { return swap(); });
    int taken = 0, refused = 0, round = 0;
    for (; round < kRounds; ++round) {
        // The swapping is halted before the home is put in order, planted and scanned, so each
        // scan measures the real cache folder. It starts again just for the uninstall.
        swapper.park();
        restore();
        plant();
        const auto scan = engine.scan(nullptr);
        ASSERT_EQ(scan.apps.size(), 1u);
        swapper.go();
        const auto result = engine.execute({app}, nullptr);
        swapper.park();
        restore();
        // Counted after restore(), so this looks at the real cache folder and not through the
        // link.
        taken += fs::exists(home / ".cache/jotter") ? 0 : 1;
        refused += std::count_if(result.failed.begin(), result.failed.end(),
            [](const CleanFailure& f) { return f.reason == "扫描后已发生变化，请重新扫描"; });
        // Leaves the loop before the round is counted, so "round" stays below kRounds and the
        // check after it names the round that did the damage.
        if (!outsideWhole())
            break;
    }
    EXPECT_EQ(round, kRounds) << "the user's folder lost a file in round " << round;
    EXPECT_TRUE(outsideWhole());
    // Without a single swap the rounds would pass and show nothing about the race.
    EXPECT_GT(swapper.swaps(), 0);
    // Either result is correct in a round, so the numbers are printed and not checked; they show
    // whether the timing reached both.
    std::cerr << round << " rounds, " << swapper.swaps() << " swaps, the scanned cache taken in " << taken
              << ", refused as changed " << refused << " times\n";
}

// What an uninstall had to leave (protected data, something changed since the scan) is said with
// its reason, remembered, and offered again by the next scan when it can go; what still cannot go
// is held back with what is true of it and whose it is.
TEST_F(RealisticHome, WhatAnUninstallLeavesIsOfferedAgainWithWhatIsTrueOfIt)
{
    const std::string obsidian = home->path("Applications/Obsidian-1.5.3.AppImage");
    test::copyProgram(obsidian);
    test::writeFile(*home / ".local/share/applications/appimagekit_77-Obsidian.desktop",
        test::entryText({{"Name", "Obsidian"}, {"Exec", "\"" + obsidian + "\" %U"}, {"StartupWMClass", "obsidian"},
            {"Icon", "appimagekit_77_obsidian"}}));
    test::writeBytes(*home / ".local/share/icons/hicolor/512x512/apps/appimagekit_77_obsidian.png", 3000);
    test::writeBytes(*home / ".config/obsidian/Preferences", 8000);
    // Runs after everything is written, so nothing in the home is too fresh to be offered. The
    // icon replaced further down is then the only recent item.
    test::age(home->home, 30);
    auto e = engine();
    e->scan(nullptr);
    // Changed since the scan: refused now, removable later.
    const std::string icon = ".local/share/icons/hicolor/512x512/apps/appimagekit_77_obsidian.png";
    // A new file in its place (made beside it first, so it is another object whatever inode
    // numbers the file system hands out).
    test::writeBytes(*home / (icon + ".new"), 3000);
    fs::rename(*home / (icon + ".new"), *home / icon);
    const auto result = e->execute({obsidian}, nullptr);
    ASSERT_EQ(result.apps.size(), 1u);
    const auto& outcome = result.apps[0];
    EXPECT_TRUE(outcome.bundleRemoved);
    EXPECT_EQ(outcome.status, AppUninstallStatus::partial);
    std::map<std::string, std::string> left;
    for (const auto& r : outcome.remainingPaths)
        left[fs::path(r.path).lexically_relative(home->home).string()] = r.reason;
    // Two different reasons on purpose: the protected folder cannot go later either, while the
    // replaced icon can, once a scan has seen the new file.
    EXPECT_EQ(left, (std::map<std::string, std::string>{{".config/obsidian", "路径校验未通过：受保护的系统或应用数据"},
                        {icon, "扫描后已发生变化，请重新扫描"}}));

    const auto after = e->scan(nullptr);
    std::set<std::string> offered;
    for (const auto& o : after.orphans)
        offered.insert(fs::path(o.path).lexically_relative(home->home).string());
    EXPECT_TRUE(offered.contains(icon)) << "offered again, though small and changed a moment ago";
    EXPECT_FALSE(offered.contains(".config/obsidian"));
    // The protected folder moves from the offers to the list of what is held back, with the name
    // of the application it belonged to, which by now is no longer installed.
    ASSERT_EQ(after.heldBack.size(), 1u);
    EXPECT_EQ(after.heldBack[0].path, home->path(".config/obsidian"));
    EXPECT_EQ(after.heldBack[0].reason, HeldBackReason::protectedData);
    EXPECT_EQ(after.heldBack[0].owner, "Obsidian");
    EXPECT_EQ(after.orphanLockedCount, 1);

    // The second scan issued the icon as a target of its own, with the measurements of the new
    // file, so the same path that was refused before now goes.
    const auto cleaned = e->execute({home->path(icon)}, nullptr);
    EXPECT_EQ(cleaned.failedCount, 0);
    EXPECT_FALSE(fs::exists(*home / icon));
    EXPECT_EQ(e->scan(nullptr).heldBack.size(), 1u) << "what cannot go is still said";

    // Installed again, the application claims its data: no longer a leftover to offer or explain.
    const std::string again = home->path("Applications/Obsidian-1.6.0.AppImage");
    // The new AppImage has another file name and another menu entry. What it shares with the
    // removed one is the name and the window class, and that is enough to claim the settings
    // folder.
    test::copyProgram(again);
    test::writeFile(*home / ".local/share/applications/appimagekit_88-Obsidian.desktop",
        test::entryText({{"Name", "Obsidian"}, {"Exec", "\"" + again + "\" %U"}, {"StartupWMClass", "obsidian"}}));
    const auto reinstalled = e->scan(nullptr);
    EXPECT_TRUE(reinstalled.heldBack.empty());
    for (const auto& o : reinstalled.orphans)
        EXPECT_NE(o.path, home->path(".config/obsidian"));
}

// A removed application's data includes a hidden folder of the home named after it; the home's
// own hidden folders never are anyone's.
TEST_F(RealisticHome, HiddenFoldersOfTheHomeNamedAfterAnApplicationAreItsData)
{
    test::copyProgram(home->path(".local/opt/atom/atom"));
    test::writeFile(*home / ".local/share/applications/atom.desktop",
        test::entryText({{"Name", "Atom"}, {"Exec", home->path(".local/opt/atom/atom")}}));
    test::writeBytes(*home / ".atom/packages/minimap/index.js", 9000);
    test::writeBytes(*home / ".config/Atom/Cookies", 9000);
    // A removed editor's data: its entry is left, its program gone.
    test::writeFile(*home / ".local/share/applications/brackets.desktop",
        test::entryText({{"Name", "Brackets"}, {"Exec", home->path("Applications/Brackets/brackets")}}));
    test::writeBytes(*home / ".brackets/extensions/x", 9000);
    // As large and as old as the removed editor's folder, so neither size nor age can be what
    // keeps it from being offered.
    test::writeBytes(*home / ".ssh/known_hosts", 9000);
    test::age(home->home, 30);
    auto e = engine();
    const auto scan = e->scan(nullptr);
    const auto atom = std::find_if(scan.apps.begin(), scan.apps.end(), [](const auto& a) { return a.name == "Atom"; });
    ASSERT_NE(atom, scan.apps.end());
    EXPECT_EQ(atom->kind, AppKind::appFolder);
    EXPECT_EQ(leftoverPaths(*e, atom->path),
        (std::set<std::string>{".atom", ".config/Atom", ".local/share/applications/atom.desktop"}));
    std::set<std::string> orphans;
    for (const auto& o : scan.orphans)
        orphans.insert(fs::path(o.path).lexically_relative(home->home).string());
    EXPECT_TRUE(orphans.contains(".brackets"));
    EXPECT_FALSE(orphans.contains(".ssh"));
    EXPECT_EQ(e->leftoverKind(home->path(".brackets")), LeftoverKind::applicationSupport);
}

// A scan asked to stop returns marked so and issues nothing: the last finished scan's targets stay.
TEST_F(RealisticHome, AStoppedScanIssuesNothing)
{
    auto e = engine();
    ASSERT_FALSE(e->scan(nullptr).cancelled);
    const auto token = makeCancelToken();
    // Stopped before the scan begins, so it has no chance to collect anything.
    token->cancel();
    const auto stopped = e->scan(nullptr, token);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.apps.empty());
    // This engine enforces issued paths, so a success here proves that the stopped scan did not
    // empty or replace the list of the finished one.
    const auto result = e->execute({home->syncd}, nullptr);
    EXPECT_EQ(result.failedCount, 0) << "issued by the finished scan";
    EXPECT_FALSE(fs::exists(home->syncd));
}

// A stop asked at any point of a scan ends it there (while it reads the menu entries, measures
// the applications, looks for orphans or checks them): nothing after that point is reported, the
// result is marked stopped, and the last finished scan's targets stay issued.
TEST_F(RealisticHome, AStopAtAnyPointOfTheScanEndsItThere)
{
    auto e = engine();
    ASSERT_FALSE(e->scan(nullptr).cancelled);
    // Every step a scan reports except the last; at 100 there is nothing left to stop.
    for (const int64_t at : {6, 24, 48, 76, 90}) {
        SCOPED_TRACE(at);
        // A new token for each round, so that every scan starts without a stop already asked for.
        const auto token = makeCancelToken();
        std::vector<int64_t> reported;
        const auto stopped = e->scan(
            [&](const UninstallProgress& p) {
                reported.push_back(p.percent);
                if (p.percent == at)
                    token->cancel();
            },
            token);
        EXPECT_TRUE(stopped.cancelled);
        EXPECT_TRUE(stopped.apps.empty());
        EXPECT_TRUE(stopped.orphans.empty());
        ASSERT_FALSE(reported.empty());
        // The callback notes the percent before it cancels, so the step itself is the last one in
        // the list; a later number would mean the scan went on working.
        EXPECT_EQ(reported.back(), at) << "nothing is reported after the stop";
    }
    const auto result = e->execute({home->syncd}, nullptr);
    EXPECT_EQ(result.failedCount, 0) << "issued by the finished scan";
    EXPECT_FALSE(fs::exists(home->syncd));
}
