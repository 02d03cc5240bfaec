#pragma once

#include "base/CancelToken.h"
#include "records/RecordSupport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

enum class FileKind { video, image, audio, archive, installer, document, other };

std::string_view toString(FileKind kind);
std::optional<FileKind> fileKindFromString(std::string_view text);
const std::vector<FileKind>& allFileKinds();
// The localised display name.
std::string name(FileKind kind);
// The kind by the lower-cased extension of the last path component.
FileKind fileKindOf(std::string_view path);

// One file found by a scan; its path is its identity.
struct FoundFile {
    using Date = std::chrono::system_clock::time_point;

    std::string path;
    int64_t sizeBytes = 0; // allocated size, else logical size
    int64_t length = 0;    // logical size
    std::optional<Date> modified;
    std::optional<Date> created;
    FileKind kind = FileKind::other;
    uint64_t inode = 0;
    int64_t device = 0; // dev_t is 64-bit here; kept whole so two volumes never share a key

    const std::string& id() const { return path; }
    bool operator==(const FoundFile&) const = default;
};

// Files with identical contents, oldest first; the id is their SHA-256 in lower-case hex.
struct DuplicateGroup {
    std::string id;
    std::vector<FoundFile> files;

    int64_t fileBytes() const { return files.empty() ? 0 : files.front().sizeBytes; }
    int64_t reclaimableBytes() const
    {
        return files.empty() ? 0 : fileBytes() * static_cast<int64_t>(files.size() - 1);
    }
    bool operator==(const DuplicateGroup&) const = default;
};

// Finds the largest files and the files with identical contents below the user's folders.
namespace FileScanner {

using Progress = std::function<void(int filesSeen, const std::string& folder)>;

// In the units the window shows (1000 steps): "≥ 100 MB" is 100,000,000 bytes.
inline const std::vector<int64_t> largeMinOptions = {50'000'000, 100'000'000, 500'000'000, 1'000'000'000};
inline constexpr int64_t defaultLargeMin = 100'000'000;
inline constexpr int64_t duplicateMin = 1'000'000;
inline constexpr size_t largeFilesLimit = 500;
const std::vector<std::string>& excludedDirectoryNames();

std::vector<std::string> defaultRoots(const std::string& home);

// Largest first (stable), at most 500.
std::vector<FoundFile> largeFiles(const std::vector<std::string>& roots, int64_t minSize,
                                  const CancelTokenPtr& cancel = {}, const Progress& progress = {});

// Most reclaimable first; empty when cancelled.
std::vector<DuplicateGroup> duplicates(const std::vector<std::string>& roots, int64_t minSize,
                                       const CancelTokenPtr& cancel = {}, const Progress& progress = {});

// Lower-case hex SHA-256 of the first 64 KiB and, for files longer than 128 KiB, the last 64 KiB.
// None when the file cannot be opened or its first read fails or is empty.
std::optional<std::string> partialHash(const std::string& path);
// Lower-case hex SHA-256 of the whole file; none when it cannot be read completely or was cancelled.
std::optional<std::string> fullHash(const std::string& path, int64_t expectedLength, const CancelTokenPtr& cancel = {});

// Test seams of the duplicate search: every prefilter key alike, so that only the comparison of
// the bytes tells files apart; a call after the prefilter's reads and before the comparison.
void setPrefilterCollisionsForTesting(bool collide);
void setBeforeComparingForTesting(std::function<void()> hook);

} // namespace FileScanner
} // namespace zelvo

template <>
struct std::hash<zelvo::FoundFile> {
    size_t operator()(const zelvo::FoundFile& f) const noexcept
    {
        const auto ticks = [](const std::optional<zelvo::FoundFile::Date>& d) {
            return d ? std::optional<int64_t>(d->time_since_epoch().count()) : std::nullopt;
        };
        return zelvo::hashFields(f.path, f.sizeBytes, f.length, ticks(f.modified), ticks(f.created), f.kind, f.inode,
                                 f.device);
    }
};

template <>
struct std::hash<zelvo::DuplicateGroup> {
    size_t operator()(const zelvo::DuplicateGroup& g) const noexcept
    {
        size_t seed = std::hash<std::string>{}(g.id);
        for (const auto& f : g.files)
            seed = zelvo::hashFields(seed, f);
        return seed;
    }
};
