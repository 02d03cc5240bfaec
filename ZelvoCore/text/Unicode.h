#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvo::unicode {

// Unicode text helpers over ICU, independent of the process locale. Input is UTF-8; ill-formed
// bytes come back as U+FFFD, so use these for comparing and displaying names, never to rebuild a
// path that is then opened.

// Canonical composition (NFC), so "e\u0301" and "\u00e9" compare equal.
std::string nfc(std::string_view text);
// Lower case by the root rules (no Turkish dotless i or other locale tailoring).
std::string lower(std::string_view text);
// Locale-free lower case, then NFC: the form to compare names without regard to case.
std::string matchKey(std::string_view text);
// Lower-cases A-Z alone, for protocol tokens (host and header names, hex digits, extensions).
std::string asciiLower(std::string_view text);
// True when every byte is below 0x80.
bool isAscii(std::string_view text);
// User-perceived characters (extended grapheme clusters), as a person would count them.
size_t graphemeCount(std::string_view text);

} // namespace zelvo::unicode
