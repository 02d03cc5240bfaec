// Group "core" of the self-check over scans made for the purpose, in a demo home of its own.
#include "capture/CaptureRunner.h"
#include "capture/CoreChecks.h"

#include "I18nTesting.h"
#include "OwnProcesses.h"
#include "Scratch.h"
#include "TestEnv.h"
#include "WindowDrive.h"
#include "apps/UninstallEngine.h"
#include "junk/CleanEngine.h"
#include "platform/HomeLayout.h"
#include "safety/LiveCacheGuard.h"
#include "store/LogStore.h"
#include "store/Settings.h"


#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace zelvo::app {
namespace {

namespace fs = std::filesystem;

// The name of the one check printed when there is no scan result. run() cuts names out of the
// printed lines and the tests compare them with these constants, so a name reworded in the checks
// has to be reworded here too.
const QString kNoScan = QStringLiteral("系统清理扫描完成");
const QString kTotals = QStringLiteral("扫描结果一致性：分类之和 = 总计");
const QString kOverlap = QStringLiteral("扫描结果无父子重叠（同一块空间不算两次）");
const QString kBundle = QStringLiteral("可清理分类里没有 .app 包内资源");
const QString kLanguages = QStringLiteral("应用语言资源仅检测、不进可清理分类");
const QString kPreflight = QStringLiteral("可清理条目全部通过预检");
const QString kSystem = QStringLiteral("系统关键路径被拒");
const QString kTraversal = QStringLiteral("路径遍历被拒");

// A fresh folder in the tests' scratch folder, removed at the end. The checks hold wherever it lies:
// a demo home in a temporary folder keeps its protection there.
class ScratchDir {
public:
    // mkdtemp replaces the six X characters in the buffer it is given, so the pattern must be a
    // writable string. If it fails, m_path stays empty.
    ScratchDir()
    {
        std::string pattern = zelvo::test::scratchRoot() + "/core-checks-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    // An empty path means no folder was made, so there is nothing to remove. The error_code form
    // reports a failed removal through its argument instead of throwing, which matters in a
    // destructor.
    ~ScratchDir()
    {
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }
    fs::path operator/(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

class CoreChecksTest : public ::testing::Test {
public:
    // Both variables are set before a test body runs, so they are in place when a test builds an
    // engine or calls the checks. The output callback turns each printed chunk into one entry of
    // lines and drops its last character, the line end; run() reads the results from there.
    CoreChecksTest()
    {
        home = (root / "home").string();
        fs::create_directories(home + "/.cache");
        env.set("ZELVO_CAPTURE", "1");
        env.set("ZELVO_DEMO_HOME", home);
        runner.setOutput([this](const QByteArray& bytes, bool) { lines.push_back(QString::fromUtf8(bytes).chopped(1)); });
    }

    // The demo home CI's capture run scans, made afresh by the same script.
    void makeCIFixtures()
    {
        // The constructor has already made the home with a .cache folder in it. Removing it first
        // leaves just what the script puts there.
        fs::remove_all(home);
        fs::create_directories(home);
        QString errors;
        // A failed ASSERT here returns from this helper but not from the test that called it, so
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(zelvo::test::runFixtureScript(QString::fromStdString(home), &errors)) << errors.toStdString();
    }

    // A cache file of the demo home (a real one, so the pre-flight can pass it).
    std::string cacheFile(const std::string& name)
    {
        // The name may hold folders, as in "nested/inner/file", so the parent is made first. The
        // 4096 bytes written equal the default item size in scanOf().
        const fs::path path = fs::path(home) / ".cache" / name;
        fs::create_directories(path.parent_path());
        zelvo::test::writeText(path, std::string(4096, 'x'));
        return path.string();
    }

    // Builds a scan by hand, one category for each inner list. The totals are summed up from the
    // items, so they agree by construction: {{a, b}, {c}} gives categories of 8192 and 4096 bytes
    // and a total of 12288. A test that needs a faulty scan spoils the result afterwards.
    static CleanScanResult scanOf(const std::vector<std::vector<std::string>>& categories, int64_t bytesPerItem = 4096)
    {
        CleanScanResult scan;
        int index = 0;
        for (const auto& paths : categories) {
            CleanCategory category;
            category.id = "app-cache-" + std::to_string(index++);
            for (const std::string& path : paths) {
                CleanItem item;
                item.path = path;
                item.sizeBytes = bytesPerItem;
                item.sizeKnown = true;
                item.count = 1;
                item.safe = true;
                category.items.push_back(item);
                category.totalBytes += bytesPerItem;
                ++category.itemCount;
            }
            scan.totalBytes += category.totalBytes;
            scan.categories.push_back(category);
        }
        return scan;
    }

    // Check name -> passed, in printing order.
    std::vector<std::pair<QString, bool>> run(const std::optional<CleanScanResult>& scan)
    {
        // Lines of an earlier call must go first, because one test may call this several times.
        lines.clear();
        runCoreChecks(runner, scan, guard);
        std::vector<std::pair<QString, bool>> results;
        for (const QString& line : lines) {
            const bool passed = line.startsWith(QStringLiteral("[e2e] \u2714 "));
            // The prefix is eight UTF-16 units long: "[e2e]" is five, then a space, the mark and
            // another space. A failed line has to carry a mark of the same width for its name to
            // start here.
            QString name = line.mid(8);
            // Cuts off the detail after the dash, such as the size behind the totals check. A line
            // without a dash keeps its whole text.
            name = name.section(QStringLiteral(" \u2014 "), 0, 0);
            results.emplace_back(name, passed);
        }
        return results;
    }

    // Loses the printing order and folds lines with the same name into one, so a size of seven
    // also shows that seven different names were printed.
    static std::map<QString, bool> byName(const std::vector<std::pair<QString, bool>>& results)
    {
        return {results.begin(), results.end()};
    }

    // Declared first, so it is destroyed last: the folder outlives the other members.
    ScratchDir root;
    zelvo::test::ScopedEnv env;
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    std::string home;
    // Another test's programs, named like this home's applications, must not make them look in use.
    zelvo::test::OwnProcessesOnly processes;
    LiveCacheGuard guard{std::vector<std::string>{}};
    CaptureRunner runner{CaptureEnvironment{}};
    std::vector<QString> lines;
};

// A missing scan stops the group at once: none of the other checks is printed, and the runner
// counts a single failure.
TEST_F(CoreChecksTest, WithoutAScanOnlyOneFailedLineIsPrinted)
{
    const auto results = run(std::nullopt);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::make_pair(kNoScan, false));
    EXPECT_EQ(runner.failedCount(), 1);
}

// The vector is compared as a whole, so a changed order, a missing line or an extra line fails as
// well as a failed check.
TEST_F(CoreChecksTest, AConsistentSafeScanPassesAllSevenInOrder)
{
    const auto scan = scanOf({{cacheFile("com.example.editor/a.db"), cacheFile("com.example.editor/b.db")},
                              {cacheFile("com.example.viewer/c.bin")}});
    const auto results = run(scan);
    const std::vector<std::pair<QString, bool>> expected = {{kTotals, true},   {kOverlap, true}, {kBundle, true},
                                                            {kLanguages, true}, {kPreflight, true}, {kSystem, true},
                                                            {kTraversal, true}};
    EXPECT_EQ(results, expected);
    ASSERT_FALSE(lines.empty());
    // Three files of 4096 bytes make 12288, which reads 12.29 KB in units of 1000.
    EXPECT_EQ(lines[0], QStringLiteral("[e2e] \u2714 扫描结果一致性：分类之和 = 总计 \u2014 12.29 KB"));
}

// With no categories the sum and the total are both zero, and there is no path to overlap, lie in
// a bundle or be refused.
TEST_F(CoreChecksTest, AnEmptyScanPassesTheListChecks)
{
    const auto results = byName(run(scanOf({})));
    EXPECT_TRUE(results.at(kOverlap));
    EXPECT_TRUE(results.at(kBundle));
    EXPECT_TRUE(results.at(kPreflight));
    EXPECT_TRUE(results.at(kTotals));
}

TEST_F(CoreChecksTest, EachFaultFailsItsOwnCheck)
{
    // The scan is a function, not a value, so its files are written when the case's turn comes.
    // The cases share one demo home; each scan names its own paths, so files left by earlier cases
    // do not enter it.
    struct Case {
        const char* what;
        std::function<CleanScanResult(CoreChecksTest&)> scan;
        QString failing;
    };
    const std::vector<Case> cases = {
        {"totals that do not add up",
         [](CoreChecksTest& t) {
             auto scan = scanOf({{t.cacheFile("a/1")}});
             // The category holds 4096 bytes and the total now says 4097, so a difference of one
             // byte is enough to fail.
             scan.totalBytes += 1;
             return scan;
         },
         kTotals},
        {"a folder and a file inside it",
         [](CoreChecksTest& t) {
             // The folder and the file sit in different categories, so the overlap has to be
             // looked for across the whole scan and not within one category.
             const std::string file = t.cacheFile("nested/inner/file");
             return scanOf({{t.home + "/.cache/nested"}, {file}});
         },
         kOverlap},
        {"one path twice",
         [](CoreChecksTest& t) {
             const std::string file = t.cacheFile("twice/file");
             return scanOf({{file}, {file}});
         },
         kOverlap},
        {"a path through a bundle's contents, in capitals",
         [](CoreChecksTest& t) { return scanOf({{t.home + "/Applications/Tool.APP/CONTENTS/Resources/cache"}}); },
         kBundle},
        {"more language resources than locked bundle resources",
         [](CoreChecksTest& t) {
             // Five language resources are detected but just three items are locked as
             // signedAppResource, which leaves two unaccounted for.
             // LanguageResourcesCoveredByLockedBundleResourcesPass has the equal counts that pass.
             auto scan = scanOf({{t.cacheFile("lang/file")}});
             scan.languageResources.count = 5;
             scan.lockedReasons.push_back({PathRejectionReason::signedAppResource, 3, 3000});
             return scan;
         },
         kLanguages},
        {"an offered path the pre-flight refuses",
         [](CoreChecksTest&) { return scanOf({{"/etc/passwd"}}); },
         kPreflight},
    };
    for (const Case& c : cases) {
        const auto results = byName(run(c.scan(*this)));
        // Checked before the loop, since a check that was not printed at all would otherwise go
        // unnoticed.
        ASSERT_EQ(results.size(), 7u) << c.what;
        for (const auto& [name, passed] : results) {
            if (name == c.failing) {
                EXPECT_FALSE(passed) << c.what << ": " << name.toStdString();
            } else if (name != kPreflight) { // made-up paths may also fail the pre-flight
                EXPECT_TRUE(passed) << c.what << ": " << name.toStdString();
            }
        }
    }
}

// Three detected against three locked as signedAppResource is the limit that still passes; the
// faulty case has five against three. The permission entry shows that other reasons may stand in
// the list beside it.
TEST_F(CoreChecksTest, LanguageResourcesCoveredByLockedBundleResourcesPass)
{
    auto scan = scanOf({{cacheFile("lang/file")}});
    scan.languageResources.count = 3;
    scan.lockedReasons.push_back({PathRejectionReason::permission, 9, 1});
    scan.lockedReasons.push_back({PathRejectionReason::signedAppResource, 3, 3000});
    EXPECT_TRUE(byName(run(scan)).at(kLanguages));
}

TEST_F(CoreChecksTest, AQuickScanOfTheCIFixturesPassesTheGroup)
{
    ASSERT_NO_FATAL_FAILURE(makeCIFixtures());

    // The stores lie in "data", beside the demo home and not inside it, so they are not among the
    // files of the home being scanned. The engine gets no home as an argument here, unlike
    // UninstallEngine in the next test.
    SettingsStore settings(root / "data/settings.json");
    LogStore log(root / "data/cleanup-logs.json");
    CleanEngine engine(CleanEngine::Stores{&log, &settings});
    const CleanScanResult scan = engine.scan(false, nullptr);
    // Counting the offered items keeps the test meaningful: an empty scan would pass the list
    // checks too, as AnEmptyScanPassesTheListChecks shows. The lower bound leaves room for more
    // fixtures.
    size_t offered = 0;
    for (const CleanCategory& category : scan.categories)
        offered += category.items.size();
    EXPECT_GE(offered, 8u);
    // Language files are the packages' business here: none are detected, and the scan says why.
    EXPECT_EQ(scan.languageResources.count, 0);
    EXPECT_FALSE(scan.warnings.empty());

    const auto results = run(scan);
    ASSERT_EQ(results.size(), 7u);
    for (const auto& [name, passed] : results)
        EXPECT_TRUE(passed) << name.toStdString();
}

TEST_F(CoreChecksTest, TheCIFixturesLeaveTheOrphansTheLeftoversFrameShows)
{
    // The leftovers frame shows the orphan tab after an uninstall scan of this demo home: a removed
    // application's entry and data, and a Flatpak app's home whose app is gone, must all be offered.
    ASSERT_NO_FATAL_FAILURE(makeCIFixtures());

    // The layout is built from the demo home explicitly, so the expected paths below can be formed
    // from the same string.
    UninstallEngine engine(UninstallEngine::Options{HomeLayout::forDemoHome(home), false, nullptr, {}});
    const UninstallScanResult scan = engine.scan(nullptr);
    std::set<std::string> offered;
    for (const OrphanItem& orphan : scan.orphans)
        offered.insert(orphan.path);
    // The paths start with a slash because they are appended to home as plain text. The locked
    // count in the message helps to tell an orphan that was found but held back from one that was
    // not found.
    for (const char* path : {"/.local/share/applications/oldtool.desktop", "/.config/OldTool", "/.cache/oldtool",
             "/.var/app/org.example.Gone"})
        EXPECT_TRUE(offered.contains(home + path)) << path << " not offered; locked " << scan.orphanLockedCount;
    EXPECT_GE(scan.apps.size(), 5u);
}

TEST(CoreChecksOverlap, AncestorsStopBelowTheRoot)
{
    // Paths are compared by whole components: "/a/bc" starts with the text "/a/b" but does not lie
    // inside it.
    EXPECT_FALSE(offersNestedOrRepeatedPaths({"/a/b", "/a/bc", "/ab/c"}));
    // The ancestor may be several levels up and may come after its descendant in the list.
    EXPECT_TRUE(offersNestedOrRepeatedPaths({"/a/b/c/d", "/a"}));
    EXPECT_TRUE(offersNestedOrRepeatedPaths({"/x", "/x"}));
    // "/" itself is never taken as an ancestor.
    EXPECT_FALSE(offersNestedOrRepeatedPaths({"/", "/a"}));
    EXPECT_FALSE(offersNestedOrRepeatedPaths({}));
}

} // namespace
} // namespace zelvo::app
