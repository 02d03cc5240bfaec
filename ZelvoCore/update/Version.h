#pragma once

#include <string_view>

namespace zelvo {

// The version of this build, compared against update manifests.
std::string_view appVersion();

} // namespace zelvo
