/*
 * Writes timed event lines to standard error, but only when the environment variable holds exactly
 * "1". The clock starts on first use, so unless startTraceClock() runs early, times count from the
 * first printed event.
 */
#include "shell/Trace.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelvo::app {

namespace {

QElapsedTimer& clock()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

bool enabled()
{
    static const bool on = [] {
        const char* value = std::getenv("ZELVO_TRACE");
        return value && std::strcmp(value, "1") == 0;
    }();
    return on;
}

} // namespace

void startTraceClock()
{
    clock();
}

void trace(const char* event)
{
    if (!enabled())
        return;
    std::fprintf(stderr, "zelvo-trace %lld %s\n", static_cast<long long>(clock().elapsed()), event);
    std::fflush(stderr);
}

} // namespace zelvo::app
