#pragma once

#include <cstddef>
#include <functional>

namespace zelvo {

// The cores this process may run on: its affinity, which a container or `taskset` may hold below
// the machine's count (at least 1). Threads beyond it only take turns.
size_t usableCores();

// Calls fn(i) for every i below count on up to `width` threads, the caller's included; indices
// are handed out in order. Returns when every call has finished.
void parallelFor(size_t count, size_t width, const std::function<void(size_t)>& fn);

} // namespace zelvo
