/*
 * Answers from environment variables, with the demonstration home available only in capture mode.
 */
#include "base/RunMode.h"

#include <cstdlib>

namespace zelvo::RunMode {

namespace {

std::optional<std::string> env(const char* name)
{
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

} // namespace

bool isCaptureMode()
{
    // An unset variable gives nullopt, which never equals "1".
    return env("ZELVO_CAPTURE") == "1";
}

std::optional<std::string> demoHome()
{
    if (!isCaptureMode())
        return std::nullopt;
    auto value = env("ZELVO_DEMO_HOME");
    // Emptiness is tested first because front() is undefined on an empty string.
    if (value && !value->empty() && value->front() == '/')
        return value;
    return std::nullopt;
}

} // namespace zelvo::RunMode
