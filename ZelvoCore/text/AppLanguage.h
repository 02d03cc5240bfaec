#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zelvo {

// The interface languages, in menu order. `system` follows the system's preferred languages and is
// never the current language itself; the other 13 are concrete.
enum class AppLanguage {
    system,
    zhHans,
    zhHant,
    en,
    fr,
    de,
    hi,
    id,
    it,
    ja,
    ko,
    ptBR,
    es419,
    esES,
};

// The stored value: "system", "zh-Hans", "zh-Hant", "en", ..., "pt-BR", "es-419", "es-ES".
std::string_view toString(AppLanguage language);
// Exact, case-sensitive match of a stored value; anything else gives none.
std::optional<AppLanguage> appLanguageFromString(std::string_view text);

// Every case in declaration order, and the same without `system`.
const std::vector<AppLanguage>& allAppLanguages();
const std::vector<AppLanguage>& concreteAppLanguages();

// The language's own name ("Deutsch (Deutschland)"); for `system` the translated "跟随系统".
std::string nativeName(AppLanguage language);
// The language's name in the interface language; for `system` the native name of the language
// the system preference resolves to now.
std::string localizedName(AppLanguage language);
// ICU/POSIX style locale identifier such as "pt_BR"; "zh_CN" for `system`.
std::string_view localeIdentifier(AppLanguage language);
// "," for fr, de, id, it, pt-BR, es-419 and es-ES, "." otherwise.
std::string_view decimalSeparator(AppLanguage language);
// Whether a count selects the "#one" variant of a key in this language (never for negatives).
bool usesOneVariant(AppLanguage language, int64_t count);

std::ostream& operator<<(std::ostream& os, AppLanguage language);

// JSON form is the value string; decoding any other text throws nlohmann::json::type_error.
void to_json(nlohmann::json& j, const AppLanguage& language);
void from_json(const nlohmann::json& j, AppLanguage& language);

} // namespace zelvo
