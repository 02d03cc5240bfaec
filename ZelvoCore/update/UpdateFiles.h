#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Small file and URL helpers shared by the update checker and installer.
namespace zelvo::update_files {

// The whole file, or none when it cannot be read or is longer than maxBytes.
std::optional<std::string> readWhole(const std::filesystem::path& path, size_t maxBytes);

// SHA-256 of everything readable from the descriptor's current offset, as 64 lower-case hex digits.
// A read error ends the input early; none only when the hasher cannot be set up.
std::optional<std::string> sha256(int fd);

struct URLParts {
    std::string scheme; // as written
    std::string host;   // as written
};

// Parses an absolute "scheme://authority..." URL written only with URL characters (RFC 3986); none otherwise.
// The host is the one an HTTP client would connect to: ambiguous forms are refused.
std::optional<URLParts> parseURL(std::string_view text);

} // namespace zelvo::update_files
