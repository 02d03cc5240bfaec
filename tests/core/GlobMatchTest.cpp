#include "PathText.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <random>

using zelvo::PathText::globMatch;

TEST(GlobMatch, AgreesWithFnmatch)
{
    struct Case { const char* pattern; const char* text; };
    const Case cases[] = {
        {"*.photoslibrary", "Photos Library.photoslibrary"}, {"*.photoslibrary", "x.PHOTOSLIBRARY"},
        {"com.apple.*", "com.apple.finder"}, {"com.apple.*", "com.apple."}, {"com.apple.*", "com.apple"},
        {"*IME", "GoogleIME"}, {"*IME", "googleime"}, {"tcc", "TCC"}, {"a*b*c", "aXXbYYbZZc"}, {"a*b*c", "aXXbYYbZZ"},
        {"?", ""}, {"?", "x"}, {"*", ""}, {"", ""}, {"", "x"}, {"**a", "ba"}, {".*", ".hidden"},
        {"[ab]x", "bx"}, {"\\*x", "*x"}, {"*systemsettings*", "com.apple.SystemSettings.extension"},
        {"r\xC3\xA9sum\xC3\xA9*", "R\xC3\x89SUM\xC3\x89.pdf"},
    };
    for (const auto& c : cases)
        for (bool fold : {false, true})
            EXPECT_EQ(globMatch(c.pattern, c.text, fold), fnmatch(c.pattern, c.text, fold ? FNM_CASEFOLD : 0) == 0)
                << c.pattern << " / " << c.text << " fold " << fold;
}

TEST(GlobMatch, RandomPatternsAgreeWithFnmatch)
{
    std::mt19937 gen(7);
    const std::string alphabet = "aAbB.*?-";
    const auto draw = [&](size_t maxLen, bool wild) {
        std::string s;
        const size_t len = gen() % (maxLen + 1);
        for (size_t i = 0; i < len; ++i) {
            char c = alphabet[gen() % alphabet.size()];
            if (!wild && (c == '*' || c == '?'))
                c = 'a';
            s += c;
        }
        return s;
    };
    for (int i = 0; i < 20'000; ++i) {
        const std::string pattern = draw(6, true);
        const std::string text = draw(8, false);
        const bool fold = gen() % 2;
        ASSERT_EQ(globMatch(pattern, text, fold), fnmatch(pattern.c_str(), text.c_str(), fold ? FNM_CASEFOLD : 0) == 0)
            << pattern << " / " << text << " fold " << fold;
    }
}

TEST(Glob, PreparedPatternsAgreeWithFnmatch)
{
    std::mt19937 gen(11);
    const std::string alphabet = "aAbB.*-";
    const auto draw = [&](size_t maxLen, bool wild) {
        std::string s;
        const size_t len = gen() % (maxLen + 1);
        for (size_t i = 0; i < len; ++i) {
            char c = alphabet[gen() % alphabet.size()];
            if (!wild && c == '*')
                c = 'b';
            s += c;
        }
        return s;
    };
    for (int i = 0; i < 20'000; ++i) {
        const std::string pattern = draw(5, true);
        const bool fold = gen() % 2;
        const zelvo::PathText::Glob glob(pattern, fold);
        const std::string text = draw(8, false);
        ASSERT_EQ(glob.matches(text), fnmatch(pattern.c_str(), text.c_str(), fold ? FNM_CASEFOLD : 0) == 0)
            << pattern << " / " << text << " fold " << fold;
    }
    EXPECT_TRUE(zelvo::PathText::Glob("*.keychain-db", true).matches("login.KEYCHAIN-DB"));
    EXPECT_FALSE(zelvo::PathText::Glob("*IME", false).matches("googleime"));
}
