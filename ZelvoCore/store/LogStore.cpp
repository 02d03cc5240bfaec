/*
 * Converts history entries to and from JSON and keeps them, newest first, as one list in a
 * JSONFile. Reading is strict inside an entry: the helpers throw on a missing key or a wrong type,
 * from_json lets that pass up, and LogStore::Codec::decode catches it per entry, so one bad entry
 * costs only itself. Writing goes the other way, through encode and to_json, which must produce
 * what from_json will accept. The store's append and put edit the list inside a commit callback
 * and cut it at maxLogs there.
 */
#include "store/LogStore.h"

#include "store/AppPaths.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdint>
#include <limits>

namespace zelvo {

namespace {

using nlohmann::json;

const json& required(const json& j, const char* key)
{
    return j.at(key); // throws out_of_range when missing
}

// Error id 302 is the library's own number for a type mismatch. The exception derives from
// std::exception, which is what Codec::decode catches around each entry.
[[noreturn]] void wrongType(const char* key, const json& j)
{
    throw json::type_error::create(302, std::string("wrong type for ") + key, &j);
}

double number(const json& j, const char* key)
{
    const json& v = required(j, key);
    if (!v.is_number())
        wrongType(key, v);
    return v.get<double>();
}

std::string string(const json& j, const char* key)
{
    const json& v = required(j, key);
    if (!v.is_string())
        wrongType(key, v);
    return v.get<std::string>();
}

int wholeNumber(const json& j, const char* key)
{
    const json& v = required(j, key);
    auto n = jsonWholeNumber(v);
    if (!n)
        wrongType(key, v);
    return *n;
}

// Whole bytes for display: the fraction dropped; a value that is not finite shows as 0 and one
// beyond the 64-bit range as the nearest limit.
int64_t wholeBytes(double bytes)
{
    if (!std::isfinite(bytes))
        return 0;
    // As a double this literal rounds up to 2^63, one more than int64_t can hold, so the
    // comparison has to be >=. Casting 2^63 itself would be undefined behaviour.
    if (bytes >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (bytes <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(bytes);
}

} // namespace

// These words are stored in the log file. Changing one would make entries already written with it
// fail in from_json and drop out of the list.
std::string_view toString(LogKind kind)
{
    switch (kind) {
    case LogKind::clean: return "clean";
    case LogKind::uninstall: return "uninstall";
    case LogKind::optimize: return "optimize";
    case LogKind::trash: return "trash";
    }
    return "clean";
}

std::optional<LogKind> logKindFromString(std::string_view text)
{
    // Compares against toString, so the two directions cannot disagree. A new kind must also be
    // added to this list, or its stored entries will not decode.
    for (LogKind kind : {LogKind::clean, LogKind::uninstall, LogKind::optimize, LogKind::trash})
        if (toString(kind) == text)
            return kind;
    return std::nullopt;
}

std::string text(LogKind kind)
{
    switch (kind) {
    case LogKind::clean: return L("系统清理");
    case LogKind::uninstall: return L("应用卸载");
    case LogKind::optimize: return L("系统优化");
    case LogKind::trash: return L("移到废纸篓");
    }
    return L("系统清理");
}

// Builds the text from the fields and leaves the stored summary unused. With details starting at
// "/a/b.txt" and movedCount 3, the trash form names "b.txt" and the count 3; with movedCount 1 it
// names the file alone.
std::string CleanLogEntry::localizedSummary() const
{
    std::string out;
    if (kind == LogKind::trash) {
        // Named by the first file moved (the details list the moved paths first).
        const std::string size = Format::bytes(wholeBytes(movedBytes), 2);
        // Stays empty when nothing was moved, when there are no details, or when the first path
        // ends in "/" and so has no file name; the text then gives only count and size.
        const std::string first = movedCount >= 1 && !details.empty() ? std::filesystem::path(details.front()).filename().string() : std::string();
        if (first.empty())
            out = Lp("文件清理 · 移到废纸篓 {0} 个文件 · {1}", movedCount, movedCount, size);
        else if (movedCount == 1)
            out = L("移到废纸篓：{0}（{1}）", first, size);
        else
            out = L("移到废纸篓：{0} 等 {1} 个文件（{2}）", first, movedCount, size);
    } else {
        out = L("{0} · 释放 {1}", text(kind), Format::bytes(wholeBytes(releasedBytes), 2));
    }
    if (failedCount >= 1)
        out += Lp(" · 失败 {0} 项", failedCount);
    return out;
}

void to_json(nlohmann::json& j, const CleanLogEntry& e)
{
    j = json::object();
    j["id"] = e.id;
    // JSON has no NaN or infinity; such a value would make the entry unreadable later.
    j["time"] = std::isfinite(e.time) ? e.time : 0.0;
    j["kind"] = std::string(toString(e.kind));
    j["releasedBytes"] = std::isfinite(e.releasedBytes) ? e.releasedBytes : 0.0;
    j["summary"] = e.summary;
    j["details"] = e.details;
    j["failedCount"] = e.failedCount;
    j["finished"] = e.finished;
    // Written for trash entries only, matching from_json, which requires both keys for that kind
    // and ignores them for the others.
    if (e.kind == LogKind::trash) {
        j["movedCount"] = e.movedCount;
        j["movedBytes"] = std::isfinite(e.movedBytes) ? e.movedBytes : 0.0;
    }
}

void from_json(const nlohmann::json& j, CleanLogEntry& e)
{
    if (!j.is_object())
        throw json::type_error::create(302, "a log entry must be an object", &j);
    // Filled apart from e, so a throw halfway leaves the caller's entry as it was.
    CleanLogEntry out;
    out.id = string(j, "id");
    out.time = number(j, "time");
    auto kind = logKindFromString(string(j, "kind"));
    if (!kind)
        wrongType("kind", j);
    out.kind = *kind;
    out.releasedBytes = number(j, "releasedBytes");
    out.summary = string(j, "summary");
    const json& details = required(j, "details");
    if (!details.is_array())
        wrongType("details", details);
    for (const auto& line : details) {
        if (!line.is_string())
            wrongType("details", line);
        out.details.push_back(line.get<std::string>());
    }
    out.failedCount = wholeNumber(j, "failedCount");
    // The one key that may be missing, in which case the default of true stands. When present it
    // must still be a boolean.
    if (const auto finished = j.find("finished"); finished != j.end()) {
        if (!finished->is_boolean())
            wrongType("finished", *finished);
        out.finished = finished->get<bool>();
    }
    if (out.kind == LogKind::trash) {
        out.movedCount = wholeNumber(j, "movedCount");
        out.movedBytes = number(j, "movedBytes");
    }
    e = std::move(out);
}

nlohmann::json LogStore::Codec::encode(const Envelope& envelope)
{
    json entries = json::array();
    for (const auto& entry : envelope.entries)
        entries.push_back(entry);
    return json{{"entries", std::move(entries)}};
}

// A missing or non-array "entries" throws out of here and fails the whole document, whereas a bad
// entry is skipped. partial is only ever raised, never reset, so the caller must pass it in as
// false.
LogStore::Envelope LogStore::Codec::decode(const nlohmann::json& json, bool& partial)
{
    const auto& entries = json.at("entries");
    if (!entries.is_array())
        wrongType("entries", entries);
    Envelope envelope;
    envelope.entries.reserve(entries.size());
    for (const auto& item : entries) {
        try {
            envelope.entries.push_back(item.get<CleanLogEntry>());
        } catch (const std::exception&) {
            partial = true;
        }
    }
    return envelope;
}

LogStore& LogStore::shared()
{
    // Created on first use and never deleted, so it stays usable while other statics are destroyed
    // at exit. The data folder is looked up only at that first call; a later change of
    // ZELVO_DATA_DIR does not move the store.
    static LogStore* store = new LogStore(AppPaths::dataDirectory() / "cleanup-logs.json");
    return *store;
}

LogStore::LogStore(std::filesystem::path url) : m_file(std::move(url), Envelope{}, kMaxBytes) {}

// Adds at the front without looking for an equal id, so a run that is recorded more than once
// belongs in put. With 500 entries stored, the insert makes 501 and the resize drops the last,
// oldest one.
bool LogStore::append(const CleanLogEntry& entry)
{
    return m_file.commit([&](Envelope& envelope) {
        envelope.entries.insert(envelope.entries.begin(), entry);
        if (envelope.entries.size() > maxLogs)
            envelope.entries.resize(maxLogs);
    });
}

bool LogStore::put(const CleanLogEntry& entry)
{
    return m_file.commit([&](Envelope& envelope) {
        const auto same = std::find_if(envelope.entries.begin(), envelope.entries.end(),
            [&](const CleanLogEntry& e) { return e.id == entry.id; });
        // Replacing keeps the entry's position and the list's length, so no trimming is needed. An
        // entry that has meanwhile been pushed off the end is not found and comes back at the
        // front.
        if (same != envelope.entries.end()) {
            *same = entry;
            return;
        }
        envelope.entries.insert(envelope.entries.begin(), entry);
        if (envelope.entries.size() > maxLogs)
            envelope.entries.resize(maxLogs);
    });
}

std::optional<StoreProblem> LogStore::problem() { return m_file.problem(); }

std::vector<CleanLogEntry> LogStore::list()
{
    return m_file.load().entries;
}

void LogStore::clear()
{
    m_file.save(Envelope{});
}

} // namespace zelvo
