#include "AppQuitter.h"
#include "TestEnv.h"
#include "UninstallFakes.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

using namespace zelvo;
using platform::PlistValue;

namespace {

struct Child {
    pid_t pid = -1;
    ~Child()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // The signal that ended it; 0 while it still runs.
    int endedBy()
    {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid)
            return 0;
        pid = -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
};

PlistValue::Dict info(const std::string& id) { return {{"CFBundleIdentifier", PlistValue(id)}}; }

} // namespace

TEST(AppQuitter, BundleOfExecutable)
{
    using platform::RunningApps;
    EXPECT_EQ(RunningApps::bundleOfExecutable("/Applications/A.app/Contents/MacOS/a"), "/Applications/A.app");
    EXPECT_EQ(RunningApps::bundleOfExecutable("/Applications/A.app/Contents/MacOS/a (deleted)"), "/Applications/A.app");
    EXPECT_EQ(RunningApps::bundleOfExecutable("/A.app/Contents/Frameworks/H.app/Contents/MacOS/h"),
        "/A.app/Contents/Frameworks/H.app");
    EXPECT_EQ(RunningApps::bundleOfExecutable("/usr/bin/sleep"), std::nullopt);
    EXPECT_EQ(RunningApps::bundleOfExecutable("/x/A.bundle/Contents/MacOS/a"), std::nullopt);
    EXPECT_EQ(RunningApps::bundleOfExecutable("/x/.app/Contents/MacOS/a"), std::nullopt);
}

TEST(AppQuitter, RealChildrenPoliteStubbornAndAnotherCopy)
{
    test::TempDir temp;
    const auto polite = test::makeBundle(temp / "Applications", "Polite.app", info("com.example.polite"),
        platform::Plist::Format::binary, "/bin/sleep");
    const auto stubborn = test::makeBundle(temp / "Applications", "Stubborn.app", info("com.example.stubborn"),
        platform::Plist::Format::xml, "/bin/sleep");
    const auto copy = test::makeBundle(temp / "Elsewhere", "Stubborn.app", info("com.example.stubborn"),
        platform::Plist::Format::xml, "/bin/sleep");

    Child a{test::startFromBundle(polite, false)};
    Child b{test::startFromBundle(stubborn, true)};
    Child other{test::startFromBundle(copy, true)};

    ASSERT_EQ(AppQuitter::runningApps("com.example.stubborn", stubborn).size(), 1u);
    EXPECT_EQ(AppQuitter::runningApps(std::nullopt, stubborn).size(), 1u);
    EXPECT_TRUE(AppQuitter::runningApps("com.example.other", stubborn).empty());
    EXPECT_TRUE(AppQuitter::runningApps("com.example.stubborn", stubborn + "/").empty());

    EXPECT_EQ(AppQuitter::quit("com.example.polite", polite, 3, 2), (AppQuitter::Result{AppQuitStatus::graceful, 0}));
    EXPECT_EQ(a.endedBy(), SIGTERM);

    EXPECT_EQ(AppQuitter::quit("com.example.stubborn", stubborn, 0.3, 3), (AppQuitter::Result{AppQuitStatus::forced, 0}));
    EXPECT_EQ(b.endedBy(), SIGKILL);

    // The copy at another path was neither asked nor counted.
    EXPECT_EQ(other.endedBy(), 0);
    EXPECT_EQ(AppQuitter::quit("com.example.stubborn", stubborn, 0.3, 0.3), (AppQuitter::Result{AppQuitStatus::notRunning, 0}));
}

TEST(AppQuitter, SurvivorsMakeItFail)
{
    auto fake = std::make_shared<test::FakeRunningApps>();
    auto one = fake->add(10, "com.example.tool", "/Applications/Tool.app");
    auto two = fake->add(11, "com.example.tool", "/Applications/Tool.app");
    auto noId = fake->add(12, std::nullopt, "/Applications/Tool.app");
    for (auto& i : {one, two}) {
        i->diesOnTerm = false;
        i->diesOnKill = false;
    }
    platform::RunningApps::Scoped guard(fake);

    EXPECT_EQ(AppQuitter::runningApps(std::nullopt, "/Applications/Tool.app").size(), 2u); // an instance needs an id
    EXPECT_EQ(AppQuitter::quit("com.example.tool", "/Applications/Tool.app", 0, 0),
        (AppQuitter::Result{AppQuitStatus::failed, 2}));
    EXPECT_EQ(one->terms, 1);
    EXPECT_EQ(one->kills, 1);
    EXPECT_EQ(noId->terms, 0);

    two->diesOnKill = true;
    one->diesOnKill = true;
    EXPECT_EQ(AppQuitter::quit("com.example.tool", "/Applications/Tool.app", 0, 0),
        (AppQuitter::Result{AppQuitStatus::forced, 0}));
}
