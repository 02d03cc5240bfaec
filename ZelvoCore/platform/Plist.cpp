#include "platform/Plist.h"

#include "FileIO.h"

#include <plist/plist.h>

#include <cerrno>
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

std::string takeString(char* text)
{
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

PlistValue fromNode(plist_t node, int depth);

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
        return PlistValue(PlistValue::Date{sec + usec / 1e6 + kAppleEpochOffset});
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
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

std::optional<std::string> readRegularFile(const std::string& path, size_t limit, bool follow = false)
{
    const fileio::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW)));
    if (!fd)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > limit)
        return std::nullopt;
    return fileio::readAll(fd.get(), limit, fileio::OverLimit::truncate);
}

} // namespace

const PlistValue* PlistValue::find(std::string_view key) const
{
    if (const auto* d = dict())
        for (const auto& [k, v] : *d)
            if (k == key)
                return &v;
    return nullptr;
}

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

std::optional<Format> fileFormat(const std::string& path)
{
    auto data = readRegularFile(path, 16u << 20);
    if (!data)
        return std::nullopt;
    return isBinary(*data) ? Format::binary : Format::xml;
}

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
    const std::string temporary = path + ".zelvo-" + std::to_string(random()) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Keep the permissions of the file being replaced.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    else
        ::fchmod(fd, 0644);
    bool ok = fileio::writeAll(fd, bytes);
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

} // namespace Plist
} // namespace zelvo::platform
