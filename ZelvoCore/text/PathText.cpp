#include "text/PathText.h"

#include "text/Unicode.h"

#include <fnmatch.h>
#include <locale.h>

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace zelvo::PathText {

std::string lower(std::string_view text)
{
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

std::string lexicallyNormal(std::string_view path)
{
    std::vector<std::string> kept;
    for (auto& piece : components(path)) {
        if (piece == ".")
            continue;
        if (piece == "..") {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(std::move(piece));
    }
    std::string out;
    for (const auto& piece : kept)
        out += "/" + piece;
    return out.empty() ? "/" : out;
}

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
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isBelow(std::string_view path, std::string_view folder)
{
    return path.size() > folder.size() && startsWith(path, folder) && path[folder.size()] == '/';
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    return contains(lower(text), lower(part));
}

std::string normalize(std::string_view path)
{
    std::string out(path);
    for (size_t at; (at = out.find("//")) != std::string::npos;)
        out.replace(at, 2, "/");
    for (size_t at; (at = out.find("/./")) != std::string::npos;)
        out.replace(at, 3, "/");
    while (endsWith(out, "/.")) {
        out.resize(out.size() - 2);
        if (out.empty())
            out = "/";
    }
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::string parentOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

namespace {



char foldAscii(char c, bool fold)
{
    return fold && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Iterative wildcard match with single backtracking point for the last "*".
bool simpleGlob(std::string_view pattern, std::string_view text, bool fold)
{
    size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || foldAscii(pattern[p], fold) == foldAscii(text[t], fold))) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool globMatch(const std::string& pattern, const std::string& text, bool foldCase)
{
    // "/" and a leading "." have no special meaning without FNM_PATHNAME/FNM_PERIOD, so only
    // brackets, escapes and non-ASCII text need fnmatch's full rules.
    if (pattern.find_first_of("[\\") == std::string::npos && unicode::isAscii(pattern) && unicode::isAscii(text))
        return simpleGlob(pattern, text, foldCase);
    // fnmatch reads characters and folds case by the calling thread's locale; paths are UTF-8
    // whatever locale the process chose, so match under C.UTF-8 on this thread only.
    static const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    const locale_t previous = utf8 ? ::uselocale(utf8) : static_cast<locale_t>(nullptr);
    const bool matched = fnmatch(pattern.c_str(), text.c_str(), foldCase ? FNM_CASEFOLD : 0) == 0;
    if (previous)
        ::uselocale(previous);
    return matched;
}

namespace {

bool equalAt(std::string_view text, size_t at, std::string_view part, bool fold)
{
    for (size_t i = 0; i < part.size(); ++i)
        if (foldAscii(text[at + i], fold) != foldAscii(part[i], fold))
            return false;
    return true;
}

} // namespace

Glob::Glob(std::string pattern, bool foldCase)
    : m_pattern(std::move(pattern)), m_fold(foldCase)
{
    if (!unicode::isAscii(m_pattern) || m_pattern.find_first_of("[\\?") != std::string::npos)
        return;
    const size_t stars = static_cast<size_t>(std::count(m_pattern.begin(), m_pattern.end(), '*'));
    const size_t n = m_pattern.size();
    if (stars == 0) {
        m_shape = Shape::literal;
        m_part = m_pattern;
    } else if (stars == 1 && m_pattern.back() == '*') {
        m_shape = Shape::prefix;
        m_part = m_pattern.substr(0, n - 1);
    } else if (stars == 1 && m_pattern.front() == '*') {
        m_shape = Shape::suffix;
        m_part = m_pattern.substr(1);
    } else if (stars == 2 && n >= 2 && m_pattern.front() == '*' && m_pattern.back() == '*') {
        m_shape = Shape::infix;
        m_part = m_pattern.substr(1, n - 2);
        for (char& c : m_part)
            c = foldAscii(c, m_fold);
    }
}

bool Glob::matches(const std::string& text) const
{
    if (m_shape == Shape::general || (m_fold && !unicode::isAscii(text)))
        return globMatch(m_pattern, text, m_fold);
    const size_t n = m_part.size();
    switch (m_shape) {
    case Shape::literal: return text.size() == n && equalAt(text, 0, m_part, m_fold);
    case Shape::prefix: return text.size() >= n && equalAt(text, 0, m_part, m_fold);
    case Shape::suffix: return text.size() >= n && equalAt(text, text.size() - n, m_part, m_fold);
    case Shape::infix: {
        if (!m_fold)
            return text.find(m_part) != std::string::npos;
        // Folded once, then a plain substring search (m_part is stored folded).
        char buffer[256];
        if (text.size() > sizeof buffer)
            return globMatch(m_pattern, text, m_fold);
        for (size_t i = 0; i < text.size(); ++i)
            buffer[i] = foldAscii(text[i], true);
        return std::string_view(buffer, text.size()).find(m_part) != std::string_view::npos;
    }
    case Shape::general: break;
    }
    return globMatch(m_pattern, text, m_fold);
}

} // namespace zelvo::PathText
