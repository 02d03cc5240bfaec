/*
 * Reads small text files and cuts their text into pieces. The readers are layered: numbers are
 * parsed from trimmed text, which comes from the raw read, so a failure at one level passes up as
 * an empty optional. The text helpers return views into the caller's buffer, which must outlive
 * them.
 */
#include "platform/SysFiles.h"

#include "base/FileIO.h"
#include "base/FolderListing.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::platform::sysfiles {

std::optional<std::string> read(const std::string& path)
{
    // Pseudo files are small; never slurp a runaway one.
    return fileio::readFile(path, 4u << 20, fileio::OverLimit::truncate);
}

std::string_view trim(std::string_view s)
{
    const auto ws = " \t\r\n\v\f";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos)
        return {};
    // A character that is not white space exists here, so the backward search succeeds: for "
    // ab\n" b is 2, the last index is 3 and the length is 2.
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::optional<std::string> readTrimmed(const std::string& path)
{
    auto text = read(path);
    if (!text)
        return std::nullopt;
    auto t = trim(*text);
    if (t.empty())
        return std::nullopt;
    // The trimmed view points into text, which dies on return, so a copy is handed out.
    return std::string(t);
}

namespace {

// The trimmed text as one whole decimal number of type T.
template <typename T>
std::optional<T> readNumber(const std::string& path)
{
    auto text = readTrimmed(path);
    if (!text)
        return std::nullopt;
    T v = 0;
    auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    // Parsing must use up the whole text: "42 kB" is refused, as are a number too large for T and
    // a minus sign for an unsigned T.
    if (ec != std::errc() || p != text->data() + text->size())
        return std::nullopt;
    return v;
}

} // namespace

std::optional<int64_t> readInt(const std::string& path) { return readNumber<int64_t>(path); }

std::optional<uint64_t> readUInt(const std::string& path) { return readNumber<uint64_t>(path); }

std::vector<std::string> list(const std::string& dir)
{
    std::vector<std::string> names = FolderListing::names(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool isDirectory(const std::string& path)
{
    // stat() follows links, so a link to a folder counts as a folder.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> realPath(const std::string& path)
{
    // With a null buffer realpath() allocates the result, which must be released with free().
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string out(resolved);
    ::free(resolved);
    return out;
}

std::vector<std::string_view> split(std::string_view s, char sep)
{
    // Empty pieces are kept: "a::b" split at ':' gives "a", "" and "b", and empty text gives one
    // empty piece.
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const auto pos = s.find(sep, start);
        parts.push_back(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
        if (pos == std::string_view::npos)
            return parts;
        start = pos + 1;
    }
}

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        // Trailing blanks leave start at the end of the line, and this test keeps them from adding
        // an empty field.
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

} // namespace zelvo::platform::sysfiles
