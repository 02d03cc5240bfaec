/*
 * Checks how a language choice becomes text, display names, locale identifiers and plural forms.
 * The text cases go from enum value to string or JSON and back. The naming cases depend on
 * surrounding state, so the translation tables, the current language and the preferred languages
 * are each replaced by a scoped object that has to be alive while the names are read. The plural
 * cases pass the language in directly.
 */
#include "FakePreferredLanguages.h"
#include "I18nTesting.h"
#include "text/AppLanguage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zelvo;
using zelvo::testing::FakePreferredLanguages;
using zelvo::testing::ScopedLanguage;
using zelvo::testing::ScopedTables;

TEST(AppLanguage, ValuesRoundTripAndUnknownTextsGiveNone)
{
    ASSERT_EQ(allAppLanguages().size(), 14u);
    // One fewer than above, because `system` can be chosen but is no concrete language: 13 + 1 =
    // 14.
    ASSERT_EQ(concreteAppLanguages().size(), 13u);
    EXPECT_EQ(allAppLanguages().front(), AppLanguage::system);
    EXPECT_EQ(concreteAppLanguages().front(), AppLanguage::zhHans);
    EXPECT_EQ(concreteAppLanguages().back(), AppLanguage::esES);
    for (AppLanguage language : allAppLanguages()) {
        EXPECT_EQ(appLanguageFromString(toString(language)), language);
        EXPECT_EQ(nlohmann::json(language).get<AppLanguage>(), language);
    }
    EXPECT_EQ(toString(AppLanguage::ptBR), "pt-BR");
    EXPECT_EQ(toString(AppLanguage::es419), "es-419");
    // Matching is exact in case and separator, and a bare "es" or "zh" is not resolved to one of
    // its regional variants.
    for (const char* bad : {"", "EN", "zh-hans", "pt_BR", "es", "zh"})
        EXPECT_FALSE(appLanguageFromString(bad)) << bad;
    EXPECT_THROW(nlohmann::json("klingon").get<AppLanguage>(), nlohmann::json::type_error);
    // A value of the wrong JSON type throws just as an unknown name does, so neither is quietly
    // read as a default language.
    EXPECT_THROW(nlohmann::json(3).get<AppLanguage>(), nlohmann::json::type_error);
}

TEST(AppLanguage, NamesLocalesAndSeparators)
{
    // The keys are the Chinese source texts. Only two are given, so French below finds no entry
    // and shows its key.
    ScopedTables tables(std::map<std::string, std::string>{{"en", R"j({"德语（德国）":"German (Germany)","跟随系统":"Follow System"})j"}});
    EXPECT_EQ(nativeName(AppLanguage::ko), "한국어(대한민국)");
    EXPECT_EQ(nativeName(AppLanguage::ja), "日本語 (日本)");
    EXPECT_EQ(localeIdentifier(AppLanguage::es419), "es_419");
    EXPECT_EQ(localeIdentifier(AppLanguage::system), "zh_CN");
    EXPECT_EQ(decimalSeparator(AppLanguage::id), ",");
    EXPECT_EQ(decimalSeparator(AppLanguage::hi), ".");
    {
        ScopedLanguage language(AppLanguage::en);
        EXPECT_EQ(nativeName(AppLanguage::de), "Deutsch (Deutschland)"); // never translated
        EXPECT_EQ(localizedName(AppLanguage::de), "German (Germany)");
        EXPECT_EQ(nativeName(AppLanguage::system), "Follow System");
        EXPECT_EQ(localizedName(AppLanguage::fr), "法语（法国）"); // untranslated falls back
    }
    ScopedLanguage language(AppLanguage::zhHans);
    // The system choice is named after the preferred language it resolves to; the region and
    // encoding in "ja_JP.UTF-8" do not hinder the match.
    platform::PreferredLanguages::Scoped prefs(std::make_shared<FakePreferredLanguages>(std::vector<std::string>{"ja_JP.UTF-8"}));
    EXPECT_EQ(localizedName(AppLanguage::system), "日本語 (日本)");
    EXPECT_EQ(localizedName(AppLanguage::de), "德语（德国）");
}

TEST(AppLanguage, OneVariantRules)
{
    // The flags are the expected answers for 0, 1, 2 and -1. French, for example, counts 0 as
    // singular while English does not, and -1 is singular in no row.
    struct Case {
        AppLanguage language;
        bool zero, one, two, minusOne;
    } cases[] = {
        {AppLanguage::en, false, true, false, false},   {AppLanguage::de, false, true, false, false},
        {AppLanguage::it, false, true, false, false},   {AppLanguage::es419, false, true, false, false},
        {AppLanguage::esES, false, true, false, false}, {AppLanguage::fr, true, true, false, false},
        {AppLanguage::hi, true, true, false, false},    {AppLanguage::ptBR, true, true, false, false},
        {AppLanguage::zhHant, false, false, false, false}, {AppLanguage::id, false, false, false, false},
        {AppLanguage::ja, false, false, false, false},  {AppLanguage::ko, false, false, false, false},
        {AppLanguage::zhHans, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usesOneVariant(c.language, 0), c.zero) << c.language;
        EXPECT_EQ(usesOneVariant(c.language, 1), c.one) << c.language;
        EXPECT_EQ(usesOneVariant(c.language, 2), c.two) << c.language;
        EXPECT_EQ(usesOneVariant(c.language, -1), c.minusOne) << c.language;
    }
}
