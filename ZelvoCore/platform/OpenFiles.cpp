/*
 * Builds a picture of which files this user's processes hold, taken from /proc. The snapshot walks
 * the process table, drops processes of other users, names each remaining one from its control
 * group, then gathers the paths of its program, its descriptors and its mappings into one list.
 * Paths from these three sources pass through the same filter, so they come out absolute and
 * without the deletion mark. The same path and pid can appear more than once, since the sources
 * are not compared with each other. Processes come and go during the walk, so a failed read of one
 * process skips that item and does not fail the snapshot.
 */
#include "platform/OpenFiles.h"

#include "base/CancelToken.h"

#include "base/FileIO.h"
#include "platform/ProcessTable.h"
#include "text/PathText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace zelvo::platform {

namespace {
namespace held {

constexpr std::string_view kDeletedMark = " (deleted)";

std::optional<std::string> readProcFile(const std::string& path, size_t limit)
{
    return fileio::readFile(path, limit, fileio::OverLimit::truncate, O_NOFOLLOW);
}

std::optional<std::string> readLink(const std::string& link)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    // readlink adds no terminator and does not report a cut: a target that fills the buffer may be
    // incomplete, so it counts as unreadable. The string is therefore built from the returned
    // length.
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

void addOpenFiles(int pid, std::vector<HeldFile>& out)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        // Drops "." and ".."; the other names are descriptor numbers.
        if (entry->d_name[0] == '.')
            continue;
        // A descriptor can be closed between the listing and this call; the link is then gone and
        // the entry is passed over.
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
    // Holds the target of the previous line with a path, as the segments of one file usually
    // follow each other. Only neighbours are compared: lines for a, a, b, a add a, b, a.
    std::string last;
    size_t start = 0;
    while (start < maps->size()) {
        size_t end = maps->find('\n', start);
        if (end == std::string::npos)
            end = maps->size();
        const std::string_view line(maps->data() + start, end - start);
        start = end + 1;
        // The fields before the path (addresses, permissions, offset, device, inode) hold no
        // slash, so the first one starts the path, and spaces inside the path survive. Anonymous
        // memory and names such as [heap] have none and are skipped.
        const size_t slash = line.find('/');
        if (slash == std::string_view::npos)
            continue;
        std::string target(line.substr(slash));
        if (target == last)
            continue;
        // Copied before the move below empties the target, and with any deletion mark still on, so
        // that it compares equal to the next raw line.
        last = target;
        if (auto path = heldPath(std::move(target)))
            out.push_back({std::move(*path), pid});
    }
}

class LinuxOpenFiles final : public OpenFiles {
public:
    std::optional<Snapshot> snapshot() override
    {
        const auto table = ProcessTable::current();
        const auto records = table->list();
        if (!records)
            return std::nullopt;
        Snapshot out;
        out.selfPid = table->selfPid();
        const uid_t uid = ::getuid();
        for (const ProcessRecord& record : *records) {
            // A stopped batch has no use for the rest: none, as when nothing could be read.
            if (CancelScope::stopRequested())
                return std::nullopt;
            // A process that ended meanwhile, or another user's, is simply not listed.
            struct stat st {};
            const std::string folder = "/proc/" + std::to_string(record.pid);
            if (::stat(folder.c_str(), &st) != 0 || st.st_uid != uid)
                continue;
            const auto cgroup = readProcFile(folder + "/cgroup", 64 * 1024);
            const auto desktopId = cgroup ? desktopIdFromCgroup(*cgroup) : std::nullopt;
            out.processes.push_back({record.pid, record.parentPid, record.shortName, desktopId ? *desktopId : record.shortName});
            // The link of a program replaced while running carries the deletion mark too, so it
            // goes through the same filter.
            if (auto program = readLink(folder + "/exe"))
                if (auto path = heldPath(std::move(*program)))
                    out.files.push_back({std::move(*path), record.pid});
            addOpenFiles(record.pid, out.files);
            addMappedFiles(record.pid, out.files);
        }
        return out;
    }
};

// Turns each "\x" followed by two hex digits into that byte, so "a\x2db" becomes "a-b". An
// incomplete or malformed escape is copied as it stands.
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
                // Together with the loop's own increment this passes the four characters of the
                // escape.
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

// Traced example: "0::/user.slice/app-gnome-org.example.App-4242.scope" gives the unit
// "app-gnome-org.example.App-4242.scope", then "app-gnome-org.example.App" without suffix and
// random part, then "org.example.App" after the last dash.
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
            // In "app-4242.scope" the last dash is the one at index 3, part of the "app-" prefix,
            // so there is no id before the random part.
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
        // Unescaping has to come last: an earlier "\x2d" turned into a dash would be taken for a
        // separator.
        return held::unescapeUnitName(id);
    }
    return std::nullopt;
}

std::shared_ptr<OpenFiles> OpenFiles::makeDefault() { return std::make_shared<held::LinuxOpenFiles>(); }

} // namespace zelvo::platform
