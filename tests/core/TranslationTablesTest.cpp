#include "TestEnv.h"
#include "text/I18n.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>

using namespace zelvo;

namespace {

const std::filesystem::path kTableDir = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "resources" / "i18n";

std::multiset<std::string> placeholders(const std::string& text)
{
    static const std::regex pattern(R"(\{[0-3]\})");
    std::multiset<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        out.insert(it->str());
    return out;
}

} // namespace

// The tables built into the program are exactly the files in the resources folder, and each file
// is a flat object of strings whose translations keep their keys' placeholders.
TEST(TranslationTables, EmbeddedTablesMatchTheResourceFiles)
{
    I18n::setTableDocumentsForTesting(std::nullopt);
    for (AppLanguage language : concreteAppLanguages()) {
        if (language == AppLanguage::zhHans)
            continue;
        const auto file = kTableDir / (std::string(toString(language)) + ".json");
        const auto& table = *I18n::table(language);
        if (!std::filesystem::exists(file)) {
            EXPECT_TRUE(table.empty()) << language;
            continue;
        }
        const auto json = nlohmann::json::parse(test::readText(file), nullptr, false);
        ASSERT_TRUE(json.is_object()) << file;
        EXPECT_EQ(table.size(), json.size()) << language << ": a value is no string";
        for (const auto& [key, value] : json.items()) {
            ASSERT_TRUE(value.is_string()) << language << " " << key;
            const std::string& translation = value.get_ref<const std::string&>();
            auto it = table.find(key);
            ASSERT_NE(it, table.end()) << language << " " << key;
            EXPECT_EQ(it->second, translation);
            // A "#one" variant may write its number out; every other translation keeps them all.
            const auto wanted = placeholders(key), got = placeholders(translation);
            if (key.ends_with("#one"))
                EXPECT_TRUE(std::includes(wanted.begin(), wanted.end(), got.begin(), got.end())) << language << " " << key;
            else
                EXPECT_EQ(got, wanted) << language << " " << key << " -> " << translation;
        }
    }
}
