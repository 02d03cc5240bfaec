/*
 * Finds the lister by testing fixed paths in order, and runs whatever program the caller names;
 * run() does no lookup or check of its own.
 */
#include "platform/Lsof.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::platform {

namespace {

// Known install locations, most likely first. A search path could hand us someone else's program.
constexpr const char* kLsofLocations[] = {"/usr/bin/lsof", "/usr/sbin/lsof", "/bin/lsof", "/sbin/lsof"};

bool isExecutableFile(const char* path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes. The S_ISREG test matters
    // because directories usually carry execute permission too and would pass access alone.
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, X_OK) == 0;
}

class LinuxLsof final : public Lsof {
public:
    std::optional<std::string> lsofProgram() override
    {
        for (const char* path : kLsofLocations) {
            if (isExecutableFile(path))
                return std::string(path);
        }
        return std::nullopt;
    }

    std::string sudoProgram() override { return "/usr/bin/sudo"; }

    Shell::Result run(const std::string& program, const std::vector<std::string>& args, double timeout) override
    {
        return Shell::run(program, args, timeout);
    }
};

} // namespace

std::shared_ptr<Lsof> Lsof::makeDefault() { return std::make_shared<LinuxLsof>(); }

} // namespace zelvo::platform
