/*
 * Answers questions about running processes by reading /proc. Listing gathers the numeric folder
 * names, sorts them and then reads the stat file of each; the other lookups take a pid and open
 * one file or link in its folder. Nothing is kept between calls, so a pid from list() may be gone,
 * or name another process, when a later lookup uses it. Failed lookups come back as empty
 * optionals.
 */
#include "platform/ProcessTable.h"

#include "base/FileIO.h"
#include "base/Shell.h"
#include "platform/OpenFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace zelvo::platform {

namespace {

// Over-long files are to be cut at the limit rather than refused, so callers must cope with an
// incomplete tail; commandLine() does so by dropping an unterminated argument.
std::optional<std::string> readSmallFile(const std::string& path, size_t limit)
{
    return fileio::readFile(path, limit, fileio::OverLimit::truncate, O_NOFOLLOW);
}

// The range check follows each digit, so the value never exceeds INT_MAX * 10 + 9, which a 64-bit
// long holds. "2147483648" is refused at its last digit and "self" at its first letter.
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

// /proc/<pid>/stat: "pid (comm) state ppid ..."; the name may hold spaces and parentheses.
std::optional<ProcessRecord> readStat(int pid)
{
    auto text = readSmallFile("/proc/" + std::to_string(pid) + "/stat", 4096);
    if (!text)
        return std::nullopt;
    const size_t open = text->find('(');
    // The last ')' ends the name: "42 (a) b) S 1" gives the name "a) b", state S and parent 1,
    // where the first ')' would cut the name short and misread what follows.
    const size_t close = text->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    ProcessRecord record;
    record.pid = pid;
    record.shortName = text->substr(open + 1, close - open - 1);
    // After ") " come the state and the parent's id.
    const char* rest = text->c_str() + close + 1;
    char state = 0;
    int parent = 0;
    if (std::sscanf(rest, " %c %d", &state, &parent) != 2)
        return std::nullopt;
    record.parentPid = parent;
    return record;
}

class LinuxProcessTable final : public ProcessTable {
public:
    std::optional<std::vector<ProcessRecord>> list() override
    {
        DIR* dir = ::opendir("/proc");
        if (!dir)
            return std::nullopt;
        std::vector<int> pids;
        while (dirent* entry = ::readdir(dir)) {
            if (auto pid = parsePid(entry->d_name))
                pids.push_back(*pid);
        }
        ::closedir(dir);
        // readdir() promises no order, so the pids are put in ascending order here.
        std::sort(pids.begin(), pids.end());
        std::vector<ProcessRecord> records;
        records.reserve(pids.size());
        for (int pid : pids) {
            // A process that ended meanwhile is simply not listed.
            if (auto record = readStat(pid))
                records.push_back(std::move(*record));
        }
        // This process should find at least itself, so an empty result is reported as a failure,
        // not as a machine without processes.
        if (records.empty())
            return std::nullopt;
        return records;
    }

    std::optional<std::string> commandLine(int pid) override
    {
        auto area = readSmallFile("/proc/" + std::to_string(pid) + "/cmdline", 1 << 20);
        if (!area || area->empty())
            return std::nullopt;
        // Zero-terminated arguments; bytes after the last zero byte are not taken.
        std::string joined;
        size_t start = 0;
        // A separate flag is needed because the first argument may be empty, which leaves joined
        // empty too. The bytes "ls\0-l\0" become "ls -l".
        bool any = false;
        while (start < area->size()) {
            const size_t end = area->find('\0', start);
            if (end == std::string::npos)
                break;
            if (any)
                joined += ' ';
            joined += Shell::decodeUtf8(std::string_view(*area).substr(start, end - start));
            any = true;
            start = end + 1;
        }
        if (!any)
            return std::nullopt;
        return joined;
    }

    std::optional<std::string> executablePath(int pid) override
    {
        char buf[4096];
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
        // readlink() cuts a long target silently and adds no terminator, so a result that fills
        // the buffer is refused as possibly incomplete.
        if (n <= 0 || static_cast<size_t>(n) >= sizeof buf)
            return std::nullopt;
        return std::string(buf, static_cast<size_t>(n));
    }

    std::optional<std::string> launchedFrom(int pid) override
    {
        const auto cgroup = readSmallFile("/proc/" + std::to_string(pid) + "/cgroup", 64 * 1024);
        return cgroup ? OpenFiles::desktopIdFromCgroup(*cgroup) : std::nullopt;
    }

    int selfPid() override { return static_cast<int>(::getpid()); }
};

} // namespace

std::shared_ptr<ProcessTable> ProcessTable::makeDefault() { return std::make_shared<LinuxProcessTable>(); }

} // namespace zelvo::platform
