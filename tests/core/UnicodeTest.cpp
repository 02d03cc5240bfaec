#include "text/Unicode.h"

#include <gtest/gtest.h>

using namespace zelvo;

TEST(Unicode, NormalisationCaseAndCounting)
{
    EXPECT_EQ(unicode::nfc("Cafe\xCC\x81"), "Caf\xC3\xA9");
    EXPECT_EQ(unicode::lower("ÉCOLE Straße"), "école straße");
    EXPECT_EQ(unicode::lower("TITLE"), "title"); // no Turkish dotless i whatever the locale
    EXPECT_EQ(unicode::matchKey("CAFE\xCC\x81"), unicode::matchKey("caf\xC3\xA9"));
    EXPECT_EQ(unicode::graphemeCount(""), 0u);
    EXPECT_EQ(unicode::graphemeCount("abc"), 3u);
    EXPECT_EQ(unicode::graphemeCount("e\xCC\x81"), 1u);
    EXPECT_EQ(unicode::graphemeCount("👨‍👩‍👧"), 1u);
    EXPECT_EQ(unicode::graphemeCount("清理"), 2u);
    // Ill-formed bytes never fail; each becomes one replacement character.
    EXPECT_EQ(unicode::nfc("a\xFF"), "a\xEF\xBF\xBD");
    EXPECT_EQ(unicode::graphemeCount("a\xFF"), 2u);
}

TEST(Unicode, AsciiLowerTouchesOnlyLatinCapitals)
{
    EXPECT_EQ(unicode::asciiLower("Content-Type: ABCDEF09 Zz"), "content-type: abcdef09 zz");
    EXPECT_EQ(unicode::asciiLower("ÄÖ\xC4"), "ÄÖ\xC4"); // bytes above ASCII stay as they are
}
