#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace zelvo {

// How a JSONFile turns its value into JSON and back. The default uses the type's to_json/from_json;
// specialise it for a type that needs lenient decoding.
template <class T>
struct JSONCodec {
    static nlohmann::json encode(const T& value) { return nlohmann::json(value); }
    // Throws when the document does not decode. Sets `partial` when it decoded only in part (something
    // was dropped), so the original is kept aside before it is overwritten.
    static T decode(const nlohmann::json& json, bool& partial)
    {
        (void)partial;
        return json.get<T>();
    }
};

// A JSON number that is a whole number within int's range (3 and 3.0 alike); none otherwise.
std::optional<int> jsonWholeNumber(const nlohmann::json& value);

namespace jsonfile_detail {

enum class ReadStatus { ok, missing, unreadable };
struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::string bytes;
};
ReadResult read(const std::filesystem::path& path);
// Pretty-printed, "/" not escaped, invalid UTF-8 replaced; none when the value cannot be encoded.
std::optional<std::string> dump(const nlohmann::json& json);
// Writes a sibling of its own ("<name>.<random>.tmp"), flushes it to disk and renames it over the
// document in one step. On failure the document is untouched and no sibling is left.
bool writeAtomically(const std::filesystem::path& path, const std::string& bytes);
// Renames the document to "<name>.corrupt-<time>" so that it is not lost; true when it was moved
// or is no longer there.
bool keepAside(const std::filesystem::path& path);

} // namespace jsonfile_detail

// One JSON document on disk with a fallback value, an in-memory copy and a lock. Reading never
// fails; a write never leaves a half-written document, and a failed write leaves the old one whole.
template <class T, class Codec = JSONCodec<T>>
class JSONFile {
public:
    JSONFile(std::filesystem::path url, T fallback) : m_url(std::move(url)), m_fallback(std::move(fallback)) {}
    JSONFile(const JSONFile&) = delete;
    JSONFile& operator=(const JSONFile&) = delete;

    const std::filesystem::path& url() const { return m_url; }

    // The in-memory copy, else the decoded document, else the fallback (kept in memory from then on).
    T load()
    {
        std::lock_guard lock(m_lock);
        return current();
    }

    // Makes `value` current and writes it; a failed write keeps it in memory only.
    T save(T value)
    {
        std::lock_guard lock(m_lock);
        m_cache = std::move(value);
        write(*m_cache);
        return *m_cache;
    }

    // Load, change and save as one critical section. `change` must not use this file again.
    template <class Change>
    T modify(Change&& change)
    {
        std::lock_guard lock(m_lock);
        T value = current();
        change(value);
        m_cache = std::move(value);
        write(*m_cache);
        return *m_cache;
    }

private:
    T& current()
    {
        if (!m_cache)
            m_cache = readDocument();
        return *m_cache;
    }

    T readDocument()
    {
        auto read = jsonfile_detail::read(m_url);
        if (read.status == jsonfile_detail::ReadStatus::missing)
            return m_fallback;
        if (read.status == jsonfile_detail::ReadStatus::ok) {
            auto json = nlohmann::json::parse(read.bytes, nullptr, false);
            if (!json.is_discarded()) {
                try {
                    bool partial = false;
                    T value = Codec::decode(json, partial);
                    m_keepAside = partial;
                    return value;
                } catch (const std::exception&) {
                }
            }
        }
        // There is a document, but it is of no use now: never overwrite it unseen.
        m_keepAside = true;
        return m_fallback;
    }

    void write(const T& value)
    {
        std::optional<std::string> bytes;
        try {
            bytes = jsonfile_detail::dump(Codec::encode(value));
        } catch (const std::exception&) {
        }
        if (!bytes)
            return;
        std::error_code ignored;
        std::filesystem::create_directories(m_url.parent_path(), ignored);
        if (m_keepAside) {
            if (!jsonfile_detail::keepAside(m_url))
                return; // the old document stays; the new value lives in memory
            m_keepAside = false;
        }
        jsonfile_detail::writeAtomically(m_url, *bytes);
    }

    const std::filesystem::path m_url;
    const T m_fallback;
    std::mutex m_lock;
    std::optional<T> m_cache;
    bool m_keepAside = false;
};

} // namespace zelvo
