#pragma once

#include "base/FileIO.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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

// Why a document that is there was not used: the store went on with its fallback.
enum class StoreProblem {
    notRegular,  // a folder, a FIFO, a device: never opened for reading in a way that can block
    tooLarge,    // beyond the store's size limit
    unreadable,  // the system refused the read
    undecodable, // not the JSON the store keeps
};

namespace jsonfile_detail {

enum class ReadStatus { ok, missing, unreadable, notRegular, tooLarge };
struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::string bytes;
};
// Opens without blocking and reads only a regular file of at most maxBytes.
ReadResult read(const std::filesystem::path& path, size_t maxBytes);
// Pretty-printed, "/" not escaped, invalid UTF-8 replaced; none when the value cannot be encoded.
std::optional<std::string> dump(const nlohmann::json& json);
// Writes a sibling of its own ("<name>.<pid>-<random>.tmp", readable by the user alone), flushes
// it to disk and renames it over the document in one step. On failure the document is untouched
// and no sibling is left; a writer killed meanwhile leaves one for Leftovers to remove.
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
    static constexpr size_t kDefaultMaxBytes = 16u << 20;

    JSONFile(std::filesystem::path url, T fallback, size_t maxBytes = kDefaultMaxBytes)
        : m_url(std::move(url)), m_fallback(std::move(fallback)), m_maxBytes(maxBytes)
    {
    }
    JSONFile(const JSONFile&) = delete;
    JSONFile& operator=(const JSONFile&) = delete;

    const std::filesystem::path& url() const { return m_url; }

    // Why the document on disk was not used, once it has been read; none when it was, or when
    // there was none.
    std::optional<StoreProblem> problem()
    {
        std::lock_guard lock(m_lock);
        current();
        return m_problem;
    }

    // The in-memory copy, else the decoded document, else the fallback (kept in memory from then on).
    T load()
    {
        std::lock_guard lock(m_lock);
        return current();
    }

    // Makes `value` current and writes it; a failed write keeps it in memory only.
    T save(T value)
    {
        std::lock_guard writing(m_writeLock);
        std::lock_guard lock(m_lock);
        m_cache = std::move(value);
        writeCurrent();
        return *m_cache;
    }

    // Load, change and save as one critical section. `change` must not use this file again.
    template <class Change>
    T modify(Change&& change)
    {
        std::lock_guard writing(m_writeLock);
        std::lock_guard lock(m_lock);
        apply(change);
        return *m_cache;
    }

    // As modify; true when the document on disk now holds the changed value.
    template <class Change>
    bool commit(Change&& change)
    {
        std::lock_guard writing(m_writeLock);
        std::lock_guard lock(m_lock);
        return apply(change);
    }

    // As modify, but the change is made current in memory only; flush() writes it. For a document
    // changed in bursts from a thread that must not wait for the disk: readers see the change at
    // once, and one flush writes all changes made before it.
    template <class Change>
    T stage(Change&& change)
    {
        std::lock_guard lock(m_lock);
        T value = current();
        change(value);
        m_cache = std::move(value);
        ++m_changes;
        return *m_cache;
    }

    // Writes the current value when a change has not reached the disk yet; true when the disk now
    // holds every change made before the call. The document's lock is held only to copy the value,
    // so readers and stage() never wait for the disk.
    bool flush()
    {
        std::lock_guard writing(m_writeLock);
        std::optional<T> value;
        uint64_t change = 0;
        {
            std::lock_guard lock(m_lock);
            if (m_written == m_changes)
                return true;
            value = *m_cache;
            change = m_changes;
        }
        if (!write(*value))
            return false;
        std::lock_guard lock(m_lock);
        m_written = change;
        return true;
    }

    // Whether a change has not reached the disk (staged and not flushed, or its write failed).
    bool unwritten()
    {
        std::lock_guard lock(m_lock);
        return m_written != m_changes;
    }

private:
    // Under both locks: the change made current and written; whether it was written.
    template <class Change>
    bool apply(Change& change)
    {
        T value = current();
        change(value);
        m_cache = std::move(value);
        return writeCurrent();
    }

    // Under both locks: the in-memory value written; whether it was.
    bool writeCurrent()
    {
        ++m_changes;
        if (!write(*m_cache))
            return false;
        m_written = m_changes;
        return true;
    }

    T& current()
    {
        if (!m_cache)
            m_cache = readDocument();
        return *m_cache;
    }

    T readDocument()
    {
        using jsonfile_detail::ReadStatus;
        auto read = jsonfile_detail::read(m_url, m_maxBytes);
        if (read.status == ReadStatus::missing)
            return m_fallback;
        if (read.status == ReadStatus::ok) {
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
        m_problem = read.status == ReadStatus::notRegular ? StoreProblem::notRegular
            : read.status == ReadStatus::tooLarge         ? StoreProblem::tooLarge
            : read.status == ReadStatus::unreadable       ? StoreProblem::unreadable
                                                          : StoreProblem::undecodable;
        // There is a document, but it is of no use now: never overwrite it unseen.
        m_keepAside = true;
        return m_fallback;
    }

    // Under the write lock (writes one at a time, in the order their values were taken).
    bool write(const T& value)
    {
        std::optional<std::string> bytes;
        try {
            bytes = jsonfile_detail::dump(Codec::encode(value));
        } catch (const std::exception&) {
        }
        if (!bytes)
            return false;
        // The stores' folder is the user's alone.
        if (!fileio::makePrivateFolders(m_url.parent_path().string()))
            return false;
        if (m_keepAside) {
            if (!jsonfile_detail::keepAside(m_url))
                return false; // the old document stays; the new value lives in memory
            m_keepAside = false;
        }
        return jsonfile_detail::writeAtomically(m_url, *bytes);
    }

    const std::filesystem::path m_url;
    const T m_fallback;
    const size_t m_maxBytes;
    // Taken before m_lock by every writer.
    std::mutex m_writeLock;
    std::mutex m_lock;
    std::optional<T> m_cache;
    // Counts of the changes made and of those the disk holds.
    uint64_t m_changes = 0;
    uint64_t m_written = 0;
    // Set while reading (under m_lock), read and cleared while writing (under m_writeLock).
    std::atomic<bool> m_keepAside = false;
    std::optional<StoreProblem> m_problem;
};

} // namespace zelvo
