#include "apps/DpkgDatabase.h"

#include "base/CancelToken.h"
#include "base/FolderListing.h"
#include "platform/HomeLayout.h"
#include "platform/PackageDatabase.h"
#include "text/PathText.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace zelvo::DpkgDatabase {

namespace {

// Desktop-file ids may lie in subfolders of an applications folder ("kde4/tool.desktop").
constexpr int kFolderDepth = 4;
// After a failed question the answer is "not known" for a while, not a new dpkg-query per entry.
constexpr auto kRetryAfterFailure = std::chrono::seconds(30);

// Which file lies at a path: a file dpkg installs anew (and every upgrade or reinstall does) has
// another inode and change time.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t changedNanos = 0;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino, static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

struct Known {
    Identity identity;
    std::optional<Package> owner;
};

// The answers for one system root, from one backend.
struct Answers {
    std::shared_ptr<platform::PackageDatabase> backend;
    std::map<std::string, Known> entries; // entry path on the system -> what dpkg said of it
    std::optional<std::chrono::steady_clock::time_point> failedAt;
};

std::mutex& cacheLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, Answers>& cache()
{
    static std::map<std::string, Answers> answers;
    return answers;
}

void collectEntries(const std::string& folder, int depth, std::vector<std::string>& out)
{
    for (const std::string& name : FolderListing::names(folder)) {
        const std::string path = folder + "/" + name;
        if (PathText::endsWith(name, ".desktop")) {
            out.push_back(path);
        } else if (depth > 0) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                collectEntries(path, depth - 1, out);
        }
    }
}

// Every desktop entry in the system's applications folders (the user's own are no package's), as
// paths on the system, `asked` among them.
std::vector<std::string> systemEntries(const HomeLayout& layout, const std::string& asked)
{
    std::vector<std::string> found;
    for (const std::string& folder : layout.applicationFolders()) {
        const bool system = layout.systemRoot.empty() ? !PathText::startsWith(folder, layout.home + "/")
                                                      : PathText::startsWith(folder, layout.systemRoot + "/");
        if (system && folder != layout.desktopEntries())
            collectEntries(folder, kFolderDepth, found);
    }
    std::vector<std::string> out{asked};
    for (std::string& path : found)
        if (path = path.substr(layout.systemRoot.size()); path != asked)
            out.push_back(std::move(path));
    return out;
}

Package fromRecord(const platform::InstalledPackage& record)
{
    return Package{record.name, record.version, record.installedBytes, record.filesChanged};
}

} // namespace

std::optional<Package> ownerOfEntry(const HomeLayout& layout, const std::string& entryPath)
{
    const auto identity = PathText::endsWith(entryPath, ".desktop") ? identityOf(layout.systemRoot + entryPath) : std::nullopt;
    if (!identity)
        return std::nullopt;
    const auto backend = platform::PackageDatabase::current();
    std::lock_guard guard(cacheLock());
    Answers& answers = cache()[layout.systemRoot];
    if (answers.backend != backend)
        answers = Answers{backend, {}, std::nullopt};
    if (const auto it = answers.entries.find(entryPath); it != answers.entries.end() && it->second.identity == *identity)
        return it->second.owner;
    if (answers.failedAt && std::chrono::steady_clock::now() - *answers.failedAt < kRetryAfterFailure)
        return std::nullopt;

    // One question for every entry of the system: the scan asks for each in turn. Identities are
    // taken before the question, so an entry written meanwhile is asked again next time.
    const std::vector<std::string> paths = systemEntries(layout, entryPath);
    std::map<std::string, Identity> identities;
    for (const std::string& path : paths)
        if (const auto id = identityOf(layout.systemRoot + path))
            identities.emplace(path, *id);
    identities[entryPath] = *identity;
    const auto owners = backend->owners(layout.systemRoot, paths);
    if (!owners) {
        // A stopped scan tells nothing of the package manager: the next one asks again.
        if (!CancelScope::stopRequested())
            answers.failedAt = std::chrono::steady_clock::now();
        return std::nullopt;
    }
    answers.failedAt.reset();
    answers.entries.clear();
    for (const auto& [path, id] : identities) {
        const auto owner = owners->byPath.find(path);
        answers.entries[path] = Known{id, owner != owners->byPath.end() ? std::optional(fromRecord(owner->second)) : std::nullopt};
    }
    return answers.entries[entryPath].owner;
}

} // namespace zelvo::DpkgDatabase
