/*
 * Resolves a tool to a path, tests that path on disk and only then hands it to Shell::run. The
 * check and the start both go through the virtual path(), so an entry given to makeWithPaths
 * governs the two alike.
 */
#include "platform/SystemTools.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::platform {

namespace {

class PathTools final : public SystemTools {
public:
    explicit PathTools(std::map<Tool, std::string> paths) : m_paths(std::move(paths)) {}

    std::string path(Tool tool) override
    {
        if (auto it = m_paths.find(tool); it != m_paths.end())
            return it->second;
        // There are just two outcomes here: a third enumerator without a map entry would get
        // flatpak's path.
        return tool == Tool::systemctl ? "/usr/bin/systemctl" : "/usr/bin/flatpak";
    }

private:
    std::map<Tool, std::string> m_paths;
};

} // namespace

bool SystemTools::available(Tool tool)
{
    const std::string program = path(tool);
    struct stat st {};
    // stat follows links, so a link to a program counts; S_ISREG keeps out folders, which can pass
    // X_OK too.
    return !program.empty() && program.front() == '/' && ::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode)
        && ::access(program.c_str(), X_OK) == 0;
}

Shell::Result SystemTools::run(Tool tool, const std::vector<std::string>& args, double timeout,
    const std::optional<Shell::Environment>& env)
{
    if (!available(tool))
        return Shell::Result{-1, "", path(tool) + ": not installed", false};
    return Shell::run(path(tool), args, timeout, std::nullopt, env);
}

std::shared_ptr<SystemTools> SystemTools::makeDefault() { return std::make_shared<PathTools>(std::map<Tool, std::string>{}); }

std::shared_ptr<SystemTools> SystemTools::makeWithPaths(std::map<Tool, std::string> paths)
{
    return std::make_shared<PathTools>(std::move(paths));
}

} // namespace zelvo::platform
