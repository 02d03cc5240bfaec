#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <grp.h>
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

} // namespace zelvo::test
