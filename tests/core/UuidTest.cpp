/*
 * Draws fifty UUIDs from each generator and checks their form, letter case and uniqueness.
 */
#include "base/Uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace zelvo;

namespace {

TEST(UuidTest, RandomVersionFourInTheAskedCase)
{
    // The fixed 4 is the version digit, and [89ab] the variant.
    const std::regex lower("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::regex upper("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string a = newLowerUuid();
        const auto b = newSecureUpperUuid();
        ASSERT_TRUE(b);
        EXPECT_TRUE(std::regex_match(a, lower)) << a;
        EXPECT_TRUE(std::regex_match(*b, upper)) << *b;
        seen.insert(a);
        seen.insert(*b);
    }
    // Two inserts in each of 50 rounds; one repeat would leave 99.
    EXPECT_EQ(seen.size(), 100u);
}

} // namespace
