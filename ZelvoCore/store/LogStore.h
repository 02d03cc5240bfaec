#pragma once

#include "base/JSONFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

enum class LogKind { clean, uninstall, optimize, trash };

std::string_view toString(LogKind kind);
std::optional<LogKind> logKindFromString(std::string_view text);
// The kind's display name in the interface language.
std::string text(LogKind kind);

// One run in the user-visible history of what the application removed.
struct CleanLogEntry {
    std::string id;
    double time = 0;           // milliseconds since 1970
    LogKind kind = LogKind::clean;
    double releasedBytes = 0;
    std::string summary;       // as written, in the language of that moment
    std::vector<std::string> details;
    int failedCount = 0;
    // A move to the Trash frees nothing: what it moved is counted here, not in releasedBytes.
    int64_t movedCount = 0;
    double movedBytes = 0;
    // False while the run goes: a run that was killed or lost power before its end leaves it so.
    // Entries stored before this was kept read as finished.
    bool finished = true;

    // Rendered again from kind, size and failures in the current interface language.
    std::string localizedSummary() const;
    bool operator==(const CleanLogEntry&) const = default;
};

void to_json(nlohmann::json& j, const CleanLogEntry& entry);
// Strict: every key with its type, a known kind; throws otherwise.
void from_json(const nlohmann::json& j, CleanLogEntry& entry);

// "cleanup-logs.json" in the data folder: newest first, at most maxLogs entries.
class LogStore {
public:
    static constexpr size_t maxLogs = 500;

    struct Envelope {
        std::vector<CleanLogEntry> entries;
        bool operator==(const Envelope&) const = default;
    };
    // Entry by entry: one entry that does not decode is dropped alone (and the document is kept
    // aside before the next write), the others stay.
    struct Codec {
        static nlohmann::json encode(const Envelope& envelope);
        static Envelope decode(const nlohmann::json& json, bool& partial);
    };

    static LogStore& shared();
    explicit LogStore(std::filesystem::path url);

    // True when the log on disk now holds the entry.
    bool append(const CleanLogEntry& entry);
    // Replaces the entry of the same id where it stands, or adds it at the front: a run that is
    // still going keeps its one entry up to date. True when the log on disk now holds it.
    bool put(const CleanLogEntry& entry);
    std::vector<CleanLogEntry> list();
    void clear();
    // Why the stored log was not used (it reads as empty and is kept aside at the next write);
    // none when it was.
    std::optional<StoreProblem> problem();
    const std::filesystem::path& location() const { return m_file.url(); }

    // 500 entries of 50 paths each stay far below this; anything larger is not read.
    static constexpr size_t kMaxBytes = 64u << 20;

private:
    JSONFile<Envelope, Codec> m_file;
};

} // namespace zelvo
