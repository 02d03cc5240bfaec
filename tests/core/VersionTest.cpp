/*
 * Accepts only digits and dots, and rejects an empty version, which the loop alone would pass.
 */
#include "update/Version.h"

#include <gtest/gtest.h>

TEST(Version, IsDottedIntegers)
{
    const auto v = zelvo::appVersion();
    ASSERT_FALSE(v.empty());
    for (char c : v)
        EXPECT_TRUE((c >= '0' && c <= '9') || c == '.') << v;
}
