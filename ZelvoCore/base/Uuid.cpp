/*
 * Makes random UUID text: sixteen random bytes are drawn, then format() stamps the version and
 * variant bits and prints them.
 */
#include "base/Uuid.h"

#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <random>

namespace zelvo {

namespace {

using UuidBytes = std::array<unsigned char, 16>;

bool secureBytes(UuidBytes& b) { return RAND_bytes(b.data(), static_cast<int>(b.size())) == 1; }

std::string format(UuidBytes b, bool upper)
{
    // The high half of byte 6 becomes 4, the version: 0xab turns into 0x4b.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    // The top two bits become 10, the variant: 0xff turns into 0xbf.
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    const char* pattern = upper ? "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X"
                                : "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x";
    // 32 hex digits, 4 hyphens and the closing NUL.
    char text[37];
    std::snprintf(text, sizeof text, pattern, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
        b[12], b[13], b[14], b[15]);
    return text;
}

} // namespace

std::string newLowerUuid()
{
    UuidBytes b{};
    if (!secureBytes(b)) {
        // Falls back to random_device when OpenSSL fails, where newSecureUpperUuid() returns none.
        std::random_device random;
        for (auto& byte : b)
            byte = static_cast<unsigned char>(random());
    }
    return format(b, false);
}

std::optional<std::string> newSecureUpperUuid()
{
    UuidBytes b{};
    if (!secureBytes(b))
        return std::nullopt;
    return format(b, true);
}

} // namespace zelvo
