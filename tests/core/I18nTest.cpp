/*
 * Checks how interface texts are looked up, pluralised and filled with arguments, and how a list
 * of preferred language codes leads to one supported language. The lookup tests run on a fixture
 * that puts small JSON tables in place and starts from Simplified Chinese, whose texts are
 * themselves the keys. The current language and the record of missing keys are reached through
 * static calls, so a test applies a language, looks texts up and only then reads the record. The
 * placeholder and language-code tests call their functions directly and need no tables.
 */
#include "FakePreferredLanguages.h"
#include "I18nTesting.h"
#include "text/I18n.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zelvo;
using zelvo::testing::FakePreferredLanguages;
using zelvo::testing::ScopedLanguage;
using zelvo::testing::ScopedTables;

namespace {

// Raw JSON text by language code, left for the code under test to decode. The ja, zh-Hant and id
// tables hold a "#one" entry reading ONE: those languages must not pick a singular, and a wrong
// pick would show up in the result.
std::map<std::string, std::string> testTables()
{
    return {
        {"en", R"({"{0} 项":"{0} items","{0} 项#one":"1 item","开始扫描#button":"Scan","开始扫描":"Scanning",
                   "带#号":"with # kept","{1} 与 {0}":"{0} and {1}"})"},
        {"fr", R"({"{0} 项":"{0} éléments","{0} 项#one":"{0} élément"})"},
        {"ja", R"({"{0} 项":"{0} 件","{0} 项#one":"ONE"})"},
        {"zh-Hant", R"({"{0} 项":"{0} 項","{0} 项#one":"ONE"})"},
        {"id", R"({"{0} 项":"{0} item","{0} 项#one":"ONE"})"},
        {"de", R"({"a":"b", "nested":{"x":"y"}})"},  // not flat: the whole table is unusable
        {"it", R"({"a":"b",)"},                      // broken JSON
        {"ko", "{\"a\":\"\xff\"}"},                  // invalid UTF-8
        {"hi", R"(["a"])"},                          // not an object
    };
}

class I18nTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the tables are in place before
    // the language is set and outlast it.
    ScopedTables tables{testTables()};
    ScopedLanguage language{AppLanguage::zhHans};
};

} // namespace

TEST_F(I18nTest, SourceLanguageCutsSuffixAndRecordsNothing)
{
    EXPECT_EQ(L("开始扫描#button"), "开始扫描");
    EXPECT_EQ(Lp("{0} 项", 1), "1 项");
    // Without arguments the placeholder stays as it is; the Lp call above fills it from the count.
    EXPECT_EQ(L("{0} 项"), "{0} 项");
    EXPECT_TRUE(I18n::missingKeys().empty());
}

TEST_F(I18nTest, MissingKeysAreRecordedWithTheirSuffixUntilReset)
{
    I18n::apply(AppLanguage::en);
    EXPECT_EQ(L("开始扫描#button"), "Scan");
    EXPECT_EQ(L("没有的#nav"), "没有的");
    EXPECT_EQ(L("也没有"), "也没有");
    // The "#" in a found translation is kept; only a key shown in place of a translation loses its
    // suffix, as "没有的#nav" does.
    EXPECT_EQ(L("带#号"), "with # kept");
    EXPECT_EQ(I18n::missingKeys(), (std::set<std::string>{"没有的#nav", "也没有"}));
    I18n::resetMissing();
    EXPECT_TRUE(I18n::missingKeys().empty());
}

// English takes "#one" for 1 alone, French for 0 and 1 but not -1, and Japanese, Traditional
// Chinese and Indonesian for no count.
TEST_F(I18nTest, PluralVariantsFollowEachLanguagesRule)
{
    struct Case {
        AppLanguage language;
        int64_t count;
        std::string expected;
    } cases[] = {
        {AppLanguage::en, 1, "1 item"},      {AppLanguage::en, 0, "0 items"},     {AppLanguage::en, -1, "-1 items"},
        {AppLanguage::en, 2, "2 items"},     {AppLanguage::fr, 1, "1 élément"},   {AppLanguage::fr, 0, "0 élément"},
        {AppLanguage::fr, -1, "-1 éléments"}, {AppLanguage::ja, 1, "1 件"},        {AppLanguage::zhHant, 1, "1 項"},
        {AppLanguage::id, 1, "1 item"},      {AppLanguage::id, 0, "0 item"},
    };
    for (const auto& c : cases) {
        I18n::apply(c.language);
        EXPECT_EQ(Lp("{0} 项", c.count), c.expected) << c.language << " " << c.count;
    }
    // A given argument fills the text; the count only picks the variant.
    I18n::apply(AppLanguage::en);
    EXPECT_EQ(Lp("{0} 项", 2, "many"), "many items");
    EXPECT_EQ(I18n::templateOf("{0} 项", 1), "1 item");
    EXPECT_EQ(I18n::templateOf("{0} 项"), "{0} items");
    EXPECT_EQ(L("{0} 项"), "{0} items");
    // Placeholders go by number, not by position: the key has {1} first, its translation has {0}
    // first, so A comes out before B.
    EXPECT_EQ(L("{1} 与 {0}", "A", "B"), "A and B");
    // A missing "#one" with a plain translation is no missing key.
    EXPECT_TRUE(I18n::missingKeys().empty());
}

TEST_F(I18nTest, UndecodableTablesActAsEmpty)
{
    // The German table does hold "a", yet the nested object beside it discards that entry too.
    // Brazilian Portuguese has no test table at all and must behave the same.
    for (AppLanguage language : {AppLanguage::de, AppLanguage::it, AppLanguage::ko, AppLanguage::hi, AppLanguage::ptBR}) {
        I18n::apply(language);
        EXPECT_EQ(L("a"), "a") << language;
        EXPECT_TRUE(I18n::table(language)->empty()) << language;
    }
    // Five languages missed the same key, which the set holds once; switching languages did not
    // clear it.
    EXPECT_EQ(I18n::missingKeys(), std::set<std::string>{"a"});
    EXPECT_EQ(I18n::table(AppLanguage::en)->size(), 6u);
    EXPECT_TRUE(I18n::table(AppLanguage::zhHans)->empty());
    EXPECT_TRUE(I18n::table(AppLanguage::system)->empty());
}

TEST_F(I18nTest, TablesAreDecodedOncePerLanguage)
{
    auto first = I18n::table(AppLanguage::fr);
    I18n::apply(AppLanguage::en);
    (void)L("x");
    I18n::apply(AppLanguage::fr);
    (void)L("x");
    // Compares addresses, not contents: a second decode would give an equal table in another
    // object.
    EXPECT_EQ(I18n::table(AppLanguage::fr).get(), first.get());
}

TEST_F(I18nTest, ConcurrentLookupsAndSwitches)
{
    // The jthreads join when this vector is destroyed, so no lookup is still running when the
    // fixture takes its tables away.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                if (t == 0)
                    I18n::apply(i % 2 ? AppLanguage::en : AppLanguage::fr);
                // "1 项" is also valid, since a lookup may run before the first switch, while the
                // fixture's language still applies.
                const std::string text = Lp("{0} 项", 1);
                EXPECT_TRUE(text == "1 item" || text == "1 élément" || text == "1 项") << text;
            }
        });
}

// With one argument only index 0 exists, so {1} stays. One plus sign and leading zeros are
// accepted; a space, a minus or a second plus is not, and the twenty-digit index exceeds 64 bits.
TEST(FillPlaceholders, MalformedPlaceholdersStayLiteral)
{
    const std::vector<I18nArg> a{"A"};
    const std::pair<const char*, const char*> cases[] = {
        {"{0} and {1}", "A and {1}"},
        {"{-1}{x}{}{ 0}", "{-1}{x}{}{ 0}"},
        {"open {0", "open {0"},
        {"{+0}", "A"},
        {"{{0}}", "{A}"},
        {"{00}", "A"},
        {"{99999999999999999999}", "{99999999999999999999}"},
        {"{++0}", "{++0}"},
        {"no braces", "no braces"},
        {"} {0} {", "} A {"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(fillPlaceholders(text, a), expected) << text;
    // Inserted text is never scanned again.
    EXPECT_EQ(fillPlaceholders("{0}{1}", {"{1}", "B"}), "{1}B");
    EXPECT_EQ(fillPlaceholders("{0}", {}), "{0}");
}

TEST(FillPlaceholders, ArgumentTexts)
{
    // A whole double keeps its ".0", which tells 100.0 from an integer argument.
    EXPECT_EQ(fillPlaceholders("{0} {1} {2} {3}", {int64_t{-42}, 1.5, 100.0, std::string("s")}), "-42 1.5 100.0 s");
    EXPECT_EQ(I18nArg(std::numeric_limits<double>::quiet_NaN()).text, "nan");
    EXPECT_EQ(I18nArg(-std::numeric_limits<double>::infinity()).text, "-inf");
    EXPECT_EQ(I18nArg(static_cast<const char*>(nullptr)).text, "");
}

TEST(I18nResolveSystem, PreferredLanguageCodes)
{
    using List = std::vector<std::string>;
    // For Chinese the region outweighs the script: zh-Hans-HK gives Traditional. Only the region
    // ES gives European Spanish, and "in" is the old code for Indonesian. Case and "_" or "-" make
    // no difference. The first supported code wins, so nl-NL is passed over for de-DE; with none
    // left, English is the answer.
    const std::pair<List, AppLanguage> cases[] = {
        {{"zh-TW"}, AppLanguage::zhHant},      {{"zh_HK"}, AppLanguage::zhHant},
        {{"zh-Hant-CN"}, AppLanguage::zhHant}, {{"zh-Hans-HK"}, AppLanguage::zhHant},
        {{"zh-MO"}, AppLanguage::zhHant},      {{"zh-CN"}, AppLanguage::zhHans},
        {{"zh"}, AppLanguage::zhHans},         {{"pt-PT"}, AppLanguage::ptBR},
        {{"es"}, AppLanguage::es419},          {{"es-MX"}, AppLanguage::es419},
        {{"es-ES"}, AppLanguage::esES},        {{"es_ES"}, AppLanguage::esES},
        {{"ES-es"}, AppLanguage::esES},        {{"in-ID"}, AppLanguage::id},
        {{"nl-NL", "de-DE"}, AppLanguage::de}, {{}, AppLanguage::en},
        {{"nl"}, AppLanguage::en},             {{"", "-_-", "ko-KR"}, AppLanguage::ko},
        {{"JA"}, AppLanguage::ja},             {{"hi-IN", "en"}, AppLanguage::hi},
        {{"it"}, AppLanguage::it},             {{"fr-CA"}, AppLanguage::fr},
    };
    for (const auto& [codes, expected] : cases)
        EXPECT_EQ(I18n::resolveSystem(codes), expected) << ::testing::PrintToString(codes);
}

TEST(I18nApply, SystemIsResolvedAndNeverCurrent)
{
    ScopedLanguage keep(AppLanguage::zhHans);
    {
        // "nl" is not supported, so the second entry decides, and the separator and locale follow
        // the resolved language rather than the system setting.
        platform::PreferredLanguages::Scoped prefs(std::make_shared<FakePreferredLanguages>(std::vector<std::string>{"nl", "pt_BR"}));
        I18n::apply(AppLanguage::system);
        EXPECT_EQ(I18n::language(), AppLanguage::ptBR);
        EXPECT_EQ(I18n::decimalSeparator(), ",");
        EXPECT_STREQ(I18n::locale().getName(), "pt_BR");
    }
    platform::PreferredLanguages::Scoped prefs(std::make_shared<FakePreferredLanguages>(std::vector<std::string>{}));
    I18n::apply(AppLanguage::system);
    EXPECT_EQ(I18n::language(), AppLanguage::en);
    EXPECT_EQ(I18n::decimalSeparator(), ".");
}
