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

// An absolute path with "//", "." and ".." resolved as text, without looking at the disk: "$HOME/./"
// and "$HOME/x/.." name the home; ".." above "/" stays at "/".
std::string lexicallyNormal(std::string_view path);

// Components lower-cased one by one.
std::vector<std::string> lowerComponents(std::string_view path);

bool startsWith(std::string_view text, std::string_view prefix);
// Whether `path` lies below the folder `folder` (the folder itself does not).
bool isBelow(std::string_view path, std::string_view folder);
bool endsWith(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view part);
// Case-insensitive (Unicode default lower-casing) substring test.
bool containsIgnoringCase(std::string_view text, std::string_view part);

// Collapses "//", "/./" and a trailing "/." or "/" (".." stays as written).
std::string normalize(std::string_view path);
// The text before the last "/"; "/" when that is empty or there is no "/".
std::string parentOf(std::string_view path);

// fnmatch(3) without flags, or with FNM_CASEFOLD when foldCase is set, reading UTF-8 whatever the
// process locale is. Patterns of "*", "?" and plain ASCII characters are matched here directly (the
// protection tables ask this for every folder of a walk); anything else goes to fnmatch.
bool globMatch(const std::string& pattern, const std::string& text, bool foldCase);

// A glob pattern prepared once for many matches with globMatch's meaning. Plain, "prefix*",
// "*suffix" and "*part*" patterns compare directly, without a general matcher.
class Glob {
public:
    Glob(std::string pattern, bool foldCase);
    bool matches(const std::string& text) const;
    const std::string& pattern() const { return m_pattern; }

private:
    enum class Shape { literal, prefix, suffix, infix, general };
    std::string m_pattern;
    std::string m_part;
    bool m_fold;
    Shape m_shape = Shape::general;
};

} // namespace zelvo::PathText
