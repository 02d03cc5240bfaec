/*
 * Does the disk work behind a JSON document store, plus a strict conversion of JSON numbers to
 * int. A load goes through read(), which sorts failures into statuses instead of throwing. A save
 * encodes with dump() first, moves an unusable document away with keepAside() where needed, and
 * only then replaces it with writeAtomically(), so a value that cannot be encoded never disturbs
 * the file. The functions share no state of their own; errno carries the reason for a failure
 * between the steps.
 */
#include "base/JSONFile.h"

#include "base/FileIO.h"
#include "base/WriterTag.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <chrono>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

std::optional<int> jsonWholeNumber(const nlohmann::json& v)
{
    constexpr auto lo = std::numeric_limits<int>::min();
    constexpr auto hi = std::numeric_limits<int>::max();
    // Unsigned values come first because is_number_integer() is true for them too, and one above
    // int64_t's range would turn negative in the signed branch. 3000000000 exceeds 2147483647 and
    // gives none.
    if (v.is_number_unsigned()) {
        const uint64_t n = v.get<uint64_t>();
        return n <= static_cast<uint64_t>(hi) ? std::optional<int>(static_cast<int>(n)) : std::nullopt;
    }
    if (v.is_number_integer()) {
        const int64_t n = v.get<int64_t>();
        return n >= lo && n <= hi ? std::optional<int>(static_cast<int>(n)) : std::nullopt;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The range is tested before the cast, since converting a double that does not fit int is
        // undefined. 3.5 truncates to 3, differs and gives none.
        if (std::isfinite(d) && d == std::trunc(d) && d >= lo && d <= hi)
            return static_cast<int>(d);
    }
    return std::nullopt;
}

} // namespace zelvo

namespace zelvo::jsonfile_detail {

namespace {

using fileio::UniqueFd;

// Makes a rename in the folder durable, as far as the system allows: failures are ignored. A bare
// file name has an empty parent path, which stands for the current folder.
void syncFolder(const std::filesystem::path& folder)
{
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot refuse to replace; check first instead.
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link counts as a taken name. EEXIST
    // matches what renameat2 reports, which keepAside needs to try its next name.
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

ReadResult read(const std::filesystem::path& path, size_t maxBytes)
{
    ReadResult result;
    // Never blocks: a FIFO or a device put at the document's name would otherwise hold the start.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        result.status = errno == ENOENT ? ReadStatus::missing
            : errno == ENXIO || errno == ENODEV || errno == EISDIR ? ReadStatus::notRegular
                                                                    : ReadStatus::unreadable;
        return result;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        result.status = ReadStatus::unreadable;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.status = ReadStatus::notRegular;
        return result;
    }
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
        result.status = ReadStatus::tooLarge;
        return result;
    }
    // Cleared so that an empty result with errno still 0 can be told apart as the size limit, not
    // a failed read.
    errno = 0;
    auto bytes = fileio::readAll(fd.get(), maxBytes, fileio::OverLimit::fail);
    if (!bytes) {
        // Either the read failed or the file grew past the limit while it was read.
        result.status = errno == 0 ? ReadStatus::tooLarge : ReadStatus::unreadable;
        return result;
    }
    result.bytes = std::move(*bytes);
    result.status = ReadStatus::ok;
    return result;
}

std::optional<std::string> dump(const nlohmann::json& json)
{
    try {
        return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool writeAtomically(const std::filesystem::path& path, const std::string& bytes)
{
    // Each write has a sibling of its own: two writers of one document (two stores, two processes)
    // never write into, or rename, each other's half-written file; the last complete rename wins.
    std::filesystem::path temporary;
    UniqueFd fd;
    // O_EXCL refuses a name already in use; only that case draws a new nonce, any other error ends
    // the write.
    for (int attempt = 0; attempt < 16 && fd.get() < 0; ++attempt) {
        uint64_t nonce = 0;
        if (::getrandom(&nonce, sizeof nonce, 0) != static_cast<ssize_t>(sizeof nonce))
            return false;
        // The writer's tag lets a later start tell a sibling a killed writer left behind.
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%016llx.tmp", static_cast<unsigned long long>(nonce));
        temporary = path;
        temporary += "." + WriterTag::ownTag() + suffix;
        fd = UniqueFd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.get() < 0 && errno != EEXIST)
            return false;
    }
    if (fd.get() < 0)
        return false;
    // The bytes must reach the disk before the rename, or a crash could leave the document's name
    // on incomplete content. release() keeps UniqueFd from closing the descriptor a second time.
    const bool written = fileio::writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    const bool closed = ::close(fd.release()) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false; // the document is untouched
    }
    syncFolder(path.parent_path());
    return true;
}

bool keepAside(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        return true;
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path target = path;
        // The stamp resolves to seconds, so a second copy within the same one collides: attempt 0
        // adds nothing, attempt 1 adds "-1", up to "-99".
        target += std::string(".corrupt-") + stamp + (attempt ? "-" + std::to_string(attempt) : "");
        if (renameNoReplace(path, target))
            return true;
        // The document vanished after the check above, so nothing is left to preserve.
        if (errno == ENOENT)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace zelvo::jsonfile_detail
