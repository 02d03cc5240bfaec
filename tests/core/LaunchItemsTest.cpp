#include "FakeFolders.h"
#include "LaunchItems.h"
#include "TestEnv.h"
#include "UninstallFakes.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zelvo;
using platform::PlistValue;
namespace fs = std::filesystem;

namespace {

const char* kListOutput = "PID\tStatus\tLabel\n"
                          "-\t0\tcom.apple.SafariHistoryServiceAgent\n"
                          "512\t0\tcom.example.agent\n"
                          "\n"
                          "-\t78\tcom.Example.Mixed\n"
                          "two fields\n";

const char* kDisabledOutput = "disabled services = {\n"
                              "\t\"com.example.off\" => disabled\n"
                              "\t\"com.example.on\" => enabled\n"
                              "\t\"com.example.legacy\" => true\n"
                              "\t\"com.example.old\" => false\n"
                              "}\n"
                              "login item associations = {\n"
                              "\tno quoted label => disabled\n"
                              "}\n";

struct LaunchFixture : ::testing::Test {
    test::TempDir temp;
    std::shared_ptr<test::FakeFolders> folders = std::make_shared<test::FakeFolders>();
    std::shared_ptr<test::FakeLaunchctl> launchctl = std::make_shared<test::FakeLaunchctl>();
    std::optional<platform::Folders::Scoped> foldersGuard;
    std::optional<platform::Launchctl::Scoped> launchctlGuard;
    fs::path agents;

    void SetUp() override
    {
        folders->homePath = temp.path().string();
        foldersGuard.emplace(folders);
        launchctlGuard.emplace(launchctl);
        agents = temp / "Library/LaunchAgents";
        fs::create_directories(agents);
    }

    void job(const std::string& file, PlistValue::Dict dict) { test::writePlist(agents / file, PlistValue(std::move(dict))); }
};

} // namespace

TEST(LaunchItemsParse, LoadedLabelsFromRecordedList)
{
    const auto labels = LaunchItems::parseLoadedLabels(kListOutput);
    EXPECT_EQ(labels, (std::set<std::string>{"com.apple.SafariHistoryServiceAgent", "com.example.agent", "com.Example.Mixed"}));
    EXPECT_TRUE(LaunchItems::parseLoadedLabels("").empty());
}

TEST(LaunchItemsParse, DisabledLabelsFromRecordedOutput)
{
    EXPECT_EQ(LaunchItems::parseDisabledLabels(kDisabledOutput),
        (std::set<std::string>{"com.example.off", "com.example.legacy"}));
}

TEST_F(LaunchFixture, ListsUserJobsWithLabelsProgramsAndStates)
{
    launchctl->respond = [](const std::vector<std::string>& args) {
        if (args == std::vector<std::string>{"list"})
            return Shell::Result{0, kListOutput, "", false};
        if (args.size() == 2 && args[0] == "print-disabled" && args[1] == LaunchItems::userDomain())
            return Shell::Result{0, kDisabledOutput, "", false};
        return Shell::Result{1, "", "", false};
    };
    job("a.plist", {{"Label", PlistValue("com.example.agent")}, {"Program", PlistValue("/opt/agent")},
                       {"RunAtLoad", PlistValue(true)}});
    job("no-label.plist", {{"Label", PlistValue("")}, {"Program", PlistValue("")},
                              {"ProgramArguments", PlistValue(PlistValue::Array{PlistValue(7), PlistValue("/opt/second")})},
                              {"RunAtLoad", PlistValue("true")}});
    job("mixed.plist", {{"Label", PlistValue("com.example.mixed")}});
    job("Zed.plist", {{"Label", PlistValue("Com.Example.Beta")}});
    job("off.plist", {{"Label", PlistValue("com.example.off")}});
    test::writeText(agents / "broken.plist", "garbage");
    test::writeText(agents / "notes.txt", "ignored");
    test::writeText(agents / "upper.PLIST", "ignored");

    const auto items = LaunchItems::list();
    std::vector<std::string> labels;
    for (const auto& i : items)
        labels.push_back(i.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"com.example.agent", "broken", "Com.Example.Beta", "com.example.mixed",
                          "com.example.off", "no-label"}));

    const auto& agent = items[0];
    EXPECT_TRUE(agent.loaded);
    EXPECT_EQ(agent.program, "/opt/agent");
    EXPECT_TRUE(agent.runAtLoad);
    EXPECT_EQ(agent.scope, LaunchItemScope::user);
    EXPECT_TRUE(agent.canToggle);
    EXPECT_EQ(agent.path, (agents / "a.plist").string());
    EXPECT_EQ(agent.id, "com.example.agent");

    EXPECT_EQ(items[1].program, "(未声明可执行文件)");
    EXPECT_FALSE(items[1].runAtLoad);
    EXPECT_FALSE(items[2].disabled);
    EXPECT_FALSE(items[3].loaded); // loaded as com.Example.Mixed: letter case counts
    EXPECT_EQ(items[3].program, "(未声明可执行文件)");
    EXPECT_TRUE(items[4].disabled);
    EXPECT_EQ(items[5].program, "/opt/second");
    EXPECT_FALSE(items[5].runAtLoad);
}

TEST_F(LaunchFixture, WithoutLaunchctlEverythingIsNotLoaded)
{
    launchctl.reset();
    launchctlGuard.reset();
    launchctlGuard.emplace(platform::Launchctl::makeDefault());
    if (::access("/bin/launchctl", X_OK) == 0)
        GTEST_SKIP() << "this system has a launchctl";
    job("a.plist", {{"Label", PlistValue("com.example.agent")}});
    const auto items = LaunchItems::list();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].loaded);
    EXPECT_FALSE(items[0].disabled);
    EXPECT_EQ(LaunchItems::setEnabled("com.example.agent", true, ""),
        (LaunchItems::ToggleResult{false, "系统未能启用该启动项"}));
}

TEST_F(LaunchFixture, SetEnabledUsesThePathFoundInTheUserFolder)
{
    job("mine.plist", {{"Label", PlistValue("com.example.mine")}});
    launchctl->respond = [](const std::vector<std::string>&) { return Shell::Result{0, "", "", false}; };

    EXPECT_EQ(LaunchItems::setEnabled("com.example.mine", false, "/Library/LaunchDaemons/evil.plist"),
        (LaunchItems::ToggleResult{true, std::nullopt}));
    const auto domain = LaunchItems::userDomain();
    EXPECT_EQ(launchctl->calls(), (std::vector<std::vector<std::string>>{
                                      {"disable", domain + "/com.example.mine"},
                                      {"bootout", domain, (agents / "mine.plist").string()},
                                  }));
}

TEST_F(LaunchFixture, SetEnabledRefusesLabelsOutsideTheUserFolder)
{
    launchctl->respond = [](const std::vector<std::string>&) { return Shell::Result{0, "", "", false}; };
    EXPECT_EQ(LaunchItems::setEnabled("com.example.elsewhere", true, "/Library/LaunchDaemons/x.plist"),
        (LaunchItems::ToggleResult{false, "系统未能启用该启动项"}));
    EXPECT_EQ(LaunchItems::setEnabled("", false, ""), (LaunchItems::ToggleResult{false, "系统未能禁用该启动项"}));
    EXPECT_TRUE(launchctl->calls().empty());
}

TEST_F(LaunchFixture, SetEnabledFailureTexts)
{
    job("mine.plist", {{"Label", PlistValue("com.example.mine")}});
    struct Case {
        Shell::Result first;
        bool enabled;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{1, "", "Operation NOT PERMITTED while SIP is engaged", false}, true, "系统没有允许该操作"},
        {{5, "", "Permission denied", false}, false, "系统没有允许该操作"},
        {{-1, "", "", true}, true, "系统未能启用该启动项"},
        {{113, "", "Could not find service", false}, false, "系统未能禁用该启动项"},
    };
    for (const auto& c : cases) {
        auto fake = std::make_shared<test::FakeLaunchctl>();
        fake->respond = [&](const std::vector<std::string>&) { return c.first; };
        platform::Launchctl::Scoped guard(fake);
        EXPECT_EQ(LaunchItems::setEnabled("com.example.mine", c.enabled, ""), (LaunchItems::ToggleResult{false, c.error}));
        EXPECT_EQ(fake->calls().size(), 1u); // no bootstrap or bootout after a failure
    }
}

TEST_F(LaunchFixture, LinkedJobFilesAreReadThroughTheLink)
{
    const auto target = temp / "opt/org.example.svc.plist";
    test::writePlist(target, PlistValue(PlistValue::Dict{{"Label", PlistValue("org.example.svc")},
                                 {"ProgramArguments", PlistValue(PlistValue::Array{PlistValue("/opt/svc")})},
                                 {"RunAtLoad", PlistValue(true)}}));
    fs::create_symlink(target, agents / "linked.plist");

    const auto items = LaunchItems::list();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "org.example.svc");
    EXPECT_EQ(items[0].program, "/opt/svc");
    EXPECT_TRUE(items[0].runAtLoad);

    launchctl->respond = [](const std::vector<std::string>&) { return Shell::Result{0, "", "", false}; };
    EXPECT_TRUE(LaunchItems::setEnabled("org.example.svc", true, "").ok);
    EXPECT_EQ(launchctl->calls().back(),
        (std::vector<std::string>{"bootstrap", LaunchItems::userDomain(), (agents / "linked.plist").string()}));
}
