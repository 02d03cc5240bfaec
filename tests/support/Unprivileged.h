#pragma once

#include "FreshProcess.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace zelvo::test {

inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNogroupGid = 65534;

// Takes on the user nobody where file permissions count (real and effective ids, no groups) while
// keeping root as the saved id, so the process can return to root afterwards and remove what its
// test made. Every thread of the process changes with it.
class AsNobody {
public:
    AsNobody()
    {
        const int count = ::getgroups(0, nullptr);
        m_groups.resize(count > 0 ? static_cast<size_t>(count) : 0);
        if (count > 0 && ::getgroups(count, m_groups.data()) != count)
            m_groups.clear();
        m_active = ::setgroups(0, nullptr) == 0 && ::setresgid(kNogroupGid, kNogroupGid, 0) == 0
            && ::setresuid(kNobodyUid, kNobodyUid, 0) == 0;
    }
    ~AsNobody()
    {
        [[maybe_unused]] const bool back = ::setresuid(0, 0, 0) == 0 && ::setresgid(0, 0, 0) == 0
            && ::setgroups(m_groups.size(), m_groups.data()) == 0;
    }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;
    bool active() const { return m_active; }

private:
    std::vector<gid_t> m_groups;
    bool m_active = false;
};

// Runs `body` where file permissions apply and returns what it answered: as the user nobody
// (every thread of this process with it, root kept as the saved id and taken back afterwards) when
// this process is root, else as it is. Nothing is forked: the body works on the test's own tree
// and state, and no child can hang on a lock another thread held at a fork. None when the ids
// could not be changed.
inline std::optional<std::string> answerAsNobody(const std::function<std::string()>& body)
{
    if (::geteuid() != 0)
        return body();
    AsNobody nobody;
    if (!nobody.active())
        return std::nullopt;
    return body();
}

// The same for a check that passes or fails (false when the ids could not be changed).
inline bool runUnprivileged(const std::function<bool()>& check)
{
    if (::geteuid() != 0)
        return check();
    AsNobody nobody;
    return nobody.active() && check();
}

inline constexpr const char* kOrdinaryUserRole = "ordinary-user";
// The exit status of a copy that could not give up root.
inline constexpr int kCannotDropRoot = 97;

// A copy of the test binary started in the ordinary-user role is the user nobody for good from
// before main on: every folder it makes and every thread it starts belong to that user, and there
// is no way back to root. It stays dumpable, so the leak checker can still stop its threads.
inline const bool kOrdinaryUserFromTheStart = [] {
    if (childRole() != kOrdinaryUserRole)
        return false;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNogroupGid, kNogroupGid, kNogroupGid) != 0
        || ::setresuid(kNobodyUid, kNobodyUid, kNobodyUid) != 0) {
        std::fprintf(stderr, "could not give up root\n");
        std::_Exit(kCannotDropRoot);
    }
    ::prctl(PR_SET_DUMPABLE, 1);
    return true;
}();

// For a check of what an ordinary user sees that starts threads of its own (the walks): as root,
// runs this test again in a fresh copy that is the user nobody from its start, and waits for it
// without a deadline of its own; the copy makes its own tree and reports its own failures. Gives
// the copy's exit status (0 when it passed), or none when this process is not root and the test
// runs as it is.
inline std::optional<int> runThisTestAsOrdinaryUser()
{
    if (kOrdinaryUserFromTheStart || ::geteuid() != 0)
        return std::nullopt;
    ChildOptions options;
    options.role = kOrdinaryUserRole;
    options.quiet = false;
    const pid_t pid = startThisTest(options);
    return pid > 0 ? waitForChild(pid) : -1000;
}

} // namespace zelvo::test

// At the top of a test that is to run as the user nobody: as root, runs the test in such a copy,
// reports how it ended and returns; in the copy (or when not root) the test goes on.
#define ZELVO_RUN_AS_ORDINARY_USER()                                                                      \
    if (const auto ordinaryUserStatus = ::zelvo::test::runThisTestAsOrdinaryUser()) {                    \
        if (*ordinaryUserStatus == ::zelvo::test::kCannotDropRoot)                                        \
            GTEST_SKIP() << "this process cannot give up root here";                                     \
        EXPECT_EQ(*ordinaryUserStatus, 0) << "the copy run as the user nobody failed; its report is above"; \
        return;                                                                                           \
    }
