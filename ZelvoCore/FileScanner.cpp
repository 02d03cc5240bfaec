#include "FileScanner.h"

#include "AppPaths.h"
#include "FileIO.h"
#include "I18n.h"
#include "Parallel.h"
#include "ProtectionList.h"
#include "Sha256.h"
#include "platform/FileMetadata.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unordered_map>

namespace zelvo {
namespace {

using fileio::UniqueFd;

struct KindExtensions {
    FileKind kind;
    std::vector<std::string_view> extensions;
};

const std::vector<KindExtensions>& extensionTable()
{
    static const std::vector<KindExtensions> table = {
        {FileKind::video, {"mov", "mp4", "m4v", "mkv", "avi", "wmv", "flv", "webm", "mts", "m2ts", "3gp"}},
        {FileKind::image, {"jpg", "jpeg", "png", "heic", "heif", "gif", "tif", "tiff", "psd", "raw", "cr2", "cr3", "nef", "arw", "dng", "webp"}},
        {FileKind::audio, {"mp3", "m4a", "wav", "aif", "aiff", "flac", "aac", "ogg"}},
        {FileKind::archive, {"zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz", "zst"}},
        {FileKind::installer, {"dmg", "pkg", "iso", "ipa", "xip", "img", "vmdk", "qcow2"}},
        {FileKind::document, {"pdf", "doc", "docx", "ppt", "pptx", "xls", "xlsx", "key", "pages", "numbers", "epub"}},
    };
    return table;
}

FoundFile::Date toDate(const struct timespec& ts)
{
    return FoundFile::Date(std::chrono::duration_cast<FoundFile::Date::duration>(
        std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

std::string joinPath(const std::string& dir, std::string_view name)
{
    std::string out = dir;
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

// Depth-first over every root, never following links; hands each qualifying regular file to onFile.
// Returns false when the walk was cancelled.
bool walkFiles(const std::vector<std::string>& roots, int64_t minSize, const CancelTokenPtr& cancel,
               const FileScanner::Progress& progress, const std::function<void(FoundFile&&)>& onFile)
{
    auto metadata = platform::FileMetadata::current();
    const std::string library = joinPath(AppPaths::home(), "Library");
    const auto& excluded = FileScanner::excludedDirectoryNames();
    int seen = 0;

    struct Frame {
        DIR* dir;
        std::string path;
    };
    std::vector<Frame> stack;
    const auto closeAll = [&] {
        for (auto& f : stack)
            closedir(f.dir);
        stack.clear();
    };

    for (const std::string& root : roots) {
        const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (rootFd < 0)
            continue;
        DIR* rootDir = fdopendir(rootFd);
        if (!rootDir) {
            ::close(rootFd);
            continue;
        }
        stack.push_back({rootDir, root});

        while (!stack.empty()) {
            Frame& top = stack.back();
            errno = 0;
            struct dirent* entry = readdir(top.dir);
            if (!entry) {
                closedir(top.dir);
                stack.pop_back();
                continue;
            }
            if (isCancelled(cancel)) {
                closeAll();
                return false;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            if (name.front() == '.') // hidden files and folders
                continue;

            const int dirFd = dirfd(top.dir);
            // The entry type spares a stat call for links and folders; opening a folder below
            // refuses anything that became a link meanwhile.
            const unsigned char type = entry->d_type;
            if (type == DT_LNK)
                continue;
            struct stat st {};
            if (type != DT_DIR && ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (type != DT_DIR && S_ISLNK(st.st_mode))
                continue;

            if (type == DT_DIR || S_ISDIR(st.st_mode)) {
                if (std::find(excluded.begin(), excluded.end(), name) != excluded.end() || metadata->isPackage(name))
                    continue;
                std::string path = joinPath(top.path, name);
                if (path == library || ProtectionList::hit(path))
                    continue;
                const int childFd = ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (childFd < 0)
                    continue;
                DIR* child = fdopendir(childFd);
                if (!child) {
                    ::close(childFd);
                    continue;
                }
                stack.push_back({child, std::move(path)}); // invalidates `top`
                continue;
            }
            if (!S_ISREG(st.st_mode))
                continue;

            ++seen;
            if (progress && seen % 500 == 0)
                progress(seen, top.path);
            // Both filters are free of side effects; the size test goes first because it is cheap.
            const int64_t logical = st.st_size;
            const int64_t allocated = static_cast<int64_t>(st.st_blocks) * 512;
            if (std::max(logical, allocated) < minSize)
                continue;
            std::string path = joinPath(top.path, name);
            if (!metadata->isLocalCopyCurrent(path))
                continue;

            FoundFile file;
            file.path = std::move(path);
            file.sizeBytes = allocated;
            file.length = logical;
            file.modified = toDate(st.st_mtim);
            file.created = metadata->creationDate(dirFd, entry->d_name, file.path);
            file.kind = fileKindOf(file.path);
            file.inode = st.st_ino;
            file.device = static_cast<int64_t>(st.st_dev);
            onFile(std::move(file));
        }
    }
    return true;
}

// Reads up to `size` bytes at `offset`, retrying short reads; -1 on error.
ssize_t readFully(int fd, unsigned char* buffer, size_t size, off_t offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Opens a regular file for reading. Without O_NONBLOCK a file swapped for a FIFO after the walk
// would block the scan until some writer appeared.
UniqueFd openRegular(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return UniqueFd();
    return fd;
}

constexpr size_t kEdgeBytes = 65'536;
constexpr off_t kTailThreshold = 131'072;
constexpr size_t kChunkBytes = 4'194'304;

// Digesting cached data is bound by the processor, so up to one reader per core.
size_t hashingWidth()
{
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

} // namespace

std::string_view toString(FileKind kind)
{
    switch (kind) {
    case FileKind::video: return "video";
    case FileKind::image: return "image";
    case FileKind::audio: return "audio";
    case FileKind::archive: return "archive";
    case FileKind::installer: return "installer";
    case FileKind::document: return "document";
    case FileKind::other: return "other";
    }
    return "other";
}

const std::vector<FileKind>& allFileKinds()
{
    static const std::vector<FileKind> kinds = {FileKind::video, FileKind::image, FileKind::audio, FileKind::archive,
                                                FileKind::installer, FileKind::document, FileKind::other};
    return kinds;
}

std::optional<FileKind> fileKindFromString(std::string_view text)
{
    for (FileKind kind : allFileKinds())
        if (toString(kind) == text)
            return kind;
    return std::nullopt;
}

std::string name(FileKind kind)
{
    switch (kind) {
    case FileKind::video: return L("视频");
    case FileKind::image: return L("图片");
    case FileKind::audio: return L("音频");
    case FileKind::archive: return L("压缩包");
    case FileKind::installer: return L("安装包与磁盘映像");
    case FileKind::document: return L("文档");
    case FileKind::other: return L("其他");
    }
    return L("其他");
}

FileKind fileKindOf(std::string_view path)
{
    const auto slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return FileKind::other;
    std::string ext(last.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const auto& entry : extensionTable())
        if (std::find(entry.extensions.begin(), entry.extensions.end(), ext) != entry.extensions.end())
            return entry.kind;
    return FileKind::other;
}

namespace FileScanner {

const std::vector<std::string>& excludedDirectoryNames()
{
    static const std::vector<std::string> names = {"node_modules", "Pods", "DerivedData", "bower_components"};
    return names;
}

std::vector<std::string> defaultRoots(const std::string& home)
{
    return {home};
}

std::vector<FoundFile> largeFiles(const std::vector<std::string>& roots, int64_t minSize,
                                  const CancelTokenPtr& cancel, const Progress& progress)
{
    std::vector<FoundFile> found;
    walkFiles(roots, minSize, cancel, progress, [&](FoundFile&& f) { found.push_back(std::move(f)); });
    std::stable_sort(found.begin(), found.end(),
                     [](const FoundFile& a, const FoundFile& b) { return a.sizeBytes > b.sizeBytes; });
    if (found.size() > largeFilesLimit)
        found.resize(largeFilesLimit);
    return found;
}

std::optional<std::string> partialHash(const std::string& path)
{
    UniqueFd fd = openRegular(path);
    if (!fd)
        return std::nullopt;
    std::vector<unsigned char> buffer(kEdgeBytes);
    const ssize_t head = readFully(fd.get(), buffer.data(), kEdgeBytes, 0);
    if (head <= 0)
        return std::nullopt;
    Sha256 sha;
    sha.update(buffer.data(), static_cast<size_t>(head));
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && st.st_size > kTailThreshold) {
        const ssize_t tail = readFully(fd.get(), buffer.data(), kEdgeBytes, st.st_size - static_cast<off_t>(kEdgeBytes));
        if (tail > 0)
            sha.update(buffer.data(), static_cast<size_t>(tail));
    }
    return sha.hex();
}

std::optional<std::string> fullHash(const std::string& path, int64_t expectedLength, const CancelTokenPtr& cancel)
{
    UniqueFd fd = openRegular(path);
    if (!fd)
        return std::nullopt;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<unsigned char> buffer(kChunkBytes);
    Sha256 sha;
    int64_t total = 0;
    for (;;) {
        if (isCancelled(cancel))
            return std::nullopt;
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt; // a partial digest could match a different file
        }
        if (n == 0)
            break;
        sha.update(buffer.data(), static_cast<size_t>(n));
        total += n;
    }
    // A file that changed length while being read is not the file that was measured.
    if (total != expectedLength)
        return std::nullopt;
    return sha.hex();
}

std::vector<DuplicateGroup> duplicates(const std::vector<std::string>& roots, int64_t minSize,
                                       const CancelTokenPtr& cancel, const Progress& progress)
{
    std::unordered_map<int64_t, std::vector<FoundFile>> byLength;
    std::vector<int64_t> lengthOrder; // walk order of first appearance, for a repeatable result
    const bool finished = walkFiles(roots, minSize, cancel, progress, [&](FoundFile&& f) {
        auto& bucket = byLength[f.length];
        if (bucket.empty())
            lengthOrder.push_back(f.length);
        bucket.push_back(std::move(f));
    });
    if (!finished)
        return {};

    // Collapse hard links: the first file of each (device, inode) pair stays.
    std::vector<std::vector<FoundFile>> buckets;
    for (int64_t length : lengthOrder) {
        auto& bucket = byLength[length];
        if (bucket.size() < 2)
            continue;
        std::set<std::pair<int64_t, uint64_t>> seen;
        std::vector<FoundFile> kept;
        for (auto& f : bucket)
            if (seen.emplace(f.device, f.inode).second)
                kept.push_back(std::move(f));
        if (kept.size() >= 2)
            buckets.push_back(std::move(kept));
    }
    byLength.clear();

    // Hashing runs across all buckets at once so that every reader stays busy; the groups come out
    // in bucket order all the same.
    struct Ref {
        size_t bucket;
        size_t file;
    };
    std::vector<Ref> all;
    for (size_t b = 0; b < buckets.size(); ++b)
        for (size_t f = 0; f < buckets[b].size(); ++f)
            all.push_back({b, f});

    std::vector<std::optional<std::string>> partial(all.size());
    parallelFor(all.size(), hashingWidth(), [&](size_t i) {
        if (!isCancelled(cancel))
            partial[i] = partialHash(buckets[all[i].bucket][all[i].file].path);
    });

    // Files whose head and tail collide with another file of the same length are read in full.
    std::vector<size_t> candidates;
    for (size_t i = 0; i < all.size();) {
        const size_t b = all[i].bucket;
        std::map<std::string, std::vector<size_t>> byPartial;
        for (; i < all.size() && all[i].bucket == b; ++i)
            if (partial[i])
                byPartial[*partial[i]].push_back(i);
        for (auto& [digest, members] : byPartial)
            if (members.size() >= 2)
                candidates.insert(candidates.end(), members.begin(), members.end());
    }
    std::sort(candidates.begin(), candidates.end());

    // Largest files first, so one big file does not run alone at the end.
    std::vector<size_t> schedule(candidates.size());
    for (size_t k = 0; k < schedule.size(); ++k)
        schedule[k] = k;
    std::stable_sort(schedule.begin(), schedule.end(), [&](size_t x, size_t y) {
        const auto& a = all[candidates[x]];
        const auto& b = all[candidates[y]];
        return buckets[a.bucket][a.file].length > buckets[b.bucket][b.file].length;
    });
    std::vector<std::optional<std::string>> full(candidates.size());
    parallelFor(schedule.size(), hashingWidth(), [&](size_t s) {
        const size_t k = schedule[s];
        const FoundFile& f = buckets[all[candidates[k]].bucket][all[candidates[k]].file];
        full[k] = fullHash(f.path, f.length, cancel);
    });

    std::vector<DuplicateGroup> groups;
    for (size_t k = 0; k < candidates.size();) {
        const size_t b = all[candidates[k]].bucket;
        std::map<std::string, std::vector<FoundFile>> byFull;
        std::vector<std::string> digestOrder;
        for (; k < candidates.size() && all[candidates[k]].bucket == b; ++k) {
            if (!full[k])
                continue;
            auto& members = byFull[*full[k]];
            if (members.empty())
                digestOrder.push_back(*full[k]);
            members.push_back(buckets[b][all[candidates[k]].file]);
        }
        for (const std::string& digest : digestOrder) {
            auto& files = byFull[digest];
            if (files.size() < 2)
                continue;
            std::sort(files.begin(), files.end(), [](const FoundFile& x, const FoundFile& y) {
                if (x.created.has_value() != y.created.has_value())
                    return x.created.has_value(); // a missing date counts as later than any
                if (x.created && *x.created != *y.created)
                    return *x.created < *y.created;
                return x.path < y.path;
            });
            groups.push_back(DuplicateGroup{digest, std::move(files)});
        }
    }

    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return a.reclaimableBytes() > b.reclaimableBytes();
    });
    return groups;
}

} // namespace FileScanner
} // namespace zelvo
