/*
 * Converts property lists between bytes, libplist's node tree and PlistValue, and reads and
 * replaces such files on disk. Parsing builds a libplist tree, copies it into a PlistValue and
 * frees the tree; serializing goes the other way. Separate checks scan the raw bytes, without
 * libplist, for integers and dates that would change if the list were parsed and written again.
 * They work on the original bytes because a parsed value no longer shows what was lost.
 */
#include "platform/Plist.h"

#include "FileIO.h"

#include <plist/plist.h>

#include <cerrno>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::platform {

namespace {

// Seconds from 1970-01-01 to 2001-01-01, the epoch the format counts from.
constexpr double kAppleEpochOffset = 978307200.0;

// Takes ownership of a string libplist allocated: copies it and frees it. Null becomes an empty
// string, so a getter that set nothing needs no check by the caller.
std::string takeString(char* text)
{
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

PlistValue fromNode(plist_t node, int depth);

// Copies a node and everything below it; the tree stays the caller's. The root has depth 0, and
// anything deeper than 64 levels becomes an empty string, which bounds the recursion on deeply
// nested input.
PlistValue fromNode(plist_t node, int depth)
{
    if (!node || depth > 64)
        return PlistValue(std::string());
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return PlistValue(b != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return PlistValue(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return PlistValue(v);
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        return PlistValue(takeString(text));
    }
    case PLIST_KEY: {
        char* text = nullptr;
        plist_get_key_val(node, &text);
        return PlistValue(takeString(text));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // libplist counts from 2001 and PlistValue from 1970, so 0 seconds and 500000 microseconds
        // become 978307200.5.
        return PlistValue(PlistValue::Date{sec + usec / 1e6 + kAppleEpochOffset});
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        // Built with the length, because data may contain zero bytes.
        PlistValue::Data data{bytes ? std::string(bytes, length) : std::string()};
        std::free(bytes);
        return PlistValue(std::move(data));
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return PlistValue(PlistValue::Uid{v});
    }
    case PLIST_ARRAY: {
        PlistValue::Array items;
        const uint32_t n = plist_array_get_size(node);
        items.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            items.push_back(fromNode(plist_array_get_item(node, i), depth + 1));
        return PlistValue(std::move(items));
    }
    case PLIST_DICT: {
        PlistValue::Dict entries;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // The iterator itself never becomes null here; the loop ends when the next item comes back
        // without a key. The key is a copy that must be freed, while the value still belongs to
        // the tree.
        while (it) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key)
                break;
            entries.emplace_back(takeString(key), fromNode(value, depth + 1));
        }
        std::free(it);
        return PlistValue(std::move(entries));
    }
    default:
        return PlistValue(std::string());
    }
}

// Builds a new tree that the caller must free. Arrays and dictionaries take ownership of the nodes
// put into them, so freeing the root frees everything.
plist_t toNode(const PlistValue& v)
{
    return std::visit(
        [](const auto& x) -> plist_t {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool>)
                return plist_new_bool(x ? 1 : 0);
            else if constexpr (std::is_same_v<T, uint64_t>)
                return plist_new_uint(x);
            else if constexpr (std::is_same_v<T, double>)
                return plist_new_real(x);
            else if constexpr (std::is_same_v<T, std::string>)
                return plist_new_string(x.c_str());
            else if constexpr (std::is_same_v<T, PlistValue::Date>) {
                const double since2001 = x.secondsSince1970 - kAppleEpochOffset;
                // Rounding down keeps the microseconds from being negative for dates before 2001:
                // -0.25 becomes -1 second and 750000 microseconds.
                const double whole = std::floor(since2001);
                return plist_new_date(static_cast<int32_t>(whole),
                    static_cast<int32_t>(std::lround((since2001 - whole) * 1e6)));
            } else if constexpr (std::is_same_v<T, PlistValue::Data>)
                return plist_new_data(x.bytes.data(), x.bytes.size());
            else if constexpr (std::is_same_v<T, PlistValue::Uid>)
                return plist_new_uid(x.value);
            else if constexpr (std::is_same_v<T, PlistValue::Array>) {
                plist_t node = plist_new_array();
                for (const auto& item : x)
                    plist_array_append_item(node, toNode(item));
                return node;
            } else {
                plist_t node = plist_new_dict();
                for (const auto& [key, item] : x)
                    plist_dict_set_item(node, key.c_str(), toNode(item));
                return node;
            }
        },
        v.value);
}

bool isBinary(std::string_view bytes) { return bytes.size() >= 8 && bytes.substr(0, 6) == "bplist"; }

// Seconds since 2001 that libplist keeps exactly: it holds a date as 32-bit whole seconds.
bool dateFits(double secondsSince2001)
{
    // The upper bound is open at 2147483648, so 2147483647.5 still passes, as its whole part fits
    // in 32 bits.
    return std::isfinite(secondsSince2001) && secondsSince2001 >= double(INT32_MIN) && secondsSince2001 < double(INT32_MAX) + 1.0;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Counts years from March, which puts the leap day at the end of the year; January and
    // February belong to the year before.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted to round down: year -1 falls
    // in era -1 as year 399 of it.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days. For 2001-01-01 the year becomes 2000, era 5, day 306 of
    // the era: 730485 + 306 - 719468 = 11323 days, and times 86400 that is 978307200, the offset
    // above.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The text of every element named `tag` in an XML property list.
std::vector<std::string_view> elementTexts(std::string_view xml, std::string_view tag)
{
    // The views point into the given text, which must outlive them. An element without a closing
    // tag ends the search.
    std::vector<std::string_view> out;
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    for (size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at)) {
        at += open.size();
        const size_t end = xml.find(close, at);
        if (end == std::string_view::npos)
            break;
        out.push_back(xml.substr(at, end - at));
        at = end + close.size();
    }
    return out;
}

std::string_view trimmed(std::string_view text)
{
    // The cast matters: isspace is undefined for negative values, which plain char can give for
    // bytes above 127.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool xmlHeldExactly(std::string_view xml)
{
    for (std::string_view text : elementTexts(xml, "integer")) {
        text = trimmed(text);
        // Written back as a signed 64-bit number: anything outside that range would change.
        int64_t value = 0;
        // from_chars accepts no leading plus, so it is stepped over. The whole text must be
        // consumed: "0x1F" stops at the x and is refused, and 9223372036854775808 fails as out of
        // range.
        const auto [end, error] = std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size())
            return false;
    }
    for (std::string_view text : elementTexts(xml, "date")) {
        text = trimmed(text);
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
        const std::string copy(text);
        // %n stores how many characters were read and is not counted in the result. With "00.5Z"
        // as seconds, six numbers are still read, but the Z does not match, so the count stays 0
        // and the date is refused.
        if (std::sscanf(copy.c_str(), "%d-%d-%dT%d:%d:%dZ%n", &y, &mo, &d, &h, &mi, &s, &used) != 6
            || used != static_cast<int>(copy.size()) || mo < 1 || mo > 12 || d < 1 || d > 31)
            return false;
        const double since1970 = double(daysFromCivil(y, unsigned(mo), unsigned(d))) * 86400 + h * 3600 + mi * 60 + s;
        if (!dateFits(since1970 - kAppleEpochOffset))
            return false;
    }
    return true;
}

// The caller must make sure that the range lies inside the bytes and that size is at most 8. The
// bytes 01 02 give 258.
uint64_t bigEndian(std::string_view bytes, size_t at, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Walks the object table of a binary property list: dates are 8-byte floats of seconds since
// 2001, integers of 16 bytes carry values that need more than 64 signed bits.
bool binaryHeldExactly(std::string_view bytes)
{
    constexpr size_t kTrailer = 32;
    if (bytes.size() < 8 + kTrailer)
        return false;
    const size_t trailer = bytes.size() - kTrailer;
    // In the 32-byte trailer, byte 6 is the width of one table entry, bytes 8 to 15 the number of
    // objects, and bytes 24 to 31 the position of the offset table.
    const size_t offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    const uint64_t count = bigEndian(bytes, trailer + 8, 8);
    const uint64_t table = bigEndian(bytes, trailer + 24, 8);
    // The order counts: the width is checked before it divides, and the table position before it
    // is subtracted. Dividing avoids the overflow a huge count would cause in a product. With 10
    // bytes of table and 2-byte entries, at most 5 objects pass.
    if (offsetSize < 1 || offsetSize > 8 || table > trailer || count > (trailer - table) / offsetSize)
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = bigEndian(bytes, static_cast<size_t>(table + i * offsetSize), offsetSize);
        // Objects lie between the 8-byte header and the offset table. This also keeps the
        // additions below from wrapping.
        if (at < 8 || at >= table)
            return false;
        const unsigned char marker = static_cast<unsigned char>(bytes[at]);
        if (marker == 0x33) { // date
            if (at + 9 > table)
                return false;
            const uint64_t raw = bigEndian(bytes, static_cast<size_t>(at + 1), 8);
            double seconds = 0;
            // Reinterprets the bits as a double; a cast would convert the integer's value instead.
            std::memcpy(&seconds, &raw, sizeof seconds);
            if (!dateFits(seconds))
                return false;
        } else if (marker == 0x14) { // 128-bit integer
            if (at + 17 > table)
                return false;
            const uint64_t high = bigEndian(bytes, static_cast<size_t>(at + 1), 8);
            const uint64_t low = bigEndian(bytes, static_cast<size_t>(at + 9), 8);
            // The value fits 64 signed bits only if the upper half repeats the sign bit of the
            // lower. Both halves all ones is -1 and passes; 2^63 has a zero upper half but the top
            // bit of the lower set, and is refused.
            if (high != ((low >> 63) ? ~uint64_t(0) : 0))
                return false;
        } else if ((marker & 0xF0) == 0x10 && (marker & 0x0F) > 4) {
            // The low four bits give the length as a power of two, so anything above 4 is an
            // integer longer than 16 bytes.
            return false;
        }
    }
    return true;
}


std::optional<std::string> readRegularFile(const std::string& path, size_t limit, bool follow = false)
{
    // Without O_NONBLOCK, opening a named pipe would wait for a writer. Unless links are to be
    // followed, a symbolic link as the last part of the path makes the open fail.
    const fileio::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW)));
    if (!fd)
        return std::nullopt;
    struct stat st {};
    // Checks the opened descriptor, not the path, so the file cannot be exchanged between check
    // and read. A file over the limit is refused; the limit is passed to the read as well, since
    // the file may grow meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > limit)
        return std::nullopt;
    return fileio::readAll(fd.get(), limit, fileio::OverLimit::truncate);
}

} // namespace

// Returns the first entry with that key, or null if there is none or this is not a dictionary. The
// pointer leads into this value and can dangle once the dictionary changes.
const PlistValue* PlistValue::find(std::string_view key) const
{
    if (const auto* d = dict())
        for (const auto& [k, v] : *d)
            if (k == key)
                return &v;
    return nullptr;
}

// Replaces the first entry with that key in place, keeping its position, or appends a new one at
// the end. False means this is not a dictionary, and nothing was changed.
bool PlistValue::set(const std::string& key, PlistValue v)
{
    auto* d = dict();
    if (!d)
        return false;
    for (auto& [k, existing] : *d)
        if (k == key) {
            existing = std::move(v);
            return true;
        }
    d->emplace_back(key, std::move(v));
    return true;
}

namespace Plist {

std::optional<PlistValue> parse(std::string_view bytes)
{
    // libplist takes a 32-bit length, so the cast below would cut a larger one.
    if (bytes.empty() || bytes.size() > UINT32_MAX)
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    PlistValue value = fromNode(root, 0);
    plist_free(root);
    return value;
}

std::optional<PlistValue> readFile(const std::string& path, size_t limit, Links links)
{
    auto data = readRegularFile(path, limit, links == Links::followed);
    if (!data)
        return std::nullopt;
    return parse(*data);
}

bool holdsExactly(std::string_view bytes)
{
    return isBinary(bytes) ? binaryHeldExactly(bytes) : xmlHeldExactly(bytes);
}

// False covers both a list that would change and a file that could not be read, such as a symbolic
// link or one over the limit.
bool fileHeldExactly(const std::string& path)
{
    const auto data = readRegularFile(path, kReadLimit);
    return data && holdsExactly(*data);
}

// Looks only at the leading bytes: any readable regular file that does not start as a binary list
// is reported as XML, without being parsed.
std::optional<Format> fileFormat(const std::string& path)
{
    auto data = readRegularFile(path, 16u << 20);
    if (!data)
        return std::nullopt;
    return isBinary(*data) ? Format::binary : Format::xml;
}

// The output buffer stays null when libplist fails, which gives an empty string; writeFile relies
// on that to stop before touching the disk.
std::string serialize(const PlistValue& value, Format format)
{
    plist_t root = toNode(value);
    char* out = nullptr;
    uint32_t length = 0;
    std::string text;
    if (format == Format::binary) {
        plist_to_bin(root, &out, &length);
        if (out)
            text.assign(out, length);
        plist_to_bin_free(out);
    } else {
        plist_to_xml(root, &out, &length);
        if (out)
            text.assign(out, length);
        plist_to_xml_free(out);
    }
    plist_free(root);
    return text;
}

bool writeFile(const std::string& path, const PlistValue& value, Format format)
{
    const std::string bytes = serialize(value, format);
    if (bytes.empty())
        return false;
    std::random_device random;
    // The temporary file sits beside the target, because rename replaces a file atomically only
    // within one filesystem. O_EXCL below makes an already existing name an error.
    const std::string temporary = path + ".zelvo-" + std::to_string(random()) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Keep the permissions of the file being replaced.
    struct stat old {};
    // fchmod sets the mode exactly, whereas the mode given to open is reduced by the umask.
    if (::stat(path.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    else
        ::fchmod(fd, 0644);
    bool ok = fileio::writeAll(fd, bytes);
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write; its own error also counts as
    // failure.
    ok = (::close(fd) == 0) && ok;
    // Until this rename succeeds the old file is untouched; on any failure only the temporary one
    // is removed.
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

} // namespace Plist
} // namespace zelvo::platform
