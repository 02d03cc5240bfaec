/*
 * Cuts paths into pieces and compares text; the component functions build on split, and the
 * caseless test lowers both sides before a plain byte search.
 */
#include "PathText.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace zelvo::PathText {

std::string lower(std::string_view text)
{
    // One byte of 0x80 or above sends the whole text to ICU, since shifting A to Z would miss
    // letters such as É.
    bool ascii = true;
    for (unsigned char c : text) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> out;
    size_t start = 0;
    // "/a//b" gives "a" and "b": an empty piece has end equal to start and is skipped, and a
    // missing separator ends the last piece at the text's end.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::vector<std::string> components(std::string_view path) { return split(path, '/'); }

std::vector<std::string> lowerComponents(std::string_view path)
{
    auto parts = components(path);
    for (auto& p : parts)
        p = lower(p);
    return parts;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The size test must come first: with a longer suffix the unsigned subtraction would wrap and
    // substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    return contains(lower(text), lower(part));
}

} // namespace zelvo::PathText
