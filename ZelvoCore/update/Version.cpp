/*
 * Hands out the version text that the macro ZELVO_APP_VERSION supplies.
 */
#include "update/Version.h"

namespace zelvo {

std::string_view appVersion()
{
    return ZELVO_APP_VERSION;
}

} // namespace zelvo
