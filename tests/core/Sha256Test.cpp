/*
 * Compares the hex digests of no input and of "abc", fed one byte per update call, with fixed
 * known values.
 */
#include "base/Sha256.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelvo;

namespace {

TEST(Sha256Test, KnownDigestsWholeOrInPieces)
{
    Sha256 empty;
    EXPECT_EQ(empty.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    const std::string text = "abc";
    Sha256 pieces;
    for (char c : text)
        pieces.update(&c, 1);
    EXPECT_EQ(pieces.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
