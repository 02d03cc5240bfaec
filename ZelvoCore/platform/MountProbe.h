#pragma once

#include "base/CancelToken.h"
#include "platform/VolumeProbe.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvo {

// Looks at other mounted file systems without ever waiting on one: a volume whose server, disk or
// user-space daemon stopped answering keeps whatever asks it in the kernel, beyond any stop. Each
// look runs on a thread of its own, and the caller waits for it only until a deadline or a stop;
// a look still stuck then is left to end on its own.
namespace MountProbe {

// Which mounts a scan may look at. Local file systems the kernel says need a block device, and
// tmpfs, always; user-space (FUSE) ones only when asked; network and the kernel's own never, nor
// anything mounted read-only.
struct Reach {
    bool userSpace = false;
};

// The mount table at `table` (mountinfo form); empty when it cannot be read.
std::vector<platform::MountEntry> read(const std::string& table);
// Whether the kernel's list of file system types (the text of /proc/filesystems, `kernelTypes`)
// or, for a type it does not list (its module is not loaded), the common disk types name it as
// needing a block device.
bool blockBacked(std::string_view type, std::string_view kernelTypes);
bool userSpace(std::string_view type);
bool network(std::string_view type);
bool reachable(const platform::MountEntry& mount, const Reach& reach, std::string_view kernelTypes);

// How long a look at one volume may take before the volume counts as not answering: long enough
// for a sleeping disk to spin up.
inline constexpr std::chrono::milliseconds kDefaultDeadline{8000};

struct Options {
    std::chrono::milliseconds deadline = kDefaultDeadline;
    CancelTokenPtr cancel{};
};

namespace detail {
// Takes the mount for a new look; false while an earlier look at it is still running.
bool claim(const platform::MountEntry& mount);
void release(const platform::MountEntry& mount);
// Starts the work on a detached thread; false when no thread could be had.
bool startDetached(std::function<void()> work);
} // namespace detail

// Starts a look at each mount on a thread of its own and waits until every one has answered, the
// deadline has passed or the token is cancelled (a stop ends the wait within a few milliseconds).
// Gives each mount's answer, or none for a mount that did not answer in time. A mount whose earlier
// look is still stuck is not looked at again: it does not answer either. `look` runs on the other
// thread, possibly after this call has returned, so it must own everything it uses.
template <typename Answer>
std::vector<std::optional<Answer>> runAll(const std::vector<platform::MountEntry>& mounts,
    const std::function<Answer(const platform::MountEntry&)>& look, const Options& options)
{
    // Kept alive by every look it started, so a look may finish after this call.
    struct Batch {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::optional<Answer>> answers;
        size_t running = 0;
    };
    auto batch = std::make_shared<Batch>();
    batch->answers.resize(mounts.size());
    const auto deadline = std::chrono::steady_clock::now() + options.deadline;
    for (size_t i = 0; i < mounts.size(); ++i) {
        if (!detail::claim(mounts[i]))
            continue; // still stuck from an earlier look: it does not answer now either
        {
            std::lock_guard guard(batch->lock);
            ++batch->running;
        }
        const bool started = detail::startDetached([batch, look, mount = mounts[i], i] {
            std::optional<Answer> answer(look(mount));
            // Free before answering: a caller that asks again as soon as this answer is in finds
            // the volume answering, not stuck.
            detail::release(mount);
            {
                std::lock_guard guard(batch->lock);
                batch->answers[i] = std::move(answer);
                --batch->running;
            }
            batch->changed.notify_all();
        });
        if (!started) {
            std::lock_guard guard(batch->lock);
            --batch->running;
            detail::release(mounts[i]);
        }
    }
    std::unique_lock guard(batch->lock);
    while (batch->running > 0 && !isCancelled(options.cancel)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        // The token has no way to wake this wait: it is looked at every few milliseconds.
        batch->changed.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(10)));
    }
    return batch->answers;
}

// Looks still running from calls that have returned (stuck on a mount, or slow).
size_t looksStillRunning();

} // namespace MountProbe
} // namespace zelvo
