#pragma once

#include <optional>
#include <string>

namespace zelvo {

// A new random (version 4) UUID as lower-case text.
std::string newLowerUuid();

// A new random (version 4) UUID as upper-case text, from the secure generator alone; none when
// it cannot supply randomness (for names nobody else may guess).
std::optional<std::string> newSecureUpperUuid();

} // namespace zelvo
