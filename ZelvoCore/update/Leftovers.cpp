#include "update/Leftovers.h"

#include "base/WriterTag.h"
#include "platform/Folders.h"
#include "safety/SafeDelete.h"
#include "store/AppPaths.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <functional>

namespace zelvo::Leftovers {

namespace {

namespace fs = std::filesystem;

// Untagged names of earlier versions: a day is far beyond any write, unpack or staging of theirs.
constexpr std::time_t kUntaggedAge = 24 * 60 * 60;

bool isHex(std::string_view text, bool upper)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f'))))
            return false;
    return !text.empty();
}

bool isUuid(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isHex(text.substr(i, 1), true))
            return false;
    }
    return true;
}

// What a name in one of the folders is: a leftover of a dead writer, an old untagged one, or neither.
using Judge = std::function<bool(std::string_view name, const struct stat& st)>;

bool old(const struct stat& st) { return std::time(nullptr) - st.st_mtime >= kUntaggedAge; }

// "<document>.<pid>-<16 hex>.tmp", or the untagged "<document>.<16 hex>.tmp" of earlier versions.
bool staleStoreTemporary(std::string_view name, const struct stat& st)
{
    if (!S_ISREG(st.st_mode) || !name.ends_with(".tmp"))
        return false;
    const std::string_view stem = name.substr(0, name.size() - 4);
    const size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const std::string_view suffix = stem.substr(dot + 1);
    if (const auto t = WriterTag::read(suffix, ""); t && t->rest.size() == 16 && isHex(t->rest, false))
        return !running(t->pid);
    return suffix.size() == 16 && isHex(suffix, false) && old(st);
}

// "zelvo-update-<pid>-<UUID>", or the untagged "zelvo-update-<UUID>".
bool staleUnpackFolder(std::string_view name, const struct stat& st)
{
    constexpr std::string_view prefix = "zelvo-update-";
    if (!S_ISDIR(st.st_mode) || !name.starts_with(prefix))
        return false;
    if (const auto t = WriterTag::read(name, prefix); t && isUuid(t->rest))
        return !running(t->pid);
    return isUuid(name.substr(prefix.size())) && old(st);
}

// ".zelvo-update-<pid>-XXXXXX", or the untagged ".zelvo-update-XXXXXX" (mkdtemp's six characters).
bool staleStagingFolder(std::string_view name, const struct stat& st)
{
    constexpr std::string_view prefix = ".zelvo-update-";
    if (!S_ISDIR(st.st_mode) || !name.starts_with(prefix))
        return false;
    if (const auto t = WriterTag::read(name, prefix); t && t->rest.size() == 6)
        return !running(t->pid);
    return name.size() == prefix.size() + 6 && old(st);
}

void sweep(const fs::path& folder, const Judge& stale, std::vector<fs::path>& removed)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : names) {
        const fs::path path = folder / name;
        struct stat st {};
        if (name == "." || name == ".." || ::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid() || !stale(name, st))
            continue;
        // Only the object that was judged goes, and nothing below a link or on another mount.
        if (SafeDelete::removeItem(path.string(), &st) == 0)
            removed.push_back(path);
    }
}

} // namespace

bool running(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

Places current(const std::optional<fs::path>& installedApp)
{
    Places places;
    places.dataFolder = AppPaths::dataDirectory();
    const auto own = platform::Folders::current()->userTemporary();
    places.temporaryFolder = own ? fs::path(*own) : fs::path("/tmp");
    places.installedApp = installedApp;
    return places;
}

std::vector<fs::path> removeStale(const Places& places)
{
    std::vector<fs::path> removed;
    if (!places.dataFolder.empty()) {
        sweep(places.dataFolder, staleStoreTemporary, removed);
        sweep(places.dataFolder / "updates", staleStoreTemporary, removed);
    }
    if (!places.temporaryFolder.empty())
        sweep(places.temporaryFolder, staleUnpackFolder, removed);
    if (places.installedApp && !places.installedApp->empty()) {
        fs::path app = places.installedApp->lexically_normal();
        if (!app.has_filename())
            app = app.parent_path();
        sweep(app.parent_path(), staleStagingFolder, removed);
    }
    return removed;
}

} // namespace zelvo::Leftovers
