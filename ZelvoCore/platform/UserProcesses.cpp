/*
 * Builds a snapshot of this user's processes from the process table and /proc, then reopens single
 * entries of it on request. Processes may exit between two reads, so a missing executable link
 * drops the entry, while a missing Flatpak or AppImage detail just leaves its field empty. Links
 * pass through executableOf() on every route, which lets list(), open() and selfExecutable() yield
 * paths that compare as plain strings.
 */
#include "platform/UserProcesses.h"

#include "base/FileIO.h"
#include "platform/ProcessTable.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::platform {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";
// Where the AppImage runtime mounts the image it runs; its processes carry the image's path.
constexpr std::string_view kAppImageMounts = "/tmp/.mount_";

std::string procPath(int pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }

bool ownedByUs(int pid)
{
    struct stat st {};
    // A process already gone fails the stat and counts as not ours.
    return ::stat(procPath(pid, "").c_str(), &st) == 0 && st.st_uid == ::getuid();
}

// The "name=" of the "[Application]" group of the sandbox's .flatpak-info.
std::optional<std::string> flatpakIdOf(int pid)
{
    // The path leads into the process's own root, where the name could belong to a FIFO;
    // O_NONBLOCK keeps the open from hanging on it.
    auto text = fileio::readFile(procPath(pid, "root/.flatpak-info"), 64 * 1024, fileio::OverLimit::truncate, O_NONBLOCK);
    if (!text)
        return std::nullopt;
    bool inApplication = false;
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos)
            end = text->size();
        std::string line = text->substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.front() == '[') {
            // Any other header ends the group, so a "name=" in a later group is not taken for the
            // id.
            inApplication = line == "[Application]";
            continue;
        }
        if (inApplication && line.rfind("name=", 0) == 0)
            return line.substr(5);
    }
    return std::nullopt;
}

std::optional<std::string> appImageOf(int pid)
{
    auto env = fileio::readFile(procPath(pid, "environ"), 1 << 20, fileio::OverLimit::truncate, O_NONBLOCK);
    if (!env)
        return std::nullopt;
    size_t start = 0;
    while (start < env->size()) {
        size_t end = env->find('\0', start);
        if (end == std::string::npos)
            end = env->size();
        // Entries end in NUL and are matched from their first byte, so "MYAPPIMAGE=" does not
        // count. "APPIMAGE=/a/b" at start 20 has end 33 and gives the 4 bytes from 29; an empty
        // value is passed over.
        if (env->compare(start, 9, "APPIMAGE=") == 0 && end > start + 9)
            return env->substr(start + 9, end - start - 9);
        start = end + 1;
    }
    return std::nullopt;
}

class LinuxUserProcesses final : public UserProcesses {
public:
    std::vector<RunningProcess> list() override
    {
        auto table = ProcessTable::current();
        std::vector<RunningProcess> out;
        auto records = table->list();
        if (!records)
            return out;
        const int self = table->selfPid();
        for (const auto& record : *records) {
            if (record.pid == self || !ownedByUs(record.pid))
                continue;
            auto link = table->executablePath(record.pid);
            if (!link)
                continue;
            RunningProcess process;
            process.pid = record.pid;
            process.executable = executableOf(*link);
            process.flatpakId = flatpakIdOf(record.pid);
            // Children inherit the variable, so an ordinary program launched from an AppImage
            // carries it too; the mount prefix limits the lookup to programs inside the image.
            if (process.executable.rfind(kAppImageMounts, 0) == 0)
                process.appImage = appImageOf(record.pid);
            out.push_back(std::move(process));
        }
        return out;
    }

    std::shared_ptr<ProcessHandle> open(const RunningProcess& process) override
    {
        // The id may have been handed to another process since the listing: the handle is kept
        // only when the process behind it still runs the same program.
        return openProcessHandle(process.pid, [&] {
            auto link = ProcessTable::current()->executablePath(process.pid);
            // Cutting the suffix here as well keeps a match when the program file was deleted
            // after the listing.
            return link && executableOf(*link) == process.executable;
        });
    }

    std::optional<std::string> selfExecutable() override
    {
        auto table = ProcessTable::current();
        auto link = table->executablePath(table->selfPid());
        return link ? std::optional(executableOf(*link)) : std::nullopt;
    }
};

} // namespace

std::string UserProcesses::executableOf(std::string link)
{
    // "/opt/app (deleted)" shrinks from 18 to 8 characters; a link that is nothing but the suffix
    // stays whole, so the result is not emptied.
    if (link.size() > kDeletedSuffix.size() && link.ends_with(kDeletedSuffix))
        link.resize(link.size() - kDeletedSuffix.size());
    return link;
}

std::shared_ptr<UserProcesses> UserProcesses::makeDefault() { return std::make_shared<LinuxUserProcesses>(); }

} // namespace zelvo::platform
