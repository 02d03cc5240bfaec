#pragma once

#include <string>

namespace zelvo {

// A new random (version 4) UUID as lower-case text.
std::string newLowerUuid();

} // namespace zelvo
