#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo::PathText {

// Unicode default lower-casing, independent of the user's locale. Invalid UTF-8 comes back with
// U+FFFD in place of each bad sequence; pure ASCII takes a fast path.
std::string lower(std::string_view text);

// The pieces between separators, empty pieces dropped.
std::vector<std::string> split(std::string_view text, char separator);

// The pieces between "/" with empty pieces dropped.
std::vector<std::string> components(std::string_view path);

// Components lower-cased one by one.
std::vector<std::string> lowerComponents(std::string_view path);

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view part);
// Case-insensitive (Unicode default lower-casing) substring test.
bool containsIgnoringCase(std::string_view text, std::string_view part);

} // namespace zelvo::PathText
