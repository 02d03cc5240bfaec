#pragma once

// How long a test waits for something before it gives up. Such waits only turn a hang into a
// failure with a reason; on a loaded or two-core machine, or under the sanitizers, everything is
// slower, so each wait is multiplied by ZELVO_TEST_TIME_SCALE (CTest sets it; 1 when unset) and a
// slow machine only takes longer.

#include <chrono>
#include <cstdlib>

namespace zelvo::test {

inline double timeScale()
{
    const char* text = std::getenv("ZELVO_TEST_TIME_SCALE");
    const double scale = text ? std::atof(text) : 1.0;
    return scale >= 1.0 ? scale : 1.0;
}

inline int patienceMs(int ms) { return static_cast<int>(ms * timeScale()); }

template <class Rep, class Period>
std::chrono::milliseconds patience(std::chrono::duration<Rep, Period> wait)
{
    return std::chrono::milliseconds(
        static_cast<long long>(std::chrono::duration<double, std::milli>(wait).count() * timeScale()));
}

} // namespace zelvo::test
