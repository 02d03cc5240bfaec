// Shared rules of the cleaning pages: category symbols, the rebuild warning and styled templates.
#include "presenters/CleanItemRules.h"
#include "presenters/StyledText.h"

#include "I18nTesting.h"

#include "junk/CleanRules.h"

#include <gtest/gtest.h>

#include <map>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// The initialiser is positional, so it depends on the order of CleanItem's fields. The defaults
// describe an item of known size that needs confirmation, the kind the rebuild warning counts.
CleanItem item(std::string path, int64_t size, bool needsConfirm = true)
{
    return CleanItem{std::move(path), size, true, 1, true, needsConfirm};
}

// One covered path for each of `count` rules with distinct application names, in table order.
std::vector<std::pair<std::string, std::string>> pathsOfDistinctApps(size_t count)
{
    // The result is shorter than asked for when the table runs out of usable rules, so callers
    // assert its size before indexing. The count must be at least 1, as it is compared after an
    // entry is added.
    std::vector<std::pair<std::string, std::string>> out;
    std::vector<std::string> seen;
    for (const CleanRule& rule : CleanRules::all()) {
        const std::string name = rule.displayName();
        if (std::find(seen.begin(), seen.end(), name) != seen.end() || rule.paths.empty())
            continue;
        // The path is made up as text and nothing is created on disk; looking up a rule needs the
        // path alone.
        const std::string path = rule.baseDirectories().front() + "/entry";
        // Another rule may cover the same path under a different name. Such a path is passed over,
        // or the expected name would not be the one found for the path.
        const auto covering = CleanRules::ruleCovering(path);
        if (!covering || covering->displayName() != name)
            continue;
        seen.push_back(name);
        out.emplace_back(path, name);
        if (out.size() == count)
            break;
    }
    return out;
}

} // namespace

TEST(CleanItemRules, CategorySymbolsByExactId)
{
    const std::map<std::string, std::string> cases = {
        {"app-cache", "archivebox"}, {"dev-tools", "chevron.left.forwardslash.chevron.right"},
        {"ai-tools", "sparkles"},    {"browser", "globe"},
        {"system-log", "doc.text"},  {"trash", "trash"},
        {"Trash", "archivebox"},     {"", "archivebox"},
        {"downloads", "archivebox"},
    };
    // Ids are compared with their case, so "Trash" gets the fallback symbol, just like an empty or
    // unknown id.
    for (const auto& [id, symbol] : cases)
        EXPECT_EQ(categorySymbol(id), symbol) << id;
}

TEST(CleanItemRules, NoWarningWithoutItemsNeedingConfirmation)
{
    EXPECT_FALSE(rebuildWarning({}).has_value());
    EXPECT_FALSE(rebuildWarning({item("/a", 10, false), item("/b", 20, false)}).has_value());
    EXPECT_EQ(itemsNeedingConfirm({item("/a", 1, false), item("/b", 2), item("/c", 3)}).size(), 2u);
}

TEST(CleanItemRules, WarningCountsEveryNeedingItemAndNamesEachAppOnce)
{
    // The language is set before the application names are read, so the names and the warning are
    // made under the same one.
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    const auto apps = pathsOfDistinctApps(1);
    ASSERT_EQ(apps.size(), 1u);
    const auto& [path, name] = apps[0];
    // Two needing items of 1000 bytes give the count 2 and 2.00 KB, in units of 1000. The second
    // path is a sibling of the first, so the same name would come up twice if it were not merged.
    // The plain item must not raise the count to 3.
    const auto warning = rebuildWarning({item(path, 1000), item(path + "2", 1000), item("/x/plain", 5, false)});
    ASSERT_TRUE(warning);
    EXPECT_EQ(plainText(*warning),
              "其中 2 项（2.00 KB）删除后需要重新下载或重新构建，下次使用时会慢一些：" + name);
    // Count and size are bold; the names are not.
    EXPECT_TRUE((*warning)[1].bold);
    // Run 0 is the sentence's text before the count, so the count is run 1 and the names are the
    // last run.
    EXPECT_EQ((*warning)[1].text, "2");
    EXPECT_FALSE(warning->back().bold);
}

TEST(CleanItemRules, WarningNamesLargestFirstAndWrapsAFifthName)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    const auto apps = pathsOfDistinctApps(5);
    ASSERT_EQ(apps.size(), 5u);
    // The smallest item comes first in the input; its application must be named last.
    std::vector<CleanItem> four;
    // Sizes run from 100 to 103 in input order, so the expected names are the applications in
    // reverse: 3, 2, 1, 0.
    for (size_t i = 0; i < 4; ++i)
        four.push_back(item(apps[i].first, static_cast<int64_t>(100 + i)));
    const std::string fourNames = apps[3].second + "，" + apps[2].second + "，" + apps[1].second + "，" + apps[0].second;
    auto warning = rebuildWarning(four);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->back().text, fourNames);

    // At size 1 the fifth application sorts last. It is the one left out, and the closing mark
    // stands in its place.
    four.push_back(item(apps[4].first, 1));
    warning = rebuildWarning(four);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->back().text, fourNames + " 等");
}

TEST(CleanItemRules, UncoveredPathsAreNamedByTheirLastComponent)
{
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    // The slash at the end does not count as an empty last component. The 20-byte file is named
    // before the 10-byte folder although it comes second in the input.
    const auto warning = rebuildWarning({item("/nowhere/known/build-cache/", 10), item("/nowhere/other.bin", 20)});
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->back().text, "other.bin，build-cache");
}

TEST(CleanItemRules, OneNeedingItemUsesTheSingularVariant)
{
    // English is used here because its sentence changes between one item and several.
    zelvo::testing::ScopedLanguage en(AppLanguage::en);
    const auto warning = rebuildWarning({item("/nowhere/cache", 2000)});
    ASSERT_TRUE(warning);
    EXPECT_EQ(plainText(*warning),
              "1 item here (2.00 KB) will need to be re-downloaded or rebuilt afterward, so the next use will be slower: cache");
}

TEST(CleanItemRules, SizeOrderIsStable)
{
    // The two items of 9 keep their input order b, d and the two of 5 keep a, c, which an unstable
    // sort would not guarantee.
    std::vector<CleanItem> items = {item("/a", 5), item("/b", 9), item("/c", 5), item("/d", 9), item("/e", 1)};
    sortBySizeDescending(items);
    std::vector<std::string> order;
    for (const auto& i : items)
        order.push_back(i.path);
    EXPECT_EQ(order, (std::vector<std::string>{"/b", "/d", "/a", "/c", "/e"}));
}

TEST(StyledText, TemplatePlaceholdersFollowTheLookupRules)
{
    const StyledText a = boldText("A");
    const StyledText b = styled("B", false, "mint");
    struct Case {
        std::string templ;
        std::vector<StyledText> args;
        std::string plain;
    };
    // A placeholder whose index is negative, out of range or not a number stays in the text as
    // written. Signs and leading zeros are accepted, so "{+1}" and "{01}" both mean argument 1,
    // and a brace left open is plain text.
    const std::vector<Case> cases = {
        {"x{0}y{1}z", {a, b}, "xAyBz"},
        {"x{0}y{1}z", {a}, "xAy{1}z"},
        {"{5}{0}", {a, b}, "{5}A"},
        {"{-1}{1}", {a, b}, "{-1}B"},
        {"{x}{}{0}", {a}, "{x}{}A"},
        {"{+1}{01}", {a, b}, "BB"},
        {"open {0", {a}, "open {0"},
        {"no braces", {a}, "no braces"},
        {"", {a}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plainText(templateText(c.templ, c.args)), c.plain) << c.templ;

    // The literal "x" and the argument become separate runs, and the argument keeps its colour
    // through the template and the conversion to a variant list.
    const StyledText filled = templateText("x{1}", {a, b});
    ASSERT_EQ(filled.size(), 2u);
    EXPECT_EQ(filled[1], (StyledRun{"B", false, "mint", 1}));
    const QVariantList list = toVariantList(filled);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].toMap().value("color").toString(), "mint");
}
