#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zelvo::test {

// A thread that swaps something over and over while let go. Parked, it sleeps: on a machine with
// two cores the code under test keeps one, and parking never waits for the thread to be scheduled
// by chance.
class Swapper {
public:
    explicit Swapper(std::function<bool()> swap) : m_swap(std::move(swap))
    {
        m_thread = std::jthread([this] {
            std::unique_lock lock(m_lock);
            for (;;) {
                m_wake.wait(lock, [this] { return m_stop || m_go.load(); });
                if (m_stop)
                    return;
                // Under the lock: park() returns only between two swaps.
                m_swaps += m_swap() ? 1 : 0;
                lock.unlock();
                lock.lock();
            }
        });
    }
    ~Swapper()
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
    }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;

    void go()
    {
        {
            std::lock_guard guard(m_lock);
            m_go = true;
        }
        m_wake.notify_one();
    }
    // Returns once no swap is under way and none starts until go().
    void park()
    {
        m_go = false; // seen before the next swap without waiting for the lock
        std::lock_guard guard(m_lock);
    }
    long swaps() const { return m_swaps.load(); }

private:
    std::function<bool()> m_swap;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_go{false};
    std::atomic<long> m_swaps{0};
    std::jthread m_thread; // last: joined before the members it uses go
};

} // namespace zelvo::test
