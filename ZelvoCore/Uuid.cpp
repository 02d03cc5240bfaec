/*
 * Draws sixteen random bytes, marks them as a version 4 UUID and prints them as hex.
 */
#include "Uuid.h"

#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <random>

namespace zelvo {

std::string newLowerUuid()
{
    std::array<unsigned char, 16> b{};
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
        std::random_device random;
        for (auto& byte : b)
            byte = static_cast<unsigned char>(random());
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    // Keeps six random bits: 0xff becomes 0xbf, so this group starts with 8, 9, a or b.
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    // 32 digits, 4 hyphens and the closing null.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
        b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

} // namespace zelvo
