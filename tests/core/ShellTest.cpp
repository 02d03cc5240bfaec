#include "MessyParent.h"
#include "TestEnv.h"
#include "base/Shell.h"
#include "base/Spawn.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <locale.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zelvo;

namespace {

const std::string kSh = "/bin/sh";

Shell::Result sh(const std::string& script, double timeout = 30, const std::optional<std::string>& input = std::nullopt,
    const std::optional<Shell::Environment>& env = std::nullopt)
{
    return Shell::run(kSh, {"-c", script}, timeout, input, env);
}

// Waits (without a time assertion) until a process no longer exists; kills it when it lingers.
bool goneEventually(pid_t pid)
{
    for (int i = 0; i < 500; ++i) {
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    return false;
}

pid_t firstLineAsPid(const std::string& text)
{
    return static_cast<pid_t>(std::stol(text.substr(0, text.find('\n'))));
}

} // namespace

TEST(Shell, ExitCodesAndOutput)
{
    struct Case { std::string script; int code; std::string out; std::string err; };
    const Case cases[] = {
        {"exit 0", 0, "", ""},
        {"exit 3", 3, "", ""},
        {"echo out; echo err >&2; exit 1", 1, "out\n", "err\n"},
        {"printf 'a\\377b'", 0, "a\xEF\xBF\xBD" "b", ""},       // invalid UTF-8 comes back replaced
        {"kill -KILL $$", SIGKILL, "", ""},                     // killed by a signal: the signal number
    };
    for (const auto& c : cases) {
        auto r = sh(c.script);
        EXPECT_EQ(r.code, c.code) << c.script;
        EXPECT_EQ(r.stdout, c.out) << c.script;
        EXPECT_EQ(r.stderr, c.err) << c.script;
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.ok(), c.code == 0);
    }
    // Arguments are handed over as they are, with no shell in between.
    auto r = Shell::run("/bin/echo", {"$HOME", "a b", "*"}, 10);
    EXPECT_EQ(r.stdout, "$HOME a b *\n");
}

TEST(Shell, LargeOutputOnBothStreamsIsComplete)
{
    auto r = sh("head -c 3000000 /dev/zero | tr '\\0' a; head -c 2000000 /dev/zero | tr '\\0' b >&2");
    ASSERT_TRUE(r.ok()) << r.stderr.substr(0, 200);
    EXPECT_EQ(r.stdout, std::string(3000000, 'a'));
    EXPECT_EQ(r.stderr, std::string(2000000, 'b'));
}

TEST(Shell, StandardInput)
{
    auto none = Shell::run("/bin/cat", {}, 10);
    EXPECT_TRUE(none.ok());
    EXPECT_EQ(none.stdout, "");

    auto some = Shell::run("/bin/cat", {}, 10, std::string("hello\nworld"));
    EXPECT_EQ(some.stdout, "hello\nworld");

    // More input than a pipe holds, echoed back while it is still being written.
    std::string big(1 << 20, 'x');
    auto echoed = Shell::run("/bin/cat", {}, 30, big);
    EXPECT_TRUE(echoed.ok());
    EXPECT_EQ(echoed.stdout.size(), big.size());

    // A program that never reads its input must not break the run (nor raise SIGPIPE here).
    auto ignored = sh("exit 0", 10, std::string(1 << 20, 'y'));
    EXPECT_TRUE(ignored.ok());
}

TEST(Shell, ProgramThatCannotStart)
{
    for (std::string program : {"/nonexistent/zelvo-no-such-program", "sh", "", "/dev/null", "/tmp"}) {
        auto r = Shell::run(program, {}, 5);
        EXPECT_EQ(r.code, -1) << program;
        EXPECT_EQ(r.stdout, "") << program;
        EXPECT_FALSE(r.stderr.empty()) << program;
        EXPECT_FALSE(r.timedOut) << program;
        EXPECT_EQ(ChildProcesses::shared().count(), 0u);
    }
}

TEST(Shell, TimeOutEndsTheWholeProcessGroup)
{
    // The shell ignores TERM, and so does its background child: only KILL ends them.
    auto r = sh("trap '' TERM; sleep 30 & echo $!; echo partial >&2; wait", 0.3);
    EXPECT_EQ(r.code, -1);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.stderr, "partial\n");
    ASSERT_FALSE(r.stdout.empty());
    EXPECT_TRUE(goneEventually(firstLineAsPid(r.stdout)));
    EXPECT_EQ(ChildProcesses::shared().count(), 0u);

    auto plain = Shell::run("/bin/sleep", {"30"}, 0.2);
    EXPECT_EQ(plain.code, -1);
    EXPECT_TRUE(plain.timedOut);
}

// Output that names files keeps its bytes; a run the caller stops ends the whole group as a
// time-out does, but is no time-out.
TEST(Shell, BytesAsWrittenAndARunTheCallerStops)
{
    const auto bytes = Shell::runBytes(kSh, {"-c", "printf '/a/\\377\\376 b\\n'; printf '\\377' >&2; exit 1"}, 30);
    EXPECT_EQ(bytes.code, 1);
    EXPECT_EQ(bytes.stdout, "/a/\xff\xfe b\n");
    EXPECT_EQ(bytes.stderr, "\xff");
    EXPECT_EQ(sh("printf '\\377'").stdout, "\xef\xbf\xbd") << "run repairs what is no UTF-8";

    // Stopped once the shell has started its child and said which it is.
    test::TempDir dir;
    const std::string started = (dir / "started").string();
    const auto stopped = Shell::runBytes(kSh, {"-c", "trap '' TERM; sleep 30 & echo $!; : > \"$0\"; wait", started}, 60,
        [&] { return ::access(started.c_str(), F_OK) == 0; });
    EXPECT_EQ(stopped.code, -1);
    EXPECT_FALSE(stopped.timedOut);
    EXPECT_FALSE(stopped.ok());
    ASSERT_FALSE(stopped.stdout.empty());
    EXPECT_TRUE(goneEventually(firstLineAsPid(stopped.stdout)));
    EXPECT_EQ(ChildProcesses::shared().count(), 0u);
}

TEST(Shell, DescendantHoldingThePipeDoesNotHoldTheCaller)
{
    // The descendant leaves the process group and keeps standard output open.
    auto finished = sh("setsid sleep 30 & echo $!", 60);
    ASSERT_FALSE(finished.stdout.empty());
    const pid_t first = firstLineAsPid(finished.stdout);
    EXPECT_EQ(finished.code, 0);
    EXPECT_FALSE(finished.timedOut);

    auto timed = sh("setsid sleep 30 & echo $!; sleep 30", 0.2);
    ASSERT_FALSE(timed.stdout.empty());
    const pid_t second = firstLineAsPid(timed.stdout);
    EXPECT_TRUE(timed.timedOut);

    ::kill(first, SIGKILL);
    ::kill(second, SIGKILL);
}

TEST(Shell, EnvironmentRules)
{
    test::ScopedEnv env;
    env.set("ZELVO_SHELL_PARENT", "from-parent");
    env.set("LANG", "C");
    env.set("LC_ALL", "POSIX");
    env.set("LANGUAGE", "zh_CN"); // would outrank LC_ALL for the child's messages

    struct Case {
        std::optional<Shell::Environment> extra;
        std::string lang, lcAll, parent, added, language;
    };
    const Case cases[] = {
        {std::nullopt, "en_US.UTF-8", "en_US.UTF-8", "from-parent", "", ""},
        {Shell::Environment{{"LC_ALL", "de_DE.UTF-8"}}, "en_US.UTF-8", "de_DE.UTF-8", "from-parent", "", ""},
        {Shell::Environment{{"LANG", "fr_FR.UTF-8"}, {"ZELVO_SHELL_ADDED", "x"}}, "fr_FR.UTF-8", "en_US.UTF-8",
            "from-parent", "x", ""},
        {Shell::Environment{{"ZELVO_SHELL_PARENT", "replaced"}}, "en_US.UTF-8", "en_US.UTF-8", "replaced", "", ""},
        {Shell::Environment{{"LANGUAGE", "de"}}, "en_US.UTF-8", "en_US.UTF-8", "from-parent", "", "de"},
    };
    for (auto c : cases) {
        // The default is the locale children run in (see ChildLocaleIsInstalledAndUTF8).
        for (std::string* value : {&c.lang, &c.lcAll})
            if (*value == "en_US.UTF-8")
                *value = Spawn::childLocale();
        auto r = Shell::run(kSh, {"-c", "printf '%s|%s|%s|%s|%s' \"$LANG\" \"$LC_ALL\" \"$ZELVO_SHELL_PARENT\" "
                                        "\"$ZELVO_SHELL_ADDED\" \"$LANGUAGE\""},
            10, std::nullopt, c.extra);
        EXPECT_EQ(r.stdout, c.lang + "|" + c.lcAll + "|" + c.parent + "|" + c.added + "|" + c.language);
    }
}

// The locale children get is one the machine has, in UTF-8: English where installed, else C.UTF-8.
TEST(Shell, ChildLocaleIsInstalledAndUTF8)
{
    const std::string locale = Spawn::childLocale();
    EXPECT_TRUE(locale == "en_US.UTF-8" || locale == "C.UTF-8") << locale;
    const locale_t english = ::newlocale(LC_ALL_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
    EXPECT_EQ(locale == "en_US.UTF-8", english != nullptr);
    if (english)
        ::freelocale(english);
    // The program itself finds the locale: no complaint, and UTF-8 text.
    const auto r = Shell::run("/usr/bin/locale", {"charmap"}, 10);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.stdout, "UTF-8\n");
    EXPECT_EQ(r.stderr, "");
}

namespace {

std::set<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::set<std::string> out;
    for (std::string word; in >> word;)
        out.insert(word);
    return out;
}

} // namespace

TEST(Shell, ChildrenStartWithNothingOfOurs)
{
    test::MessyParent parent;
    ASSERT_EQ(::fcntl(77, F_GETFD), 0) << "the planted descriptor is inheritable";
    // ls lists its own descriptors: the three standard ones and the folder it reads.
    const auto fds = Shell::run("/bin/ls", {"-1", "/proc/self/fd"}, 10);
    EXPECT_EQ(words(fds.stdout), (std::set<std::string>{"0", "1", "2", "3"}));
    // No signal blocked and none of the standard ones (1 to 31) ignored. (The C library's own real-time
    // signals are its business: it ignores them across posix_spawn and sets them up again.)
    const auto signals = Shell::run("/bin/grep", {"-E", "^Sig(Ign|Blk):", "/proc/self/status"}, 10);
    const auto mask = [&](const std::string& name) {
        const size_t at = signals.stdout.find(name + ":\t");
        return at == std::string::npos ? ~0ull : std::stoull(signals.stdout.substr(at + name.size() + 2, 16), nullptr, 16);
    };
    EXPECT_EQ(mask("SigBlk"), 0u) << signals.stdout;
    EXPECT_EQ(mask("SigIgn") & 0x7fffffffull, 0u) << signals.stdout;
    // A child writing into a closed pipe dies of SIGPIPE (status 128 + 13), as started from a shell.
    const auto pipe = Shell::run(kSh, {"-c", "(yes; echo $? >&2) | head -c 1 >/dev/null"}, 10);
    EXPECT_EQ(pipe.stderr, "141\n");
}

TEST(ChildProcesses, KillAllEndsRunningChildren)
{
    ChildProcesses::shared().killAll(); // nothing registered: nothing happens
    EXPECT_EQ(ChildProcesses::shared().count(), 0u);

    Shell::Result result;
    std::jthread runner([&] { result = Shell::run("/bin/sleep", {"30"}, 60); });
    while (ChildProcesses::shared().count() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ChildProcesses::shared().killAll();
    EXPECT_EQ(ChildProcesses::shared().count(), 0u);
    runner.join();
    // TERM and KILL are sent together; either ends it.
    EXPECT_TRUE(result.code == SIGTERM || result.code == SIGKILL) << result.code;
    EXPECT_FALSE(result.timedOut);
}

TEST(Shell, RunAsync)
{
    auto r = Shell::runAsync("/bin/echo", {"async"}, 10).get();
    EXPECT_EQ(r.stdout, "async\n");
}
