/*
 * Checks the glob matcher in its two forms, the globMatch function and the prepared Glob object,
 * mostly by comparing it with the C library's fnmatch. Fixed pairs cover known edge cases and
 * seeded random pairs cover combinations nobody listed. The reference call reads text as UTF-8 by
 * switching only the calling thread's locale. The last test changes the process locale instead and
 * compares with written-out results.
 */
#include "text/PathText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fnmatch.h>
#include <locale.h>

#include <random>
#include <string>

using zelvo::PathText::globMatch;

namespace {

// fnmatch as it reads UTF-8 text, whatever locale the test process has.
bool utf8Fnmatch(const char* pattern, const char* text, bool fold)
{
    // Created on the first call and kept for the life of the process, so thousands of random
    // comparisons don't each build a locale.
    static const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // uselocale affects this thread alone and returns the earlier setting, which is put back
    // before returning.
    const locale_t previous = ::uselocale(utf8);
    // fnmatch returns 0 for a match; an error counts as no match. Without FNM_PATHNAME or
    // FNM_PERIOD, "*" also matches slashes and leading dots.
    const bool matched = fnmatch(pattern, text, fold ? FNM_CASEFOLD : 0) == 0;
    ::uselocale(previous);
    return matched;
}

// Makes a process locale current for one scope.
class ScopedProcessLocale {
public:
    // The name is copied before the change because setlocale may reuse its buffer.
    explicit ScopedProcessLocale(const char* name) : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        // A null result means the locale is unknown and nothing was changed.
        m_ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedProcessLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_previous;
    bool m_ok = false;
};

} // namespace

TEST(GlobMatch, AgreesWithFnmatch)
{
    struct Case { const char* pattern; const char* text; };
    // Many pairs are near misses: "com.apple.*" takes "com.apple." because a star may match
    // nothing, but not "com.apple", which lacks the dot. "a*b*c" needs its stars to give
    // characters back. The expected result isn't listed, since fnmatch supplies it.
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
            EXPECT_EQ(globMatch(c.pattern, c.text, fold), utf8Fnmatch(c.pattern, c.text, fold))
                << c.pattern << " / " << c.text << " fold " << fold;
}

TEST(GlobMatch, RandomPatternsAgreeWithFnmatch)
{
    // The fixed seed gives the same pairs on each run, so a failure can be repeated.
    std::mt19937 gen(7);
    // Few characters make matches frequent, and both cases of the same letters give folding
    // something to do.
    const std::string alphabet = "aAbB.*?-";
    const auto draw = [&](size_t maxLen, bool wild) {
        std::string s;
        // Lengths run from 0 to maxLen inclusive, so empty patterns and empty texts occur too.
        const size_t len = gen() % (maxLen + 1);
        for (size_t i = 0; i < len; ++i) {
            char c = alphabet[gen() % alphabet.size()];
            // Texts get a plain letter in place of a wildcard; only patterns carry them.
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
        // ASSERT stops at the first disagreement instead of reporting thousands.
        ASSERT_EQ(globMatch(pattern, text, fold), utf8Fnmatch(pattern.c_str(), text.c_str(), fold))
            << pattern << " / " << text << " fold " << fold;
    }
}

TEST(Glob, PreparedPatternsAgreeWithFnmatch)
{
    std::mt19937 gen(11);
    // Has no "?", so "*" is the only wildcard in these patterns.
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
        // The pattern and the folding choice are fixed at construction; matches receives just the
        // text.
        const zelvo::PathText::Glob glob(pattern, fold);
        const std::string text = draw(8, false);
        ASSERT_EQ(glob.matches(text), utf8Fnmatch(pattern.c_str(), text.c_str(), fold))
            << pattern << " / " << text << " fold " << fold;
    }
    EXPECT_TRUE(zelvo::PathText::Glob("*.keychain-db", true).matches("login.KEYCHAIN-DB"));
    EXPECT_FALSE(zelvo::PathText::Glob("*IME", false).matches("googleime"));
}

// Protection patterns with non-ASCII text judge a path alike whichever locale the process set:
// one character is one "?" and case folds beyond ASCII, in the C locale as in a UTF-8 one.
TEST(GlobMatch, IndependentOfProcessLocale)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool fold;
        bool expected;
    };
    // "é" is two bytes in UTF-8, so a matcher working on bytes would let "?" take the first and
    // then fail on the second. Some literals are split because a hex escape swallows every hex
    // digit after it: "\xA9" followed directly by "c" would be read as one number.
    const Case cases[] = {
        {"?.txt", "\xC3\xA9.txt", false, true},                        // "é.txt"
        {"\xC3\x89" "cole*", "\xC3\xA9" "cole d'\xC3\xA9t\xC3\xA9", true, true}, // "École*" / "école d'été"
        {"\xC3\x89" "cole*", "\xC3\xA9" "cole", false, false},
        {"[\xC3\xA9" "e]x", "\xC3\xA9x", false, true},                    // "[ée]x" / "éx"
        {"[!\xC3\xA9]x", "\xC3\xA9x", false, false},
        {"*\xE6\x96\x87\xE6\xA1\xA3", "\xE6\x88\x91\xE7\x9A\x84\xE6\x96\x87\xE6\xA1\xA3", false, true}, // "*文档" / "我的文档"
        {"\xE6\x88\x91?\xE6\x96\x87\xE6\xA1\xA3", "\xE6\x88\x91\xE7\x9A\x84\xE6\x96\x87\xE6\xA1\xA3", false, true},
        {"\xC3\x84?", "\xC3\xA4" "b", true, true},                       // "Ä?" / "äb"
    };
    for (const char* name : {"C", "C.UTF-8", "POSIX"}) {
        ScopedProcessLocale locale(name);
        // On failure this leaves the test, and the destructor of locale still restores the earlier
        // setting.
        ASSERT_TRUE(locale.ok()) << name;
        for (const auto& c : cases) {
            EXPECT_EQ(globMatch(c.pattern, c.text, c.fold), c.expected) << name << ": " << c.pattern << " / " << c.text;
            EXPECT_EQ(zelvo::PathText::Glob(c.pattern, c.fold).matches(c.text), c.expected)
                << name << ": " << c.pattern << " / " << c.text;
        }
    }
}
