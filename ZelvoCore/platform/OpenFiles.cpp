#include "platform/OpenFiles.h"

#include "FileIO.h"
#include "PathText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

namespace zelvo::platform {

namespace {
namespace held {

constexpr std::string_view kDeletedMark = " (deleted)";

std::optional<std::string> readProcFile(const std::string& path, size_t limit)
{
    return fileio::readFile(path, limit, fileio::OverLimit::truncate, O_NOFOLLOW);
}

std::optional<int> parsePid(const char* name)
{
    if (!*name)
        return std::nullopt;
    long value = 0;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9')
            return std::nullopt;
        value = value * 10 + (*p - '0');
        if (value > INT_MAX)
            return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<std::string> readLink(const std::string& link)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer)
        return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
}

// A file path as the kernel names it: absolute, with the mark of a file deleted since it was
// opened taken off (the process still holds its place).
std::optional<std::string> heldPath(std::string target)
{
    if (!target.starts_with('/'))
        return std::nullopt; // sockets, pipes, anonymous inodes
    if (target.ends_with(kDeletedMark))
        target.resize(target.size() - kDeletedMark.size());
    return target;
}

// "pid (comm) state ppid ..."; the name may hold spaces and parentheses.
bool readStat(int pid, HoldingProcess& process)
{
    const auto text = readProcFile("/proc/" + std::to_string(pid) + "/stat", 4096);
    if (!text)
        return false;
    const size_t open = text->find('(');
    const size_t close = text->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    process.pid = pid;
    process.shortName = text->substr(open + 1, close - open - 1);
    char state = 0;
    int parent = 0;
    if (std::sscanf(text->c_str() + close + 1, " %c %d", &state, &parent) != 2)
        return false;
    process.parentPid = parent;
    return true;
}

void addOpenFiles(int pid, std::vector<HeldFile>& out)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        if (auto target = readLink(folder + "/" + entry->d_name))
            if (auto path = heldPath(std::move(*target)))
                out.push_back({std::move(*path), pid});
    }
    ::closedir(dir);
}

// The file-backed mappings: the sixth field of each line of /proc/<pid>/maps, each file once.
void addMappedFiles(int pid, std::vector<HeldFile>& out)
{
    const auto maps = readProcFile("/proc/" + std::to_string(pid) + "/maps", 64 << 20);
    if (!maps)
        return;
    std::string last;
    size_t start = 0;
    while (start < maps->size()) {
        size_t end = maps->find('\n', start);
        if (end == std::string::npos)
            end = maps->size();
        const std::string_view line(maps->data() + start, end - start);
        start = end + 1;
        const size_t slash = line.find('/');
        if (slash == std::string_view::npos)
            continue;
        std::string target(line.substr(slash));
        if (target == last)
            continue;
        last = target;
        if (auto path = heldPath(std::move(target)))
            out.push_back({std::move(*path), pid});
    }
}

class LinuxOpenFiles final : public OpenFiles {
public:
    std::optional<Snapshot> snapshot() override
    {
        DIR* proc = ::opendir("/proc");
        if (!proc)
            return std::nullopt;
        std::vector<int> pids;
        while (const dirent* entry = ::readdir(proc))
            if (auto pid = parsePid(entry->d_name))
                pids.push_back(*pid);
        ::closedir(proc);
        if (pids.empty())
            return std::nullopt;

        Snapshot out;
        out.selfPid = static_cast<int>(::getpid());
        const uid_t uid = ::getuid();
        for (int pid : pids) {
            // A process that ended meanwhile is simply not listed.
            struct stat st {};
            const std::string folder = "/proc/" + std::to_string(pid);
            if (::stat(folder.c_str(), &st) != 0 || st.st_uid != uid)
                continue;
            HoldingProcess process;
            if (!readStat(pid, process))
                continue;
            const auto cgroup = readProcFile(folder + "/cgroup", 64 * 1024);
            const auto desktopId = cgroup ? desktopIdFromCgroup(*cgroup) : std::nullopt;
            process.name = desktopId ? *desktopId : process.shortName;
            out.processes.push_back(std::move(process));
            if (auto program = readLink(folder + "/exe"))
                if (auto path = heldPath(std::move(*program)))
                    out.files.push_back({std::move(*path), pid});
            addOpenFiles(pid, out.files);
            addMappedFiles(pid, out.files);
        }
        return out;
    }
};

std::string unescapeUnitName(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const std::string hex(text.substr(i + 2, 2));
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) {
                out += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace held
} // namespace

std::optional<std::string> OpenFiles::desktopIdFromCgroup(std::string_view cgroupFile)
{
    // The unified hierarchy's line is "0::<path>"; its last folder is the unit.
    for (const std::string& line : PathText::split(cgroupFile, '\n')) {
        if (!line.starts_with("0::"))
            continue;
        std::string_view unit = line;
        unit = unit.substr(unit.rfind('/') + 1);
        if (!unit.starts_with("app-"))
            return std::nullopt;
        if (unit.ends_with(".scope")) {
            unit.remove_suffix(6);
            const size_t random = unit.rfind('-');
            if (random == std::string_view::npos || random < 4)
                return std::nullopt;
            unit = unit.substr(0, random);
        } else if (unit.ends_with(".service")) {
            unit.remove_suffix(8);
            if (const size_t at = unit.find('@'); at != std::string_view::npos)
                unit = unit.substr(0, at);
        } else {
            return std::nullopt;
        }
        // "app-<id>" or "app-<launcher>-<id>": dashes inside the id are escaped, so the id is
        // the last piece.
        const std::string_view id = unit.substr(unit.rfind('-') + 1);
        if (id.empty())
            return std::nullopt;
        return held::unescapeUnitName(id);
    }
    return std::nullopt;
}

std::shared_ptr<OpenFiles> OpenFiles::makeDefault() { return std::make_shared<held::LinuxOpenFiles>(); }

} // namespace zelvo::platform
