/*
 * Keeps the facts about each interface language in one constexpr table and answers the public
 * queries from it. Going from a language to its data is an index by enumerator value, while going
 * from stored text to a language is a linear search of the value column. The two display names
 * also pass through L and I18n, since a translated name depends on the current interface language.
 * JSON conversion and stream output reuse the same stored value.
 */
#include "text/AppLanguage.h"

#include "text/I18n.h"

#include <nlohmann/json.hpp>

#include <array>
#include <ostream>

namespace zelvo {
namespace {

struct LanguageInfo {
    AppLanguage language;
    std::string_view value;
    std::string_view nativeName;   // for `system`: the key of its translated name
    std::string_view localizedKey; // for `system`: unused
    std::string_view localeIdentifier;
    bool decimalComma;
    enum class OneRule { never, one, zeroOrOne } oneRule;
};

using Rule = LanguageInfo::OneRule;

// Rows must stand in the order of the AppLanguage enumerators, because info() uses the enumerator
// value as the index. A new language needs its row at the matching position and a larger array
// size.
constexpr std::array<LanguageInfo, 14> kLanguages{{
    {AppLanguage::system, "system", "跟随系统", "", "zh_CN", false, Rule::never},
    {AppLanguage::zhHans, "zh-Hans", "简体中文", "简体中文", "zh_CN", false, Rule::never},
    {AppLanguage::zhHant, "zh-Hant", "繁體中文", "繁体中文", "zh_TW", false, Rule::never},
    {AppLanguage::en, "en", "English (United States)", "英语（美国）", "en_US", false, Rule::one},
    {AppLanguage::fr, "fr", "Français (France)", "法语（法国）", "fr_FR", true, Rule::zeroOrOne},
    {AppLanguage::de, "de", "Deutsch (Deutschland)", "德语（德国）", "de_DE", true, Rule::one},
    {AppLanguage::hi, "hi", "हिन्दी (भारत)", "印地语（印度）", "hi_IN", false, Rule::zeroOrOne},
    {AppLanguage::id, "id", "Indonesia (Indonesia)", "印度尼西亚语（印度尼西亚）", "id_ID", true, Rule::never},
    {AppLanguage::it, "it", "Italiano (Italia)", "意大利语（意大利）", "it_IT", true, Rule::one},
    {AppLanguage::ja, "ja", "日本語 (日本)", "日语（日本）", "ja_JP", false, Rule::never},
    {AppLanguage::ko, "ko", "한국어(대한민국)", "韩语（韩国）", "ko_KR", false, Rule::never},
    {AppLanguage::ptBR, "pt-BR", "Português (Brasil)", "葡萄牙语（巴西）", "pt_BR", true, Rule::zeroOrOne},
    {AppLanguage::es419, "es-419", "Español (Latinoamérica)", "西班牙语（拉丁美洲）", "es_419", true, Rule::one},
    {AppLanguage::esES, "es-ES", "Español (España)", "西班牙语（西班牙）", "es_ES", true, Rule::one},
}};

const LanguageInfo& info(AppLanguage language)
{
    // A value outside the enumeration, including a negative one that becomes huge as size_t, falls
    // back to the `system` row instead of reading past the array.
    const auto index = static_cast<size_t>(language);
    return index < kLanguages.size() ? kLanguages[index] : kLanguages[0];
}

} // namespace

std::string_view toString(AppLanguage language) { return info(language).value; }

std::optional<AppLanguage> appLanguageFromString(std::string_view text)
{
    for (const auto& entry : kLanguages)
        if (entry.value == text)
            return entry.language;
    return std::nullopt;
}

const std::vector<AppLanguage>& allAppLanguages()
{
    static const std::vector<AppLanguage> all = [] {
        std::vector<AppLanguage> out;
        for (const auto& entry : kLanguages)
            out.push_back(entry.language);
        return out;
    }();
    return all;
}

const std::vector<AppLanguage>& concreteAppLanguages()
{
    // Skipping one element relies on `system` being the first row of the table.
    static const std::vector<AppLanguage> concrete(allAppLanguages().begin() + 1, allAppLanguages().end());
    return concrete;
}

std::string nativeName(AppLanguage language)
{
    if (language == AppLanguage::system)
        return L(info(language).nativeName);
    return std::string(info(language).nativeName);
}

std::string localizedName(AppLanguage language)
{
    // Resolves the preference afresh instead of using the current language. The result is
    // concrete, so nativeName() takes its untranslated branch.
    if (language == AppLanguage::system)
        return nativeName(I18n::resolveSystem(I18n::systemPreferredLanguages()));
    return L(info(language).localizedKey);
}

std::string_view localeIdentifier(AppLanguage language) { return info(language).localeIdentifier; }

std::string_view decimalSeparator(AppLanguage language) { return info(language).decimalComma ? "," : "."; }

bool usesOneVariant(AppLanguage language, int64_t count)
{
    // With a count of 0, French (zeroOrOne) takes the variant and English (one) does not; `never`
    // languages reach the final false for every count.
    switch (info(language).oneRule) {
    case Rule::one:
        return count == 1;
    case Rule::zeroOrOne:
        return count == 0 || count == 1;
    case Rule::never:
        break;
    }
    return false;
}

std::ostream& operator<<(std::ostream& os, AppLanguage language) { return os << toString(language); }

void to_json(nlohmann::json& j, const AppLanguage& language) { j = std::string(toString(language)); }

void from_json(const nlohmann::json& j, AppLanguage& language)
{
    // The type check comes first because get_ref needs a string value. Both throws happen before
    // the assignment, so a failed decode leaves `language` as it was.
    if (!j.is_string())
        throw nlohmann::json::type_error::create(302, "interface language must be a string", &j);
    auto parsed = appLanguageFromString(j.get_ref<const std::string&>());
    if (!parsed)
        throw nlohmann::json::type_error::create(302, "unknown interface language", &j);
    language = *parsed;
}

} // namespace zelvo
