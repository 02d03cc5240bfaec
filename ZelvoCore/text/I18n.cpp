/*
 * Holds the process-wide language state and turns source-text keys into translations. A lookup
 * fixes the current language, resolving the system preference on first use, then decodes that
 * language's JSON table once and searches it, falling back to the key itself. L and Lp pass the
 * resulting template to fillPlaceholders, which needs no shared state. One mutex guards the state;
 * functions that call language() must do so before taking it, because std::mutex cannot be locked
 * twice by one thread.
 */
#include "text/I18n.h"

#include "text/PreferredLanguages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <mutex>
#include <span>

namespace zelvo {

namespace i18n_detail {
// Generated at build time from resources/i18n/<language>.json.
struct EmbeddedDocument {
    const char* language;
    const unsigned char* data;
    size_t size;
};
std::span<const EmbeddedDocument> embeddedTableDocuments();
} // namespace i18n_detail

I18nArg::I18nArg(double v)
{
    // Leaves early so that the suffix step below cannot turn "inf" into "inf.0".
    if (!std::isfinite(v)) {
        text = std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
        return;
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    text.assign(buf, ec == std::errc() ? end : buf);
    // The shortest form of 100 is "100", which gets ".0" to read as a floating-point value. Text
    // such as "1e+20" already shows that and stays as it is.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
}

namespace {

// Digits with an optional sign, within the 64-bit range.
std::optional<int64_t> parsePlaceholderIndex(std::string_view s)
{
    // from_chars accepts a leading '-' but not '+', so one plus sign is removed here.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+')
        return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be consumed, so "1a" is rejected instead of being read as 1.
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

} // namespace

std::string fillPlaceholders(std::string_view text, const std::vector<I18nArg>& args)
{
    // Without arguments the text is returned unchanged, placeholders included.
    if (args.empty() || text.find('{') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find('{', pos);
        if (open == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, open - pos));
        const size_t close = text.find('}', open + 1);
        std::optional<int64_t> index;
        if (close != std::string_view::npos)
            index = parsePlaceholderIndex(text.substr(open + 1, close - open - 1));
        // Only the brace is copied and the scan resumes right behind it, so a valid placeholder
        // further on is still found: in "{x {0}" the first brace stays and "{0}" is filled.
        if (!index || *index < 0 || static_cast<uint64_t>(*index) >= args.size()) {
            out += '{';
            pos = open + 1;
            continue;
        }
        // The argument goes straight to the output while `pos` moves on in the template, so braces
        // inside an argument are never treated as placeholders.
        out += args[static_cast<size_t>(*index)].text;
        pos = close + 1;
    }
    return out;
}

namespace I18n {
namespace {

// `lock` guards the other members. `current` is empty until the first language() or apply(),
// `decoded` caches tables per language, and `testDocuments`, when set, replaces the embedded
// documents entirely.
struct State {
    std::mutex lock;
    std::optional<AppLanguage> current;
    std::unordered_map<AppLanguage, std::shared_ptr<const Table>> decoded;
    std::set<std::string> missing;
    std::optional<std::map<std::string, std::string>> testDocuments;
};

State& state()
{
    static State s;
    return s;
}

// One shared empty table serves every fallback, and being static it can be returned by reference.
const std::shared_ptr<const Table>& emptyTable()
{
    static const std::shared_ptr<const Table> empty = std::make_shared<const Table>();
    return empty;
}

// A flat JSON object of strings; anything else (bad JSON, bad UTF-8, nesting, a non-string value)
// leaves the whole table empty, so lookups fall back to the source text.
std::shared_ptr<const Table> decodeTable(std::string_view document)
{
    try {
        // The last argument turns off parse exceptions, so bad JSON comes back as a discarded
        // value. The catch below covers whatever else may throw, such as a failed allocation.
        auto json = nlohmann::json::parse(document.begin(), document.end(), nullptr, false);
        if (json.is_discarded() || !json.is_object())
            return emptyTable();
        auto table = std::make_shared<Table>();
        table->reserve(json.size());
        for (auto& [key, value] : json.items()) {
            if (!value.is_string())
                return emptyTable();
            table->insert_or_assign(key, value.get<std::string>());
        }
        return table;
    } catch (...) {
        return emptyTable();
    }
}

// Caller holds the state lock.
const std::shared_ptr<const Table>& loadTableLocked(State& s, AppLanguage language)
{
    // The keys are Simplified Chinese themselves, so zh-Hans needs no table.
    if (language == AppLanguage::system || language == AppLanguage::zhHans)
        return emptyTable();
    if (auto it = s.decoded.find(language); it != s.decoded.end())
        return it->second;

    const std::string_view value = toString(language);
    // Starting from the empty table means that a language without a document, or with a broken
    // one, is cached too and not decoded again at each lookup.
    std::shared_ptr<const Table> table = emptyTable();
    if (s.testDocuments) {
        if (auto it = s.testDocuments->find(std::string(value)); it != s.testDocuments->end())
            table = decodeTable(it->second);
    } else {
        for (const auto& doc : i18n_detail::embeddedTableDocuments()) {
            if (value == doc.language) {
                // The view is built from the stored size, so the data needs no terminating zero.
                table = decodeTable(std::string_view(reinterpret_cast<const char*>(doc.data), doc.size));
                break;
            }
        }
    }
    // The reference points into the map. Rehashing does not move it, but clearing the map ends it,
    // so it may be used only while the lock is held.
    return s.decoded.emplace(language, std::move(table)).first->second;
}

std::string lowerAscii(std::string_view s)
{
    // Changes A to Z only, so the result does not depend on the process locale.
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view stripSuffix(std::string_view key)
{
    const auto hash = key.find('#');
    return hash == std::string_view::npos ? key : key.substr(0, hash);
}

} // namespace

AppLanguage resolveSystem(const std::vector<std::string>& codes)
{
    // The first code that maps wins and unknown ones are skipped: {"nl-NL", "fr-CA"} gives fr.
    // Codes are split at '-' and '_', with empty pieces dropped.
    for (const auto& code : codes) {
        std::vector<std::string> pieces;
        std::string piece;
        for (char c : code) {
            if (c == '-' || c == '_') {
                if (!piece.empty())
                    pieces.push_back(std::move(piece));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // piece is collected.
                piece.clear();
            } else {
                piece += c;
            }
        }
        if (!piece.empty())
            pieces.push_back(std::move(piece));
        if (pieces.empty())
            continue;

        const std::string first = lowerAscii(pieces.front());
        auto laterPieceIs = [&](std::initializer_list<std::string_view> wanted) {
            return std::any_of(pieces.begin() + 1, pieces.end(), [&](const std::string& p) {
                const std::string lower = lowerAscii(p);
                return std::find(wanted.begin(), wanted.end(), lower) != wanted.end();
            });
        };
        // Region or script decides between variants: "zh_HK" gives zhHant and plain "zh" zhHans;
        // "es-ES" gives esES and "es-MX" es419.
        if (first == "zh")
            return laterPieceIs({"hant", "tw", "hk", "mo"}) ? AppLanguage::zhHant : AppLanguage::zhHans;
        if (first == "es")
            return laterPieceIs({"es"}) ? AppLanguage::esES : AppLanguage::es419;
        // "in" is the older code for Indonesian and maps like "id".
        static constexpr std::pair<std::string_view, AppLanguage> direct[] = {
            {"en", AppLanguage::en}, {"fr", AppLanguage::fr}, {"de", AppLanguage::de}, {"hi", AppLanguage::hi},
            {"id", AppLanguage::id}, {"in", AppLanguage::id}, {"it", AppLanguage::it}, {"ja", AppLanguage::ja},
            {"ko", AppLanguage::ko}, {"pt", AppLanguage::ptBR},
        };
        for (const auto& [prefix, language] : direct)
            if (first == prefix)
                return language;
    }
    return AppLanguage::en;
}

std::vector<std::string> systemPreferredLanguages()
{
    return platform::PreferredLanguages::current()->languages();
}

AppLanguage language()
{
    State& s = state();
    {
        std::lock_guard guard(s.lock);
        if (s.current)
            return *s.current;
    }
    // Resolved outside the lock; a concurrent apply() wins over this first read.
    const AppLanguage resolved = resolveSystem(systemPreferredLanguages());
    std::lock_guard guard(s.lock);
    // Checked again because another thread may have set a language while the lock was free.
    if (!s.current)
        s.current = resolved;
    return *s.current;
}

void apply(AppLanguage language)
{
    // Resolved before locking, so the system query does not hold up other threads.
    if (language == AppLanguage::system)
        language = resolveSystem(systemPreferredLanguages());
    State& s = state();
    std::lock_guard guard(s.lock);
    s.current = language;
}

std::string templateOf(std::string_view key, std::optional<int64_t> plural)
{
    const AppLanguage firstRead = language(); // makes sure a language is set
    State& s = state();
    std::lock_guard guard(s.lock);
    // Read again under the lock, so that the language, its plural rule and its table belong
    // together even if apply() ran in between.
    const AppLanguage current = s.current.value_or(firstRead);
    if (current != AppLanguage::zhHans) {
        const Table& table = *loadTableLocked(s, current);
        // In English, key "{0} 天" with count 1 looks for "{0} 天#one" first and then for the plain
        // key. The key counts as missing only if both fail.
        if (plural && usesOneVariant(current, *plural)) {
            std::string oneKey(key);
            oneKey += "#one";
            if (auto it = table.find(oneKey); it != table.end())
                return it->second;
        }
        // The transparent hash lets a string_view be looked up without building a string.
        if (auto it = table.find(key); it != table.end())
            return it->second;
        s.missing.emplace(key);
    }
    return std::string(stripSuffix(key));
}

std::shared_ptr<const Table> table(AppLanguage language)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    // Returns a copy of the shared pointer, so the caller's table outlives the lock and a later
    // clearing of the cache.
    return loadTableLocked(s, language);
}

std::set<std::string> missingKeys()
{
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.missing;
}

void resetMissing()
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.missing.clear();
}

icu::Locale locale() { return icu::Locale(std::string(localeIdentifier(language())).c_str()); }

std::string_view decimalSeparator() { return zelvo::decimalSeparator(language()); }

void setTableDocumentsForTesting(std::optional<std::map<std::string, std::string>> documents)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.testDocuments = std::move(documents);
    // Tables decoded from the previous documents would otherwise still be served. The current
    // language and the missing keys are kept.
    s.decoded.clear();
}

} // namespace I18n
} // namespace zelvo
