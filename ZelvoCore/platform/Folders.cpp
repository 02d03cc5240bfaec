#include "platform/Folders.h"

#include "platform/HomeLayout.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::platform {

namespace {

std::optional<std::string> absoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value && value[0] == '/')
        return std::string(value);
    return std::nullopt;
}

// True when `path` is a real folder (no symbolic link) owned by this user and closed to everyone else.
// A folder of ours that others could enter is refused, never narrowed: what they left in it while it
// was open would stay, and another copy of us that looked before the narrowing chose elsewhere.
bool isPrivateFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    ::close(fd);
    return ok;
}

// "/home/ada/" names the same folder as "/home/ada"; callers compare and join home paths as text.
std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string systemTemporary()
{
    if (auto dir = absoluteEnv("TMPDIR"))
        return *dir;
    return "/tmp";
}

class LinuxFolders final : public Folders {
public:
    std::string home() override
    {
        if (auto home = absoluteEnv("HOME"))
            return withoutTrailingSlashes(*home);
        std::vector<char> buffer(16384);
        passwd pw {};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
            && found->pw_dir[0] == '/')
            return withoutTrailingSlashes(found->pw_dir);
        return "/";
    }

    std::optional<std::string> applicationSupport() override
    {
        return HomeLayout::resolve(home(), HomeLayout::processEnvironment()).dataHome;
    }

    std::optional<std::string> logs() override
    {
        return HomeLayout::resolve(home(), HomeLayout::processEnvironment()).stateHome;
    }

    std::optional<std::string> userTemporary() override
    {
        if (auto runtime = absoluteEnv("XDG_RUNTIME_DIR"); runtime && isPrivateFolder(*runtime))
            return runtime;

        // A per-user name under the shared temporary folder; another user may have taken it first,
        // so it is used only when it really is ours.
        const std::string shared = systemTemporary() + "/zelvo-" + std::to_string(::geteuid());
        if (::mkdir(shared.c_str(), 0700) == 0 || errno == EEXIST)
            if (isPrivateFolder(shared))
                return shared;

        // Otherwise a fresh private folder, kept for the rest of the process.
        std::lock_guard lock(m_lock);
        if (m_fallback.empty() || !isPrivateFolder(m_fallback)) {
            std::string pattern = shared + "-XXXXXX";
            if (!::mkdtemp(pattern.data()))
                return std::nullopt;
            m_fallback = pattern;
        }
        return m_fallback;
    }

private:
    std::mutex m_lock;
    std::string m_fallback;
};

} // namespace

std::shared_ptr<Folders> Folders::makeDefault()
{
    return std::make_shared<LinuxFolders>();
}

} // namespace zelvo::platform
