/*
 * Keeps one computed value and its time under a mutex and returns copies of it until the limit has
 * passed, then runs the caller's function again.
 */
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace zelvo {

// A value that stays fresh for `ttl` seconds; computing a fresh one happens outside the lock.
template <class T>
class Cached {
public:
    using Clock = std::chrono::steady_clock;

    explicit Cached(double ttl, std::function<Clock::time_point()> now = [] { return Clock::now(); })
        : m_ttl(ttl), m_now(std::move(now))
    {
    }

    template <class Compute>
    T get(Compute&& compute)
    {
        {
            std::lock_guard lock(m_lock);
            if (m_value) {
                const double elapsed = std::chrono::duration<double>(m_now() - m_at).count();
                if (elapsed < 0 || elapsed < m_ttl)
                    return *m_value;
            }
        }
        // Callers that find the value stale at the same time each compute, and the last to take
        // the lock replaces it. If compute throws, the old value and time stay.
        T fresh = compute();
        std::lock_guard lock(m_lock);
        m_value = fresh;
        m_at = m_now();
        return fresh;
    }

private:
    const double m_ttl;
    const std::function<Clock::time_point()> m_now;
    std::mutex m_lock;
    std::optional<T> m_value;
    Clock::time_point m_at {};
};

} // namespace zelvo
