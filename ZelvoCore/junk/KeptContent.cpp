#include "junk/KeptContent.h"

#include "base/FileIO.h"
#include "text/Unicode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::KeptContent {

namespace {

// A database's journal, write-ahead log and shared memory belong to it: deleting them loses what
// was written last.
std::string_view withoutCompanion(std::string_view name)
{
    for (std::string_view suffix : {"-journal", "-wal", "-shm"})
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return name.substr(0, name.size() - suffix.size());
    return name;
}

// Files that sign the user in or hold keys, wherever a tool put them.
bool isCredentialName(std::string_view name)
{
    static const std::set<std::string, std::less<>> names = {"token", "tokens", "stored_tokens", "access_token",
        "refresh_token", "auth_token", "id_token", "token.json", "tokens.json", "credentials", "credentials.json",
        "credentials.db", "credentials.toml", "credentials.yml", "credentials.yaml", ".credentials.json",
        "access_tokens.db", "auth.json", "msal_token_cache.json", "msal_token_cache.bin", "msal.cache", ".netrc",
        ".git-credentials", ".pgpass", ".npmrc", ".pypirc", "id_rsa", "id_dsa", "id_ecdsa", "id_ed25519"};
    if (names.contains(name))
        return true;
    for (std::string_view suffix : {".token", ".kdbx", ".keystore", ".jks", ".p12", ".pfx"})
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return true;
    return false;
}

// What a browser engine keeps of the sites the user visits: cookies, stored logins and form data,
// and site storage (Chromium, Electron, WebKit and Firefox names).
bool isSiteStorageName(std::string_view name)
{
    static const std::set<std::string, std::less<>> names = {"cookies", "extension cookies", "safe browsing cookies",
        "cookies.sqlite", "cookies.txt", "login data", "login data for account", "web data", "local storage",
        "session storage", "indexeddb", "databases", "file system", "webstorage", "shared storage", "sharedstorage",
        "trust tokens", "local extension settings", "sync extension settings", "managed extension settings",
        "extension state", "gcm store", "localstorage", "webappsstore.sqlite", "storage.sqlite"};
    return names.contains(name);
}

constexpr std::string_view kLocalMetadata = "maven-metadata-local.xml";
constexpr std::string_view kRemoteRepositories = "_remote.repositories";

// Maven records where each file of a package came from as "<file>><repository id>="; a file
// installed on this computer names no repository.
bool namesLocalInstall(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.starts_with('#')) {
            const size_t arrow = line.rfind('>');
            if (arrow != std::string_view::npos && arrow > 0 && line.substr(arrow + 1) == "=")
                return true;
        }
        start = end + 1;
    }
    return false;
}

bool isLocalBuildListing(int folderFd, const std::vector<std::string>& names)
{
    if (std::find(names.begin(), names.end(), kLocalMetadata) != names.end())
        return true;
    if (std::find(names.begin(), names.end(), kRemoteRepositories) == names.end())
        return false;
    const int fd = ::openat(folderFd, std::string(kRemoteRepositories).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    fileio::UniqueFd file(fd);
    const auto text = fileio::readAll(file.get(), 1 << 20, fileio::OverLimit::truncate);
    return text && namesLocalInstall(*text);
}

struct Entry {
    std::string name;
    bool folder = false; // a real folder, not a link to one
};

// The entries of an open folder; false when it cannot be read to its end.
bool listAt(int folderFd, std::vector<Entry>& out)
{
    const int fd = ::dup(folderFd);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // The copy shares its position with the folder's descriptor, which may have been read before.
    ::rewinddir(dir);
    bool ok = true;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        out.push_back({entry->d_name, folder});
    }
    ::closedir(dir);
    return ok;
}

int openFolderAt(int parentFd, const char* name)
{
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string nameOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string parentOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos || slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

// Walks a tree depth first, noting what is kept; what is kept is not looked into. A folder that
// cannot be read is noted too: nothing is known of it, so no offered item may take it along.
class Walker {
public:
    Walker(const CancelTokenPtr& token, std::vector<Found>& kept, std::vector<std::string>& unread)
        : m_token(token), m_kept(kept), m_unread(unread)
    {
    }

    bool stopped() const { return m_stopped; }

    // The folder open at `fd`, at `path`, named `name`.
    void walk(int fd, const std::string& path, const std::string& name, int depth)
    {
        std::vector<Entry> entries;
        if (depth > kMaxDepth || !listAt(fd, entries)) {
            m_unread.push_back(path);
            return;
        }
        std::vector<std::string> names;
        names.reserve(entries.size());
        for (const Entry& entry : entries)
            names.push_back(entry.name);
        if (isLocalBuildListing(fd, names)) {
            m_kept.push_back({path, Kind::localBuild});
            return;
        }
        for (const Entry& entry : entries) {
            if ((++m_entries & 255) == 0 && isCancelled(m_token))
                m_stopped = true;
            if (m_stopped)
                return;
            const std::string child = path + "/" + entry.name;
            if (const auto kind = kindOfName(entry.name, entry.folder, name)) {
                m_kept.push_back({child, *kind});
                continue;
            }
            if (!entry.folder)
                continue;
            const int childFd = openFolderAt(fd, entry.name.c_str());
            if (childFd < 0) {
                m_unread.push_back(child);
                continue;
            }
            fileio::UniqueFd owned(childFd);
            walk(childFd, child, entry.name, depth + 1);
        }
    }

private:
    static constexpr int kMaxDepth = 256;
    const CancelTokenPtr& m_token;
    std::vector<Found>& m_kept;
    std::vector<std::string>& m_unread;
    int64_t m_entries = 0;
    bool m_stopped = false;
};

bool below(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// The sub-folders of `folder` that hold nothing left out, going down into those that do.
void offerAround(int fd, const std::string& folder, const std::vector<std::string>& leftOut, std::vector<std::string>& offered)
{
    std::vector<Entry> entries;
    if (!listAt(fd, entries))
        return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& entry : entries) {
        const std::string child = folder + "/" + entry.name;
        if (!entry.folder || std::find(leftOut.begin(), leftOut.end(), child) != leftOut.end())
            continue;
        if (std::none_of(leftOut.begin(), leftOut.end(), [&](const std::string& path) { return below(path, child); })) {
            offered.push_back(child);
            continue;
        }
        const int childFd = openFolderAt(fd, entry.name.c_str());
        if (childFd < 0)
            continue;
        fileio::UniqueFd owned(childFd);
        offerAround(childFd, child, leftOut, offered);
    }
}

} // namespace

std::string_view reasonOf(Kind kind)
{
    switch (kind) {
    case Kind::credentials: return "登录凭据与密钥";
    case Kind::siteStorage: return "Cookie 与网站数据";
    case Kind::localBuild: return "本机构建的软件包";
    case Kind::offlineIndex: return "离线下载的索引";
    }
    return {};
}

std::optional<Kind> kindOfName(std::string_view name, bool folder, std::string_view parentName)
{
    const std::string lower = unicode::asciiLower(name);
    const std::string_view base = folder ? std::string_view(lower) : withoutCompanion(lower);
    if (!folder && isCredentialName(base))
        return Kind::credentials;
    if (isSiteStorageName(base))
        return Kind::siteStorage;
    // A service worker's registrations are the sites' storage; its caches beside them are not.
    if (folder && base == "database" && unicode::asciiLower(parentName) == "service worker")
        return Kind::siteStorage;
    if (!folder && base == "offline.bnk")
        return Kind::offlineIndex;
    return std::nullopt;
}

bool isLocalBuildFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    fileio::UniqueFd owned(fd);
    std::vector<Entry> entries;
    if (!listAt(fd, entries))
        return false;
    std::vector<std::string> names;
    for (const Entry& entry : entries)
        names.push_back(entry.name);
    return isLocalBuildListing(fd, names);
}

Split split(const std::string& candidate, const CancelTokenPtr& token)
{
    Split out;
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0) {
        out.offered.push_back(candidate); // gone: what is measured later decides
        return out;
    }
    const std::string name = nameOf(candidate);
    const std::string parent = parentOf(candidate);
    const bool folder = S_ISDIR(st.st_mode);
    if (!S_ISLNK(st.st_mode)) {
        if (const auto kind = kindOfName(name, folder, nameOf(parent))) {
            out.kept.push_back({candidate, *kind});
            return out;
        }
        // Part of a package built here (a rule may name a file inside one).
        if (isLocalBuildFolder(parent)) {
            out.kept.push_back({candidate, Kind::localBuild});
            return out;
        }
    }
    if (!folder) {
        out.offered.push_back(candidate); // a file, or a link, which is removed without following it
        return out;
    }
    const int fd = ::open(candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        out.offered.push_back(candidate); // not readable: the deletability checks judge it
        return out;
    }
    fileio::UniqueFd owned(fd);
    std::vector<std::string> unread;
    Walker walker(token, out.kept, unread);
    walker.walk(fd, candidate, name, 0);
    if (walker.stopped()) {
        out.kept.clear();
        out.complete = false;
        return out;
    }
    if (!out.kept.empty() && out.kept.front().path == candidate)
        return out; // the candidate is a package built here
    // Nothing kept; or the candidate itself cannot be read, which the deletability checks judge.
    if (out.kept.empty() && (unread.empty() || (unread.size() == 1 && unread.front() == candidate))) {
        out.offered.push_back(candidate);
        return out;
    }
    std::vector<std::string> leftOut = unread;
    for (const Found& found : out.kept)
        leftOut.push_back(found.path);
    offerAround(fd, candidate, leftOut, out.offered);
    return out;
}

} // namespace zelvo::KeptContent
