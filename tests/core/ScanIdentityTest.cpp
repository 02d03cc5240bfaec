// What a scan showed is what a clean or a move to the Trash takes: a folder on the way that the user
// (or a sync tool) swaps for a link after the scan leads the path somewhere else, and whatever is
// there is refused as changed, never deleted or moved. Links that were there when the scan looked
// keep working.

#include "FakePreferredLanguages.h"
#include "I18nTesting.h"
#include "TestEnv.h"
#include "files/FileScanner.h"
#include "files/FileTrash.h"
#include "junk/CleanEngine.h"
#include "platform/HeldPath.h"
#include "safety/SafeDelete.h"
#include "store/AppPaths.h"
#include "store/LogStore.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

// A demo home with a cache folder, and a folder of the user's that holds a folder of the same name
// with a document in it.
class ScanIdentity : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = (root / "home").string();
        test::useDemoHome(env, home, (root / "data").string());
        env.set("XDG_DATA_HOME", home + "/.local/share");
        write(home + "/.cache/someapp/blob-1", "cache");
        write(home + "/.cache/someapp/blob-2", "cache");
        write(home + "/Sync/cache/someapp/report.odt", "the user's document");
    }

    static void write(const std::string& path, const std::string& text)
    {
        fs::create_directories(fs::path(path).parent_path());
        test::writeText(path, text);
    }

    // The cache folder becomes a link to the user's other folder, as a sync tool leaves it.
    void swapCacheForALink()
    {
        fs::rename(home + "/.cache", home + "/.cache-old");
        fs::create_directory_symlink(home + "/Sync/cache", home + "/.cache");
    }

    CleanEngine::Stores stores()
    {
        if (!log)
            log.emplace(root / "data/cleanup-logs.json");
        if (!settings)
            settings.emplace(root / "data/settings.json");
        return {&*log, &*settings};
    }

    // The real scan, with the issued targets enforced as outside capture mode.
    CleanScanResult scan(CleanEngine& engine)
    {
        engine.setEnforceIssuedTargets(true);
        return engine.scan(false, nullptr);
    }

    static std::optional<CleanItem> offered(const CleanScanResult& result, const std::string& path)
    {
        for (const CleanCategory& category : result.categories)
            for (const CleanItem& item : category.items)
                if (item.path == path)
                    return item;
        return std::nullopt;
    }

    test::TempDir root;
    test::ScopedEnv env;
    std::string home;
    std::optional<LogStore> log;
    std::optional<SettingsStore> settings;
    zelvo::testing::ScopedLanguage language{AppLanguage::zhHans};
    platform::PreferredLanguages::Scoped languages{
        std::make_shared<zelvo::testing::FakePreferredLanguages>(std::vector<std::string>{"zh-Hans-CN"})};
};

} // namespace

TEST_F(ScanIdentity, CleanRefusesAPathThatLeadsElsewhereSinceTheScan)
{
    CleanEngine engine{stores()};
    const std::string target = home + "/.cache/someapp";
    const auto item = offered(scan(engine), target);
    ASSERT_TRUE(item) << "the scan offers the cache folder";
    ASSERT_TRUE(item->scanned);
    EXPECT_TRUE(item->scanned->parent) << "a folder carries its parent's identity";

    swapCacheForALink();
    const CleanExecuteResult result = engine.execute({target}, nullptr);
    EXPECT_EQ(result.removedCount, 0);
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0], (CleanFailure{target, "扫描后已发生变化，请重新扫描"}));
    EXPECT_EQ(test::readText(home + "/Sync/cache/someapp/report.odt"), "the user's document");
    EXPECT_TRUE(fs::exists(home + "/.cache-old/someapp/blob-1")) << "the scanned folder is not reached either";
    EXPECT_EQ(log->list().front().failedCount, 1);
    EXPECT_TRUE(result.warnings.empty());
}

TEST_F(ScanIdentity, LinksMadeBeforeTheScanKeepWorking)
{
    // The cache lives on another disk behind a link the user made long ago.
    swapCacheForALink();
    write(home + "/Sync/cache/junkapp/blob", "cache");
    CleanEngine engine{stores()};
    const std::string target = home + "/.cache/junkapp";
    ASSERT_TRUE(offered(scan(engine), target));
    const CleanExecuteResult result = engine.execute({target}, nullptr);
    EXPECT_EQ(result.removed, std::vector<std::string>{target});
    EXPECT_FALSE(fs::exists(home + "/Sync/cache/junkapp"));
    EXPECT_TRUE(fs::exists(home + "/Sync/cache/someapp/report.odt"));

    // The same for a file moved to the Trash: the Trash records where the file really was.
    write(home + "/Sync/cache/movie.mkv", std::string(65536, 'm'));
    const auto found = FileScanner::largeFiles({home + "/.cache"}, 65536);
    ASSERT_EQ(found.size(), 1u);
    const FoundFile& movie = found[0];
    ASSERT_EQ(movie.path, home + "/.cache/movie.mkv");
    const FileTrash::Outcome moved = FileTrash::trash({movie});
    EXPECT_EQ(moved.moved, std::vector<std::string>{movie.path});
    const std::string info = test::readText(home + "/.local/share/Trash/info/movie.mkv.trashinfo");
    EXPECT_NE(info.find("Path=" + home + "/Sync/cache/movie.mkv\n"), std::string::npos) << info;
}

TEST_F(ScanIdentity, MoveToTheTrashRefusesAFileThatIsNoLongerTheOneFound)
{
    write(home + "/.cache/someapp/big.iso", std::string(8192, 'i'));
    write(home + "/Sync/cache/someapp/big.iso", "the user's own image");
    const auto found = FileScanner::largeFiles({home + "/.cache"}, 8192);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_NE(found[0].inode, 0u);

    swapCacheForALink();
    const FileTrash::Outcome outcome = FileTrash::trash(found);
    EXPECT_TRUE(outcome.moved.empty());
    ASSERT_EQ(outcome.failed.size(), 1u);
    EXPECT_EQ(outcome.failed[0].reason, "扫描后已发生变化，请重新扫描");
    EXPECT_EQ(test::readText(home + "/Sync/cache/someapp/big.iso"), "the user's own image");
    EXPECT_TRUE(fs::exists(home + "/.cache-old/someapp/big.iso"));
    EXPECT_FALSE(fs::exists(home + "/.local/share/Trash/files/big.iso"));
}

// A file replaced in place after the scan (same path, another file) is refused too; a folder put
// back where it was keeps its identity and goes.
TEST_F(ScanIdentity, ReplacedItemsAreRefusedAndUnchangedOnesGo)
{
    const std::string file = home + "/.cache/someapp/blob-1";
    const std::string folder = home + "/.cache/someapp";
    SafeDelete::Target replaced{file, HeldPath::measure(file)};
    ASSERT_TRUE(replaced.identity);
    EXPECT_FALSE(replaced.identity->parent) << "a file has no single parent";
    fs::rename(file, file + ".old");
    write(file, "new content");
    const auto refused = SafeDelete::deleteTargets({replaced});
    ASSERT_EQ(refused.failed.size(), 1u);
    EXPECT_EQ(refused.failed[0].reason, SafeDelete::changedSinceScanText());
    EXPECT_TRUE(fs::exists(file));

    // The folder moved away and back is the same folder in the same parent.
    const SafeDelete::Target same{folder, HeldPath::measure(folder)};
    fs::rename(folder, home + "/.cache/parked");
    fs::rename(home + "/.cache/parked", folder);
    const auto removed = SafeDelete::deleteTargets({same});
    EXPECT_EQ(removed.removed, std::vector<std::string>{folder});
    EXPECT_FALSE(fs::exists(folder));
}

// A scanned folder moved into another folder of the user's after the scan, which the path now
// leads to through a link, is the same folder in another place: refused as changed, and left
// where the user put it.
TEST_F(ScanIdentity, AFolderMovedUnderAnotherParentIsRefused)
{
    const std::string folder = home + "/.cache/someapp";
    const SafeDelete::Target scanned{folder, HeldPath::measure(folder)};
    ASSERT_TRUE(scanned.identity);
    ASSERT_TRUE(scanned.identity->parent);
    fs::create_directories(home + "/Keep");
    fs::rename(folder, home + "/Keep/someapp");
    fs::rename(home + "/.cache", home + "/.cache-old");
    fs::create_directory_symlink(home + "/Keep", home + "/.cache");

    const auto outcome = SafeDelete::deleteTargets({scanned});
    EXPECT_TRUE(outcome.removed.empty());
    ASSERT_EQ(outcome.failed.size(), 1u);
    EXPECT_EQ(outcome.failed[0].reason, SafeDelete::changedSinceScanText());
    EXPECT_EQ(test::readText(home + "/Keep/someapp/blob-1"), "cache");
}
