/*
 * Exercises property list reading, writing, editing and the exactness check, on files in a
 * temporary folder and on byte strings built in memory. One sample value feeds the round trips,
 * the edit test and the check on self-written output, so changing its keys or their order affects
 * all of them. The builders in the second unnamed namespace wrap one fragment or object in a
 * minimal XML or binary list, so each table row states little more than the value under test.
 */
#include "TestEnv.h"
#include "UninstallFakes.h"
#include "platform/Plist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace zelvo;
using platform::Plist::Format;
using platform::PlistValue;
namespace fs = std::filesystem;

namespace {

PlistValue sample()
{
    PlistValue::Dict d;
    // The first key sorts last, so sorting the keys on the way would fail the front() check.
    // "flag" has to stay second because the edit test looks for it at index 1.
    d.emplace_back("zeta", PlistValue("last key first"));
    d.emplace_back("flag", PlistValue(true));
    d.emplace_back("count", PlistValue(42));
    d.emplace_back("ratio", PlistValue(0.5));
    d.emplace_back("when", PlistValue(PlistValue::Date{1700000000}));
    // The length is passed because the blob begins with a zero byte; read as a C string it would
    // be empty.
    d.emplace_back("blob", PlistValue(PlistValue::Data{std::string("\0\1\2", 3)}));
    d.emplace_back("list", PlistValue(PlistValue::Array{PlistValue("a"), PlistValue(PlistValue::Dict{{"k", PlistValue("v")}})}));
    d.emplace_back("名字", PlistValue("中文 ' \" <&>"));
    return PlistValue(std::move(d));
}

} // namespace

TEST(Plist, RoundTripsBothFormatsKeepingKeyOrder)
{
    test::TempDir temp;
    for (auto format : {Format::xml, Format::binary}) {
        const std::string path = (temp / (format == Format::xml ? "x.plist" : "b.plist")).string();
        ASSERT_TRUE(platform::Plist::writeFile(path, sample(), format));
        EXPECT_EQ(platform::Plist::fileFormat(path), format);
        auto back = platform::Plist::readFile(path);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, sample());
        ASSERT_TRUE(back->dict());
        EXPECT_EQ(back->dict()->front().first, "zeta");
        EXPECT_EQ(*back->find("名字")->string(), "中文 ' \" <&>");
    }
}

TEST(Plist, RefusesWhatIsNoPropertyList)
{
    test::TempDir temp;
    test::writeText(temp / "junk.plist", "not a property list at all");
    EXPECT_FALSE(platform::Plist::readFile((temp / "junk.plist").string()));
    EXPECT_FALSE(platform::Plist::readFile((temp / "missing.plist").string()));
    EXPECT_FALSE(platform::Plist::readFile(temp.path().string())); // a folder
    // A link is not followed: the file it names could be anyone's.
    ASSERT_TRUE(platform::Plist::writeFile((temp / "real.plist").string(), sample(), Format::xml));
    // The target was just written as a valid list, so a refusal here can only come from the link.
    fs::create_symlink(temp / "real.plist", temp / "link.plist");
    EXPECT_FALSE(platform::Plist::readFile((temp / "link.plist").string()));
}

TEST(Plist, SetReplacesInPlaceOrAppends)
{
    PlistValue v = sample();
    EXPECT_TRUE(v.set("flag", PlistValue(false)));
    EXPECT_TRUE(v.set("new", PlistValue("x")));
    // Still at index 1: removing the key and appending it again would have moved it to the end.
    EXPECT_EQ((*v.dict())[1].first, "flag");
    EXPECT_EQ(*v.find("flag")->boolean(), false);
    EXPECT_EQ(v.dict()->back().first, "new");
    PlistValue text("plain");
    // A value that is not a dictionary has no keys, so set reports false and find gives null.
    EXPECT_FALSE(text.set("k", PlistValue(1)));
    EXPECT_EQ(text.find("k"), nullptr);
}

namespace {

std::string xmlPlist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n";
}

// A binary property list whose only object is `object` (its marker byte and payload).
std::string binaryPlist(const std::string& object)
{
    // The header takes eight bytes, so the object starts at offset 8, the number stored in the
    // offset table below.
    std::string bytes = "bplist00" + object;
    const size_t table = bytes.size();
    bytes += static_cast<char>(8); // the one object's offset, in one byte
    std::string trailer(32, '\0');
    trailer[6] = 1; // offset size
    trailer[7] = 1; // object reference size
    trailer[15] = 1; // one object
    // The last eight trailer bytes hold the table's position, highest byte first. A date object
    // has 9 bytes, so the table starts at 8 + 9 = 17 and only trailer[31] is non-zero.
    for (int i = 0; i < 8; ++i)
        trailer[24 + i] = static_cast<char>((table >> (8 * (7 - i))) & 0xFF);
    return bytes + trailer;
}

std::string bigEndianBytes(uint64_t value)
{
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>((value >> (8 * (7 - i))) & 0xFF);
    return out;
}

std::string binaryDate(double secondsSince2001)
{
    uint64_t raw = 0;
    // Copies the bit pattern of the double; a cast would convert the number and lose the encoding.
    std::memcpy(&raw, &secondsSince2001, sizeof raw);
    return binaryPlist("\x33" + bigEndianBytes(raw));
}

std::string binaryInt128(uint64_t high, uint64_t low)
{
    // The low half of the marker is the power of two of the length: 2^4 = 16 bytes, high word
    // first.
    return binaryPlist("\x14" + bigEndianBytes(high) + bigEndianBytes(low));
}

} // namespace

// Values libplist keeps as they are, and those it would change when the file is written back:
// dates beyond 32-bit seconds from 2001 (before 1933, from 2069) and integers beyond signed 64 bits.
TEST(Plist, TellsWhatItCannotHoldExactly)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool exact;
    };
    // The date limit is 2^31 - 1 = 2147483647 seconds after the start of 2001, which is
    // 2069-01-19T03:14:07Z; one second more no longer fits. In the 16-byte integers, all bits set
    // means -1, which fits, while 2^63 is one above the signed maximum.
    const std::vector<Case> cases = {
        {"XML, ordinary values", xmlPlist("<key>d</key><date>2024-05-01T12:00:00Z</date><key>i</key><integer>-5</integer>"
                                          "<key>m</key><integer>9223372036854775807</integer>"), true},
        {"XML, date in 2100", xmlPlist("<key>d</key><date>2100-01-01T00:00:00Z</date>"), false},
        {"XML, date in 1900", xmlPlist("<key>d</key><date>1900-01-01T00:00:00Z</date>"), false},
        {"XML, last whole second kept", xmlPlist("<key>d</key><date>2069-01-19T03:14:07Z</date>"), true},
        {"XML, one second later", xmlPlist("<key>d</key><date>2069-01-19T03:14:08Z</date>"), false},
        {"XML, integer of 2^63", xmlPlist("<key>i</key><integer>9223372036854775808</integer>"), false},
        {"XML, largest unsigned integer", xmlPlist("<key>i</key><integer>18446744073709551615</integer>"), false},
        {"XML, integer below signed 64 bits", xmlPlist("<key>i</key><integer>-9223372036854775809</integer>"), false},
        {"binary, date of 2024", binaryDate(7.3e8), true},
        {"binary, date in 2100", binaryDate(3.124e9), false},
        {"binary, date before 1933", binaryDate(-2.2e9), false},
        {"binary, 16-byte integer that fits", binaryInt128(0, 5), true},
        {"binary, 16-byte negative integer", binaryInt128(~uint64_t(0), ~uint64_t(0)), true},
        {"binary, 16-byte integer of 2^63", binaryInt128(0, uint64_t(1) << 63), false},
        {"binary, truncated", std::string("bplist00\x10\x01", 10), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::Plist::holdsExactly(c.bytes), c.exact) << c.what;
        // Apart from the truncated bytes, each case must also parse, so a false result comes from
        // the value and not from malformed input.
        EXPECT_TRUE(c.what == std::string("binary, truncated") || platform::Plist::parse(c.bytes)) << c.what << " parses";
    }
    // What the library writes itself it holds exactly.
    for (auto format : {Format::xml, Format::binary})
        EXPECT_TRUE(platform::Plist::holdsExactly(platform::Plist::serialize(sample(), format)));
}
