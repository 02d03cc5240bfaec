#pragma once

#include "base/CancelToken.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelvo {

// Disk space a path occupies: allocated 512-byte blocks, never the logical length, rounded up to
// whole KiB. Symbolic links are never followed; a file with several names inside one folder
// counts once. An absent size means the path could not be measured (never reported as 0).
namespace SizeMeter {

// Known sizes of a batch, keyed by the path as given.
using SizeMap = std::unordered_map<std::string, int64_t>;
// Called on a worker thread once per measured path; the size is absent when measuring failed.
using EachCallback = std::function<void(const std::string& path, std::optional<int64_t> size)>;

// How often a folder walk looks at the cancel token, in walk entries.
inline constexpr int64_t kCancelCheckInterval = 1024;

// Blocks on the caller's thread. A cancelled folder walk returns what it counted so far.
std::optional<int64_t> measure(const std::string& path, const CancelTokenPtr& cancel = nullptr);

// Measures at most `concurrency` paths at once (below 2 means one at a time) on a pool created
// for this call and blocks until every started measurement has finished. Once the token is set no
// further path is started; paths not started are neither in the map nor reported to onEach.
// onEach may run on several threads at once and must be safe for that.
SizeMap measureMany(const std::vector<std::string>& paths, int concurrency,
                    const CancelTokenPtr& cancel = nullptr, const EachCallback& onEach = nullptr);

// Allocated 512-byte blocks to bytes, rounded up to a multiple of 1024.
constexpr int64_t bytesFromBlocks(int64_t blocks)
{
    return (blocks * 512 + 1023) / 1024 * 1024;
}

} // namespace SizeMeter
} // namespace zelvo
