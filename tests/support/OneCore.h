#pragma once

#include <sched.h>

// Holds the calling thread, and the threads it starts meanwhile, to one of the cores it may run
// on, as `taskset -c N` does, until release() or the end of the scope.
class OneCore {
public:
    OneCore()
    {
        if (::sched_getaffinity(0, sizeof m_allowed, &m_allowed) != 0)
            return;
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &m_allowed))
            ++first;
        if (first == CPU_SETSIZE)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        m_held = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCore() { release(); }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

    bool held() const { return m_held; }
    // The cores the thread was allowed before.
    int allowedBefore() const { return CPU_COUNT(&m_allowed); }
    void release()
    {
        if (m_held)
            ::sched_setaffinity(0, sizeof m_allowed, &m_allowed);
        m_held = false;
    }

private:
    cpu_set_t m_allowed{};
    bool m_held = false;
};
