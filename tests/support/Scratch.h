#pragma once

#include <cstdlib>
#include <string>

namespace zelvo::test {

// The folder the tests make their work trees in: ZELVO_TEST_SCRATCH_DIR from the environment, else
// the one the build chose (in the build tree unless configured otherwise).
inline std::string scratchRoot()
{
    const char* chosen = std::getenv("ZELVO_TEST_SCRATCH_DIR");
    return chosen && chosen[0] == '/' ? std::string(chosen) : std::string(ZELVO_TEST_SCRATCH_DIR);
}

} // namespace zelvo::test
