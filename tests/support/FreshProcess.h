#pragma once

// A test that needs another process starts a fresh copy of the test binary running only itself,
// instead of forking: a fork of a process with threads may inherit a lock some other thread held
// and hang. The copy learns its part from ZELVO_TEST_CHILD_ROLE and plays it where the test asks
// childRole(); everything else it shares with the test through files and the environment.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zelvo::test {

inline constexpr const char* kChildRoleVariable = "ZELVO_TEST_CHILD_ROLE";
// The descriptor a child writes its answer to, when the test asked for one.
inline constexpr int kChildAnswerFd = 3;

// The part this process plays when a test started it; empty in a test run of its own.
inline std::string childRole()
{
    const char* role = std::getenv(kChildRoleVariable);
    return role ? role : "";
}

// The full name of the running test, as --gtest_filter takes it.
inline std::string currentTestName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
}

struct ChildOptions {
    std::string role{};
    std::vector<std::pair<std::string, std::string>> env{}; // set in the child besides the role
    int answerFd = -1;    // becomes the child's descriptor 3
    bool quiet = true;    // the child's own test report is not shown
};

// Starts this test again in a fresh process; returns its id, or -1.
inline pid_t startThisTest(const ChildOptions& options)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind(std::string(kChildRoleVariable) + "=", 0) == 0)
            continue;
        bool replaced = false;
        for (const auto& [name, value] : options.env)
            replaced = replaced || entry.rfind(name + "=", 0) == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    environment.push_back(std::string(kChildRoleVariable) + "=" + options.role);
    for (const auto& [name, value] : options.env)
        environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + currentTestName();
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::vector<char*> argv{self.data(), filter.data(), disabled.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.quiet)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (options.answerFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.answerFd, kChildAnswerFd);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for the child without a deadline of its own (the suite's time-out bounds a hang): a slow
// machine only takes longer. Returns the exit status, or -signal when a signal ended it.
inline int waitForChild(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1000;
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

// Runs this test again in a fresh process and returns what it wrote to its answer descriptor.
inline std::string answerOfThisTest(const ChildOptions& given)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    ChildOptions options = given;
    options.answerFd = fds[1];
    const pid_t pid = startThisTest(options);
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (pid > 0)
        waitForChild(pid);
    return out;
}

// Writes a child's answer.
inline void answer(const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(kChildAnswerFd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// Thrown by a child once its part is done: the test body unwinds, so its folders are removed.
struct ChildDone {};

} // namespace zelvo::test
