#include "store/AppPaths.h"

#include "base/FileIO.h"
#include "platform/Folders.h"
#include "platform/HomeLayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace zelvo::AppPaths {

namespace {

constexpr const char* kCaptureFolderName = "zelvo-native-capture-userdata";
constexpr const char* kCaptureSandboxName = "zelvo-native-capture";

std::optional<std::string> env(const char* name)
{
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

std::filesystem::path applicationSupport(platform::Folders& folders)
{
    if (auto dir = folders.applicationSupport())
        return *dir;
    return std::filesystem::path(folders.home()) / "Library/Application Support";
}

} // namespace

std::string home()
{
    if (auto demo = demoHome())
        return *demo;
    return platform::Folders::current()->home();
}

std::filesystem::path dataDirectory()
{
    if (auto dir = env("ZELVO_DATA_DIR"); dir && !dir->empty())
        return *dir;
    auto folders = platform::Folders::current();
    if (isCaptureMode()) {
        // The user's own temporary folder: a fixed shared path could be created first by someone else.
        if (auto temporary = folders->userTemporary())
            return std::filesystem::path(*temporary) / kCaptureFolderName;
        return applicationSupport(*folders) / kCaptureFolderName;
    }
    return applicationSupport(*folders) / folderName;
}

std::filesystem::path auditLog()
{
    if (isCaptureMode())
        return dataDirectory() / "audit/deletions.log";
    auto folders = platform::Folders::current();
    if (auto logs = folders->logs())
        return std::filesystem::path(*logs) / folderName / "deletions.log";
    return std::filesystem::path(folders->home()) / "Library/Logs" / folderName / "deletions.log";
}

static std::string folderText(const std::filesystem::path& path)
{
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::vector<std::string> ownFolders(const HomeLayout& layout)
{
    std::vector<std::string> folders = {
        folderText(dataDirectory()),
        folderText(auditLog().parent_path()),
    };
    // The earlier name too: a folder that could not be moved still holds our own files.
    for (const char* name : {folderName, earlierFolderName})
        for (const std::string* parent : {&layout.dataHome, &layout.stateHome, &layout.configHome, &layout.cacheHome})
            folders.push_back(*parent + "/" + name);
    // The toolkit's cache location is "<organisation>/<application>" under the cache folder.
    folders.push_back(layout.cacheHome + "/zelvo");
    return folders;
}

std::vector<std::filesystem::path> moveEarlierFolders()
{
    std::vector<std::filesystem::path> moved;
    if (isCaptureMode())
        return moved;
    auto folders = platform::Folders::current();
    std::vector<std::filesystem::path> parents;
    if (const auto dir = env("ZELVO_DATA_DIR"); !dir || dir->empty())
        parents.push_back(applicationSupport(*folders));
    parents.push_back(auditLog().parent_path().parent_path());
    parents.push_back(HomeLayout::current().configHome);
    const uid_t me = ::geteuid();
    for (const auto& parent : parents) {
        const std::filesystem::path from = parent / earlierFolderName;
        const std::filesystem::path to = parent / folderName;
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me)
            continue;
        // Never over a folder of the new name, even one made a moment ago.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            moved.push_back(to);
    }
    return moved;
}

void ensureDataDirectory()
{
    fileio::makePrivateFolders(dataDirectory().string());
}

void securePrivateData()
{
    const std::filesystem::path folder = dataDirectory();
    if (!fileio::makePrivateFolders(folder.string()))
        return;
    const uid_t me = ::geteuid();
    // Earlier versions left the folder and its files readable by others; what lists deleted paths
    // is the user's alone. Only what this user owns, and never through a link, is changed.
    const auto tighten = [me](const std::filesystem::path& path, mode_t keep) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && st.st_uid == me && !S_ISLNK(st.st_mode) && (st.st_mode & 077) != 0)
            ::chmod(path.c_str(), st.st_mode & keep);
    };
    tighten(folder, 07700);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            tighten(it->path(), 0700);
}

std::filesystem::path captureSandbox(const std::optional<std::string>& temporary)
{
    if (!temporary || temporary->empty() || temporary->front() != '/')
        return std::filesystem::path("/tmp") / kCaptureSandboxName;
    // "/tmp//" or "/tmp/x/.." name the same folder as "/tmp": every user of the sandbox compares its
    // paths as text.
    return (std::filesystem::path(*temporary).lexically_normal() / kCaptureSandboxName).lexically_normal();
}

std::filesystem::path captureSandbox()
{
    return captureSandbox(env("TMPDIR"));
}

} // namespace zelvo::AppPaths
