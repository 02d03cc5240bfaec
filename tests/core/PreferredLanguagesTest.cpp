/*
 * Checks how POSIX locale names become language codes and how environment variables yield an
 * ordered language list. The lookup is passed in as a function, so a map replaces the real
 * environment.
 */
#include "text/PreferredLanguages.h"

#include <gtest/gtest.h>

#include <map>

using namespace zelvo::platform;

TEST(PreferredLanguages, PosixLocaleNamesBecomeLanguageCodes)
{
    // Encoding and modifier are dropped and the underscore becomes a hyphen; names without a
    // usable language give nothing.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"pt_BR.UTF-8", "pt-BR"}, {"de_DE@euro", "de-DE"}, {"sr_RS.UTF-8@latin", "sr-RS"},
        {"zh_TW", "zh-TW"},       {"en", "en"},             {"C", std::nullopt},
        {"POSIX", std::nullopt},  {"C.UTF-8", std::nullopt}, {"", std::nullopt},
        {".UTF-8", std::nullopt}, {"/etc/x", std::nullopt},  {"_BR", std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(languageCodeFromPosixLocale(name), expected) << name;
}

TEST(PreferredLanguages, EnvironmentOrder)
{
    using Env = std::map<std::string, std::string>;
    auto run = [](const Env& env) {
        return preferredLanguagesFromEnvironment([&](const char* name) -> const char* {
            auto it = env.find(name);
            // Null means unset, while a variable set to "" arrives as an empty string.
            return it == env.end() ? nullptr : it->second.c_str();
        });
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(run({}), List{});
    EXPECT_EQ(run({{"LANG", "C.UTF-8"}}), List{});
    // The empty entry between the colons is skipped, and the locale's language follows the list.
    EXPECT_EQ(run({{"LANGUAGE", "fr_CA:fr::en"}, {"LANG", "de_DE.UTF-8"}}), (List{"fr-CA", "fr", "en", "de-DE"}));
    // The effective message locale is the first of LC_ALL, LC_MESSAGES, LANG that is set.
    EXPECT_EQ(run({{"LC_ALL", ""}, {"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "de_DE.UTF-8"}}), List{"ja-JP"});
    // LC_ALL decides even though "C" yields no language, so LANG is not used.
    EXPECT_EQ(run({{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}), List{});
    EXPECT_EQ(run({{"LANGUAGE", "de"}, {"LANG", "de.UTF-8"}}), List{"de"});
}
