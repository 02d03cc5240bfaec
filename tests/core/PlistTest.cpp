#include "TestEnv.h"
#include "UninstallFakes.h"
#include "platform/Plist.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace zelvo;
using platform::Plist::Format;
using platform::PlistValue;
namespace fs = std::filesystem;

namespace {

PlistValue sample()
{
    PlistValue::Dict d;
    d.emplace_back("zeta", PlistValue("last key first"));
    d.emplace_back("flag", PlistValue(true));
    d.emplace_back("count", PlistValue(42));
    d.emplace_back("ratio", PlistValue(0.5));
    d.emplace_back("when", PlistValue(PlistValue::Date{1700000000}));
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
    fs::create_symlink(temp / "real.plist", temp / "link.plist");
    EXPECT_FALSE(platform::Plist::readFile((temp / "link.plist").string()));
}

TEST(Plist, SetReplacesInPlaceOrAppends)
{
    PlistValue v = sample();
    EXPECT_TRUE(v.set("flag", PlistValue(false)));
    EXPECT_TRUE(v.set("new", PlistValue("x")));
    EXPECT_EQ((*v.dict())[1].first, "flag");
    EXPECT_EQ(*v.find("flag")->boolean(), false);
    EXPECT_EQ(v.dict()->back().first, "new");
    PlistValue text("plain");
    EXPECT_FALSE(text.set("k", PlistValue(1)));
    EXPECT_EQ(text.find("k"), nullptr);
}
