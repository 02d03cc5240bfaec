#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zelvo::platform {

// One property-list value (XML or binary form) as plain data. Dictionaries keep their key order so
// that a file read and written back changes only what the caller changed.
struct PlistValue {
    struct Date {
        double secondsSince1970 = 0;
        bool operator==(const Date&) const = default;
    };
    struct Data {
        std::string bytes;
        bool operator==(const Data&) const = default;
    };
    struct Uid {
        uint64_t value = 0;
        bool operator==(const Uid&) const = default;
    };
    using Array = std::vector<PlistValue>;
    using Dict = std::vector<std::pair<std::string, PlistValue>>;

    // Integers are stored as the 64 bits the format carries.
    std::variant<bool, uint64_t, double, std::string, Date, Data, Uid, Array, Dict> value;

    PlistValue() : value(Dict{}) {}
    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, PlistValue>)
    PlistValue(T v) : value(std::move(v)) {}
    PlistValue(const char* text) : value(std::string(text)) {}
    PlistValue(int number) : value(static_cast<uint64_t>(static_cast<int64_t>(number))) {}

    const std::string* string() const { return std::get_if<std::string>(&value); }
    const bool* boolean() const { return std::get_if<bool>(&value); }
    const Date* date() const { return std::get_if<Date>(&value); }
    const Array* array() const { return std::get_if<Array>(&value); }
    Array* array() { return std::get_if<Array>(&value); }
    const Dict* dict() const { return std::get_if<Dict>(&value); }
    Dict* dict() { return std::get_if<Dict>(&value); }

    // The value under a key of a dictionary; none when this is no dictionary or the key is absent.
    const PlistValue* find(std::string_view key) const;
    // Sets a key of a dictionary (in its place when present, else at the end); false when this is no dictionary.
    bool set(const std::string& key, PlistValue v);

    bool operator==(const PlistValue&) const = default;
};

// Reading and writing property lists through libplist.
namespace Plist {

enum class Format { xml, binary };

// Parses XML or binary data; none when it is not a property list.
std::optional<PlistValue> parse(std::string_view bytes);
// The largest file readFile reads unless told otherwise.
inline constexpr size_t kReadLimit = 16u << 20;

// Whether a symbolic link in place of the file itself is followed.
enum class Links { notFollowed, followed };

// Reads a regular file (a symbolic link is not followed unless asked) of at most `limit` bytes.
std::optional<PlistValue> readFile(const std::string& path, size_t limit = kReadLimit, Links links = Links::notFollowed);
// False when parse() would not keep every value of these bytes exactly, so that writing the parsed
// value back would change more than the caller changed: libplist holds dates as 32-bit seconds from
// 2001 and writes integers as signed 64-bit numbers. Also false for what cannot be examined.
bool holdsExactly(std::string_view bytes);
// holdsExactly() of a regular file (a symbolic link is not followed); false when it cannot be read.
bool fileHeldExactly(const std::string& path);
// The format a file is written in; none when it cannot be read.
std::optional<Format> fileFormat(const std::string& path);
std::string serialize(const PlistValue& value, Format format);
// Replaces the file through a new sibling that is renamed over it; false on any failure.
bool writeFile(const std::string& path, const PlistValue& value, Format format);

} // namespace Plist
} // namespace zelvo::platform
