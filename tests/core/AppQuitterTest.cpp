/*
 * Checks how running processes are matched to an application and then ended. A Target describes
 * the application by files, folders, image or sandbox id; runningApps picks the matching
 * processes, and quit first asks them to stop and then forces those that remain. Matching is
 * tested on plain values, quitting on real child processes, and the failure case on fake processes
 * that can survive even a kill.
 */
#include "LinuxHome.h"
#include "TestEnv.h"
#include "UninstallFakes.h"
#include "apps/AppQuitter.h"

#include <gtest/gtest.h>

using namespace zelvo;
namespace fs = std::filesystem;

TEST(AppQuitter, ExecutableOfAProcessLink)
{
    using platform::UserProcesses;
    EXPECT_EQ(UserProcesses::executableOf("/opt/tool/bin/tool"), "/opt/tool/bin/tool");
    EXPECT_EQ(UserProcesses::executableOf("/home/u/Apps/Tool/tool (deleted)"), "/home/u/Apps/Tool/tool");
    // The suffix is cut only when a path precedes it; here nothing would be left.
    EXPECT_EQ(UserProcesses::executableOf(" (deleted)"), " (deleted)");
}

TEST(AppQuitter, TargetMatchesFilesFoldersSandboxesAndImages)
{
    AppQuitter::Target folder;
    // A folder matches by whole path components, so "Tool" covers "Tool/bin/tool" but not
    // "Toolbox/bin/tool".
    folder.folders = {"/home/u/Applications/Tool"};
    platform::RunningProcess p;
    p.executable = "/home/u/Applications/Tool/bin/tool";
    EXPECT_TRUE(folder.matches(p));
    p.executable = "/home/u/Applications/Tool";
    EXPECT_FALSE(folder.matches(p)) << "the folder itself runs nothing";
    p.executable = "/home/u/Applications/Toolbox/bin/tool";
    EXPECT_FALSE(folder.matches(p)) << "a sibling whose name starts alike";

    AppQuitter::Target image;
    image.files = {"/home/u/Applications/Tool.AppImage"};
    image.appImage = "/home/u/Applications/Tool.AppImage";
    // The process runs from a mount folder outside the listed file, so only its image path can
    // link it to the target.
    p.executable = "/tmp/.mount_ToolXYZ/usr/bin/tool";
    p.appImage = "/home/u/Applications/Tool.AppImage";
    EXPECT_TRUE(image.matches(p)) << "started from the image";
    p.appImage = "/home/u/Other/Tool.AppImage";
    EXPECT_FALSE(image.matches(p)) << "another copy of the image";

    AppQuitter::Target sandbox;
    sandbox.flatpakId = "org.example.Tool";
    // Resets the process so that the image path set above cannot influence the sandbox checks.
    p = {};
    p.executable = "/app/bin/tool";
    p.flatpakId = "org.example.Tool";
    EXPECT_TRUE(sandbox.matches(p));
    p.flatpakId = "org.example.Toolbox";
    EXPECT_FALSE(sandbox.matches(p));
    p.flatpakId = "org.example.Tool";
    // The id matches again here, so the terminated flag alone excludes the process.
    p.terminated = true;
    EXPECT_FALSE(sandbox.matches(p));
    EXPECT_TRUE(AppQuitter::runningApps(AppQuitter::Target{}).empty()) << "an empty target matches nothing";
}

TEST(AppQuitter, RealChildrenPoliteStubbornAndAnotherCopy)
{
    test::TempDir temp;
    const std::string polite = (temp / "Applications/Polite/polite").string();
    const std::string stubborn = (temp / "Applications/Stubborn/bin/stubborn").string();
    const std::string copy = (temp / "Elsewhere/Stubborn/bin/stubborn").string();
    // Each program is copied to its own path because matching looks at the executable's location;
    // running /bin/bash directly would not fall under the target folders.
    test::copyProgram(polite, "/bin/sleep");
    test::copyProgram(stubborn, "/bin/bash");
    test::copyProgram(copy, "/bin/bash");
    // The empty trap makes the shell ignore SIGTERM, and the loop keeps it running. Its sleep
    // children run from /bin, outside the target folder, so they are not counted below.
    const std::string ignoreTerm = "trap '' TERM; while :; do /bin/sleep 1; done";

    test::ChildProgram a(polite, {"600"});
    test::ChildProgram b(stubborn, {"-c", ignoreTerm});
    test::ChildProgram other(copy, {"-c", ignoreTerm});
    // Without this wait, SIGTERM could arrive before the trap is in place and end the shell
    // politely.
    ASSERT_TRUE(b.waitUntilIgnoring(SIGTERM));
    ASSERT_TRUE(other.waitUntilIgnoring(SIGTERM));

    AppQuitter::Target politeApp;
    politeApp.folders = {(temp / "Applications/Polite").string()};
    AppQuitter::Target stubbornApp;
    stubbornApp.folders = {(temp / "Applications/Stubborn").string()};
    ASSERT_EQ(AppQuitter::runningApps(stubbornApp).size(), 1u);

    EXPECT_EQ(AppQuitter::quit(politeApp, 3, 2), (AppQuitter::Result{AppQuitStatus::graceful, 0}));
    EXPECT_EQ(a.endedBy(), SIGTERM);

    EXPECT_EQ(AppQuitter::quit(stubbornApp, 0.3, 3), (AppQuitter::Result{AppQuitStatus::forced, 0}));
    EXPECT_EQ(b.endedBy(), SIGKILL);

    // The copy at another path was neither asked nor counted.
    EXPECT_EQ(other.endedBy(), 0);
    // Only the copy is still running, so its identical file name must not make the application
    // look alive.
    EXPECT_EQ(AppQuitter::quit(stubbornApp, 0.3, 0.3), (AppQuitter::Result{AppQuitStatus::notRunning, 0}));
}

TEST(AppQuitter, SurvivorsMakeItFail)
{
    auto fake = std::make_shared<test::FakeUserProcesses>();
    auto one = fake->add(10, "/home/u/Applications/Tool/tool");
    auto two = fake->add(11, "/home/u/Applications/Tool/helper");
    auto outside = fake->add(12, "/usr/bin/tool");
    // Both ignore the request and the kill, which leaves two survivors for the result to report.
    for (auto& i : {one, two}) {
        i->diesOnTerm = false;
        i->diesOnKill = false;
    }
    platform::UserProcesses::Scoped guard(fake);
    AppQuitter::Target target;
    target.folders = {"/home/u/Applications/Tool"};

    EXPECT_EQ(AppQuitter::runningApps(target).size(), 2u);
    // Even with zero waiting times both signals are sent, as the counters below show.
    EXPECT_EQ(AppQuitter::quit(target, 0, 0), (AppQuitter::Result{AppQuitStatus::failed, 2}));
    EXPECT_EQ(one->terms, 1);
    EXPECT_EQ(one->kills, 1);
    EXPECT_EQ(outside->terms, 0);

    // They still ignore the polite request, so the outcome is forced, not graceful.
    two->diesOnKill = true;
    one->diesOnKill = true;
    EXPECT_EQ(AppQuitter::quit(target, 0, 0), (AppQuitter::Result{AppQuitStatus::forced, 0}));
}
