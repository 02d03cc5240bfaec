#include "LinuxHome.h"
#include "SafetyFakes.h"
#include "platform/RunningApps.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace zelvo;

// The applications a desktop started from its entries: the first process of each entry's unit,
// this user's only; the programs it started and processes of no entry are no application of their
// own. A handle asks the real process to quit, and only while it still runs as that application.
TEST(RunningApps, TheFirstProcessOfEachEntrysUnitAndHandlesOnIt)
{
    auto table = std::make_shared<test::FakeProcessTable>();
    const platform::ProcessTable::Scoped scoped(table);
    const std::string sleep = std::filesystem::canonical("/bin/sleep").string();
    test::ChildProgram notes(sleep, {"300"});
    test::ChildProgram helper(sleep, {"301"});
    test::ChildProgram plain(sleep, {"302"});
    test::ChildProgram mail(sleep, {"303"});
    const int gone = 0x7ffffff0; // no such process: nobody's to quit
    table->processes = {
        {notes.pid, 1, "sleep", std::nullopt, sleep},
        {helper.pid, notes.pid, "sleep", std::nullopt, sleep},
        {plain.pid, 1, "sleep", std::nullopt, sleep},
        {mail.pid, notes.pid, "sleep", std::nullopt, sleep},
        {gone, 1, "sleep", std::nullopt, sleep},
    };
    table->launched = {{notes.pid, "org.example.Notes"}, {helper.pid, "org.example.Notes"},
                       {mail.pid, "org.example.Mail"}, {gone, "org.example.Gone"}};

    const auto running = platform::RunningApps::makeDefault();
    const auto apps = running->list();
    EXPECT_EQ(apps, (std::vector<platform::RunningApp>{{notes.pid, "org.example.Notes", false},
                        {mail.pid, "org.example.Mail", false}}))
        << "a program an application started from another entry is that entry's application";

    // A process that no longer runs as the listed application is not touched.
    table->launched[mail.pid] = "org.example.Other";
    const auto replaced = running->open(apps[1]);
    EXPECT_FALSE(replaced->alive());
    replaced->terminate();
    EXPECT_EQ(mail.endedBy(), 0);

    const auto handle = running->open(apps[0]);
    ASSERT_TRUE(handle->alive());
    handle->terminate();
    int status = 0;
    ASSERT_EQ(::waitpid(notes.pid, &status, 0), notes.pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    notes.pid = -1;
    EXPECT_EQ(helper.endedBy(), 0) << "only the application's first process is asked";
}
