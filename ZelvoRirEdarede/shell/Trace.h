#pragma once

namespace zelvo::app {

// With ZELVO_TRACE=1 the shell prints one line per life-cycle event on standard error:
// "zelvo-trace <ms since start> <event>". Tests and benchmarks read these lines.
void trace(const char* event);
// Starts the clock the lines count from; called first thing in main.
void startTraceClock();

} // namespace zelvo::app
