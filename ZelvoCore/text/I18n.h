#pragma once

#include "text/AppLanguage.h"

#include <concepts>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <unicode/locid.h>

namespace zelvo {

// One placeholder argument of L/Lp, already turned into text.
struct I18nArg {
    std::string text;
    I18nArg(std::string_view s) : text(s) {}
    I18nArg(const std::string& s) : text(s) {}
    I18nArg(const char* s) : text(s ? s : "") {}
    template <std::integral T>
    I18nArg(T v) : text(std::to_string(v)) {}
    // Shortest text that reads back as the same value ("1.5", "100.0"); never depends on the C locale.
    I18nArg(double v);
};

// Replaces "{n}" (n a decimal integer, optional sign) with argument n. A placeholder that is
// malformed or out of range stays as written; inserted text is never scanned again.
std::string fillPlaceholders(std::string_view text, const std::vector<I18nArg>& args);

// The interface-language state: current language, the 12 translation tables (decoded lazily, one
// language at a time) and the keys that had no translation. Safe to use from any thread.
namespace I18n {

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
// Key text to translation.
using Table = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

// The current language, always concrete. The first read before any apply() takes the system's
// preferred languages.
AppLanguage language();
// Makes a language current; `system` is resolved first, so it never stays current.
void apply(AppLanguage language);

// The concrete language a list of codes ("pt-BR", "zh_HK", ...) resolves to; `en` when none maps.
AppLanguage resolveSystem(const std::vector<std::string>& codes);
// The system's preferred languages (platform::PreferredLanguages).
std::vector<std::string> systemPreferredLanguages();

// The translation of a key in the current language with placeholders left in place. A count may
// select the key's "#one" variant; without a translation the key is cut at its first "#".
std::string templateOf(std::string_view key, std::optional<int64_t> plural = std::nullopt);

// The decoded table of a language (empty for `system`, `zhHans` and a table that fails to decode).
std::shared_ptr<const Table> table(AppLanguage language);

// Keys looked up in a language other than zh-Hans and found neither as themselves nor as the
// requested "#one" variant, since the last reset.
std::set<std::string> missingKeys();
void resetMissing();

// ICU locale of the current language's locale identifier.
icu::Locale locale();
// "," or "." for the current language.
std::string_view decimalSeparator();

// Test hook: replaces the built-in table documents (language value -> JSON text) and drops every
// decoded table; std::nullopt puts the built-in documents back.
void setTableDocumentsForTesting(std::optional<std::map<std::string, std::string>> documents);

} // namespace I18n

// The translation of a Simplified Chinese source text in the current interface language, with
// "{0}".."{3}" filled from the arguments.
template <typename... A>
std::string L(std::string_view key, const A&... args)
{
    if constexpr (sizeof...(A) == 0)
        return I18n::templateOf(key);
    else
        return fillPlaceholders(I18n::templateOf(key), std::vector<I18nArg>{I18nArg(args)...});
}

// As L, but the count chooses the "#one" variant; with no arguments the count fills "{0}".
template <typename... A>
std::string Lp(std::string_view key, int64_t count, const A&... args)
{
    if constexpr (sizeof...(A) == 0)
        return fillPlaceholders(I18n::templateOf(key, count), std::vector<I18nArg>{I18nArg(count)});
    else
        return fillPlaceholders(I18n::templateOf(key, count), std::vector<I18nArg>{I18nArg(args)...});
}

} // namespace zelvo
