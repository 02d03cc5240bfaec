/*
 * Checks the two halves of opening a terminal window: TerminalLauncher, which writes a start
 * script into the data folder and hands its path on, and the default TerminalOpener, which starts
 * a terminal program with that path. The launcher tests put a FakeTerminal in the opener's place,
 * so no window appears and the test chooses the outcome. The opener tests start real processes,
 * with PATH or TERMINAL pointing into temporary folders. The scoped environment, folder and opener
 * objects must be in place before the call under test, because that call looks them up.
 */
#include "FakeFolders.h"
#include "I18nTesting.h"
#include "MessyParent.h"
#include "TestEnv.h"
#include "Unprivileged.h"
#include "apps/TerminalLauncher.h"
#include "base/Shell.h"
#include "platform/TerminalOpener.h"
#include "store/AppPaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <thread>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

// Takes the place of the system's opener: it keeps the paths it was given, in order, and returns
// whatever answer the test has set. An empty answer means the terminal opened.
struct FakeTerminal : platform::TerminalOpener {
    std::vector<std::string> opened;
    std::optional<Failure> answer;
    std::optional<Failure> open(const std::string& path) override
    {
        opened.push_back(path);
        return answer;
    }
};

struct TerminalFixture : ::testing::Test {
    test::TempDir temp;
    test::ScopedEnv env;
    std::shared_ptr<FakeTerminal> terminal = std::make_shared<FakeTerminal>();
    // Has to stay below terminal: members are initialised in the order they are declared, and this
    // one is built from it.
    platform::TerminalOpener::Scoped guard{terminal};
    fs::path data;

    void SetUp() override
    {
        // Neither of these two folder levels exists yet, so the first open() also shows that the
        // launcher creates the whole path.
        data = temp / "data/nested";
        env.set("ZELVO_DATA_DIR", data.string());
    }

    // Runs the launcher and returns what it reported. The callback must come exactly once and
    // before TerminalLauncher::open returns, since it writes to local variables by reference. If
    // it never came, the "not called" text would show up in the comparison.
    std::pair<bool, std::optional<std::string>> open()
    {
        std::pair<bool, std::optional<std::string>> got{false, "not called"};
        int calls = 0;
        TerminalLauncher::open([&](bool ok, std::optional<std::string> error) {
            ++calls;
            got = {ok, std::move(error)};
        });
        EXPECT_EQ(calls, 1);
        return got;
    }
};

// Uses lstat, so a link is reported as itself and not as its target. The mask keeps the permission
// bits with set-id and sticky and drops the file type; a path that cannot be read gives 0, as st
// starts zeroed.
mode_t modeOf(const fs::path& p)
{
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST_F(TerminalFixture, WritesAnExecutableScriptAndOpensIt)
{
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    EXPECT_EQ(open(), (std::pair<bool, std::optional<std::string>>{true, std::nullopt}));
    const auto script = data / "open-terminal.command";
    EXPECT_EQ(TerminalLauncher::scriptURL(), script);
    EXPECT_EQ(terminal->opened, (std::vector<std::string>{script.string()}));
    EXPECT_EQ(modeOf(script), 0755);
    const std::string text = test::readText(script);
    EXPECT_EQ(text, TerminalLauncher::scriptContent());
    EXPECT_TRUE(text.starts_with("#!/bin/bash\n"));
    EXPECT_TRUE(text.ends_with("clear\necho '钧禾 Zov iz · 已打开终端窗口'\necho\nexec \"${SHELL:-/bin/bash}\" -l\n"));

    // Opening again replaces the one file.
    EXPECT_TRUE(open().first);
    // Counts every regular file in the folder, so a temporary file left behind by the writing
    // would fail this as well as a second script.
    int files = 0;
    for (const auto& e : fs::directory_iterator(data))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);

    // With -n bash only parses the script, so this checks the quoting without starting a login
    // shell.
    const auto check = Shell::run("/bin/bash", {"-n", script.string()}, 10);
    EXPECT_EQ(check.code, 0) << check.stderr;
}

TEST_F(TerminalFixture, HostileGreetingRunsNothing)
{
    const fs::path marker = temp / "pwned";
    // Holds a closing quote, a command after it and both forms of command substitution, each of
    // which would create the marker if the shell ever ran it. The final {0} is a placeholder that
    // may be filled in, so the output check below leaves off the last three characters.
    const std::string hostile = "It's '; touch " + marker.string() + "; echo ' $(touch " + marker.string() + ") `touch "
        + marker.string() + "` {0}";
    zelvo::testing::ScopedTables tables(std::map<std::string, std::string>{
        {"en", R"({"{0} · 已打开终端窗口": )" + nlohmann::json(hostile).dump() + "}"}});
    zelvo::testing::ScopedLanguage language{AppLanguage::en};
    ASSERT_TRUE(open().first);
    const auto script = data / "open-terminal.command";
    EXPECT_EQ(Shell::run("/bin/bash", {"-n", script.string()}, 10).code, 0);

    // Run it with a "login shell" that only says it ran.
    const auto shell = temp / "shell";
    test::writeText(shell, "#!/bin/sh\necho login-shell \"$@\"\n");
    fs::permissions(shell, fs::perms::owner_all);
    const auto run = Shell::run("/bin/bash", {script.string()}, 10, std::nullopt,
        Shell::Environment{{"SHELL", shell.string()}, {"TERM", "dumb"}});
    EXPECT_EQ(run.code, 0) << run.stderr;
    // The greeting comes out whole, as one line of text.
    EXPECT_NE(run.stdout.find(hostile.substr(0, hostile.size() - 3)), std::string::npos) << run.stdout;
    EXPECT_NE(run.stdout.find("login-shell -l"), std::string::npos);
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(TerminalFixture, FailuresAreReported)
{
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    // The first field says that no terminal was found; the launcher then supplies its own
    // translated message. With false, the opener's message is passed on unchanged.
    terminal->answer = platform::TerminalOpener::Failure{true, ""};
    EXPECT_EQ(open(), (std::pair<bool, std::optional<std::string>>{false, "未找到「终端」应用"}));
    terminal->answer = platform::TerminalOpener::Failure{false, "No such file or directory"};
    EXPECT_EQ(open(), (std::pair<bool, std::optional<std::string>>{false, "No such file or directory"}));

    // A folder others may write into is refused, and a link in place of the script is replaced,
    // never followed.
    terminal->answer.reset();
    // The folder exists by now because the two failed attempts above had already written the
    // script; on a missing path this call would throw.
    fs::permissions(data, fs::perms::all);
    auto got = open();
    EXPECT_FALSE(got.first);
    EXPECT_TRUE(got.second && got.second->starts_with("无法写入启动脚本："));
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
    const auto victim = temp / "victim";
    test::writeText(victim, "keep");
    // A symlink cannot be created over an existing file, so the script from the earlier attempts
    // has to go first.
    fs::remove(data / "open-terminal.command");
    fs::create_symlink(victim, data / "open-terminal.command");
    EXPECT_TRUE(open().first);
    EXPECT_EQ(test::readText(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(data / "open-terminal.command"));
}

TEST(TerminalLauncherFolder, TheApplicationsOwnDataFolderIsMadePrivate)
{
    test::TempDir temp;
    test::ScopedEnv env;
    // With both variables unset, the data folder is worked out from the fake folders below and not
    // from an override.
    env.unset("ZELVO_DATA_DIR");
    env.unset("ZELVO_CAPTURE");
    auto folders = std::make_shared<test::FakeFolders>();
    folders->homePath = temp.path().string();
    folders->applicationSupportPath = (temp / "share").string();
    platform::Folders::Scoped foldersGuard(folders);
    auto terminal = std::make_shared<FakeTerminal>();
    platform::TerminalOpener::Scoped terminalGuard(terminal);

    const auto data = AppPaths::dataDirectory();
    // Stops the test before it changes permissions if the data folder lies outside the temporary
    // one, where it could be the user's own.
    ASSERT_TRUE(data.string().starts_with(temp.path().string()));
    fs::create_directories(data);
    // Starts at 0755, readable by others but writable only by the owner. Such a folder is
    // tightened to 0700, unlike the one open to everybody's writing in FailuresAreReported, which
    // is refused.
    fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
    bool ok = false;
    TerminalLauncher::open([&](bool done, std::optional<std::string>) { ok = done; });
    EXPECT_TRUE(ok);
    EXPECT_EQ(modeOf(data), 0700);
    EXPECT_EQ(modeOf(data / "open-terminal.command"), 0755);
}

TEST(TerminalOpener, ReportsAMissingTerminal)
{
    test::ScopedEnv env;
    test::TempDir empty;
    // PATH leads to an empty folder as well, so that a terminal installed on the test machine
    // cannot be found there.
    env.set("PATH", empty.path().string());
    env.set("TERMINAL", (empty / "nothing").string());
    auto failure = platform::TerminalOpener::makeDefault()->open("/nonexistent/script");
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->noTerminal);
}

TEST(TerminalOpener, StartsTheChosenProgramDetached)
{
    test::ScopedEnv env;
    test::TempDir temp;
    // A stand-in "terminal" that records its arguments, its session, signals and descriptors;
    // the arguments file comes last, so once it is there everything is.
    const auto fakeTerminal = temp / "term";
    // The arguments are written under a temporary name and then renamed, so the file the test
    // waits for is complete as soon as it exists.
    test::writeText(fakeTerminal,
        "#!/bin/sh\n" + test::shellStatusInto("\"$0.status\"") + "\n"
        "ls -1 /proc/$$/fd > \"$0.fds\"\n"
        "printf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
    fs::permissions(fakeTerminal, fs::perms::owner_all);
    env.set("TERMINAL", fakeTerminal.string());
    {
        // Started from a process that ignores SIGPIPE and holds inheritable descriptors.
        test::MessyParent parent;
        EXPECT_FALSE(platform::TerminalOpener::makeDefault()->open("/some/script with space"));
    }
    const auto args = fakeTerminal.string() + ".args";
    // The opener does not wait for the program, so the files appear some time later. Waits up to
    // 1000 times 10 ms, about ten seconds; after that the comparison below fails.
    for (int i = 0; i < 1000 && !fs::exists(args); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // One argument per line: the path stays a single argument despite its spaces.
    EXPECT_EQ(test::readText(args), "-e\n/some/script with space\n");
    const std::string status = test::readText(fakeTerminal.string() + ".status");
    // Cuts one value out of the "Name:<tab>value" lines; the 2 covers the colon and the tab. For
    // "Pid:<tab>42" at position 0, the value starts at 5 and runs to the line's end. The first
    // match counts, which is right for Pid because its line comes before PPid.
    const auto field = [&](const std::string& name) {
        const size_t at = status.find(name + ":\t");
        return at == std::string::npos ? std::string("?") : status.substr(at + name.size() + 2, status.find('\n', at) - at - name.size() - 2);
    };
    EXPECT_EQ(field("NSsid"), field("Pid")) << "leads a session of its own";
    EXPECT_EQ(std::stoull(field("SigBlk"), nullptr, 16), 0u);
    // Signal n is bit n-1 of this hexadecimal mask, so the constant keeps signals 1 to 31 and
    // leaves out the real-time ones. An inherited ignored SIGPIPE, number 13, would show as
    // 0x1000.
    EXPECT_EQ(std::stoull(field("SigIgn"), nullptr, 16) & 0x7fffffffull, 0u) << "no standard signal left ignored";
    // The added line break lets the first line match too; with a break on both sides, 3 is not
    // found inside 13.
    const std::string fds = "\n" + test::readText(fakeTerminal.string() + ".fds");
    for (int fd : test::MessyParent::planted)
        EXPECT_EQ(fds.find("\n" + std::to_string(fd) + "\n"), std::string::npos) << fd;

    // A program the system cannot run is reported with exec's error.
    const auto broken = temp / "broken";
    // The literal is split because a hex escape takes in every hex digit after it, and the E of
    // ELF would count as one.
    test::writeText(broken, "\x7f" "ELF not really");
    fs::permissions(broken, fs::perms::owner_all);
    env.set("TERMINAL", broken.string());
    auto failure = platform::TerminalOpener::makeDefault()->open("/x");
    ASSERT_TRUE(failure);
    // The program was found but could not be started, so this must not be reported as a missing
    // terminal; the launcher shows the message to the user as it stands.
    EXPECT_FALSE(failure->noTerminal);
    EXPECT_FALSE(failure->message.empty());
}
