// What a clean does beside the items it removes: the Trash's info file of an entry goes with the
// entry only while it is the file the scan measured, in the Trash's own info folder beside the
// entry (never through a link, never by its name alone), and an item that was gone before the
// clean came to it is counted as already gone, not as removed.

#include "OwnProcesses.h"
#include "SafetyFakes.h"
#include "TestEnv.h"
#include "junk/CleanEngine.h"
#include "platform/HomeLayout.h"
#include "safety/LiveCacheGuard.h"
#include "safety/PathPolicy.h"
#include "store/AppPaths.h"
#include "store/LogStore.h"
#include "store/Settings.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <gtest/gtest.h>

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

class JunkTrashInfo : public ::testing::Test {
public:
    void SetUp() override
    {
        ordinary.emplace(work.path());
        test::useMadeHome(env, work / "home", work / "data");
        layout = HomeLayout::resolve(work / "home", [](std::string_view) { return std::nullopt; });
        layout.systemRoot = work / "system";
        fs::create_directories(layout.home + "/Documents");
        log.emplace(fs::path(work / "data/cleanup-logs.json"));
        settings.emplace(fs::path(work / "data/settings.json"));
    }

    std::string trash(const std::string& rest) const { return layout.trash() + "/" + rest; }
    std::string documents(const std::string& rest) const { return layout.home + "/Documents/" + rest; }

    // A file in the Trash as file managers leave it: the item and its description.
    void trashed(const std::string& name)
    {
        fs::create_directories(trash("files"));
        fs::create_directories(trash("info"));
        test::writeText(trash("files/" + name), "trashed " + name);
        test::writeText(trash("info/" + name + ".trashinfo"), "[Trash Info]\nPath=/somewhere/" + name + "\n");
    }

    CleanEngine engine() { return CleanEngine(layout, CleanEngine::Stores{&*log, &*settings}); }

    static std::vector<std::string> offered(const CleanScanResult& scan)
    {
        std::vector<std::string> out;
        for (const CleanCategory& category : scan.categories)
            for (const CleanItem& item : category.items)
                out.push_back(item.path);
        return out;
    }

    static bool failedWith(const CleanExecuteResult& result, const std::string& path, const std::string& reason)
    {
        for (const CleanFailure& failure : result.failed)
            if (failure.path == path)
                return failure.reason == reason;
        return false;
    }

    test::OwnProcessesOnly processes;
    test::WorkDir work;
    std::optional<PathPolicy::ScopedOrdinaryFolder> ordinary;
    test::ScopedEnv env;
    HomeLayout layout;
    std::optional<LogStore> log;
    std::optional<SettingsStore> settings;
};

} // namespace

TEST_F(JunkTrashInfo, AnEntrysInfoFileGoesWithItAndIsAudited)
{
    trashed("report.pdf");
    CleanEngine cleaner = engine();
    const CleanScanResult scan = cleaner.scan(false, nullptr);
    ASSERT_EQ(offered(scan), std::vector<std::string>{trash("files/report.pdf")});
    const CleanExecuteResult result = cleaner.execute(offered(scan), nullptr);
    EXPECT_EQ(result.removedCount, 1);
    EXPECT_EQ(result.failedCount, 0);
    EXPECT_FALSE(fs::exists(trash("files/report.pdf")));
    EXPECT_FALSE(fs::exists(trash("info/report.pdf.trashinfo")));
    const std::string audit = test::readText(AppPaths::auditLog());
    EXPECT_NE(audit.find("\tok\t" + trash("info/report.pdf.trashinfo") + "\n"), std::string::npos) << audit;
}

// The info folder or file is swapped after the scan, or is a link from the start: the entry goes,
// what the swap put there stays, and the clean says what it left.
TEST_F(JunkTrashInfo, AnInfoFileThatIsNoLongerTheTrashsOwnStays)
{
    struct Case {
        const char* name;
        std::function<void(JunkTrashInfo&)> beforeScan;
        std::function<void(JunkTrashInfo&)> afterScan;
        bool reported; // the info file is named among the failures
    };
    const Case cases[] = {
        {"info folder becomes a link to Documents",
            [](JunkTrashInfo&) {},
            [](JunkTrashInfo& t) {
                fs::rename(t.trash("info"), t.layout.home + "/info-moved-away");
                fs::create_directory_symlink(t.layout.home + "/Documents", t.trash("info"));
            },
            true},
        {"info folder is a link to Documents",
            [](JunkTrashInfo& t) {
                fs::rename(t.trash("info"), t.layout.home + "/info-moved-away");
                fs::create_directory_symlink(t.layout.home + "/Documents", t.trash("info"));
            },
            [](JunkTrashInfo&) {}, false},
        {"info file replaced by another",
            [](JunkTrashInfo&) {},
            [](JunkTrashInfo& t) {
                test::writeText(t.trash("info/new"), "written after the scan");
                fs::rename(t.trash("info/new"), t.trash("info/notes.txt.trashinfo"));
            },
            true},
        {"info file becomes a link to a document",
            [](JunkTrashInfo&) {},
            [](JunkTrashInfo& t) {
                fs::remove(t.trash("info/notes.txt.trashinfo"));
                fs::create_symlink(t.documents("notes.txt.trashinfo"), t.trash("info/notes.txt.trashinfo"));
            },
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(layout.trash());
        fs::remove_all(layout.home + "/info-moved-away");
        trashed("notes.txt");
        // The user's documents of the same names, and one that reads as an orphan description.
        test::writeText(documents("notes.txt.trashinfo"), "a document of the user's");
        test::writeText(documents("orphan.trashinfo"), "another document of the user's");
        c.beforeScan(*this);

        CleanEngine cleaner = engine();
        const CleanScanResult scan = cleaner.scan(false, nullptr);
        ASSERT_EQ(offered(scan), std::vector<std::string>{trash("files/notes.txt")});
        c.afterScan(*this);
        const std::string standing = fs::is_symlink(trash("info")) ? std::string()
                                                                    : test::readText(trash("info/notes.txt.trashinfo"));
        const CleanExecuteResult result = cleaner.execute(offered(scan), nullptr);

        EXPECT_EQ(result.removedCount, 1);
        EXPECT_FALSE(fs::exists(trash("files/notes.txt")));
        EXPECT_EQ(test::readText(documents("notes.txt.trashinfo")), "a document of the user's");
        EXPECT_EQ(test::readText(documents("orphan.trashinfo")), "another document of the user's");
        if (!standing.empty()) {
            EXPECT_EQ(test::readText(trash("info/notes.txt.trashinfo")), standing);
        }
        if (fs::exists(layout.home + "/info-moved-away")) {
            EXPECT_TRUE(fs::exists(layout.home + "/info-moved-away/notes.txt.trashinfo"));
        }
        EXPECT_EQ(failedWith(result, trash("info/notes.txt.trashinfo"), L("扫描后已发生变化，请重新扫描")), c.reported);
    }
}

TEST_F(JunkTrashInfo, AnItemGoneBeforeTheCleanIsCountedAsAlreadyGone)
{
    fs::create_directories(layout.cacheHome + "/thumbnails");
    fs::create_directories(layout.cacheHome + "/fontconfig");
    test::writeText(layout.cacheHome + "/thumbnails/a.png", "png");
    test::writeText(layout.cacheHome + "/fontconfig/b.cache", "cache");
    trashed("old.iso");
    CleanEngine cleaner = engine();
    const CleanScanResult scan = cleaner.scan(false, nullptr);
    const std::vector<std::string> chosen = offered(scan);
    ASSERT_EQ(chosen.size(), 3u);
    // The user empties the Trash with the file manager and a cache goes by itself meanwhile.
    fs::remove_all(layout.cacheHome + "/fontconfig");
    fs::remove(trash("files/old.iso"));

    const CleanExecuteResult result = cleaner.execute(chosen, nullptr);
    EXPECT_EQ(result.removedCount, 1);
    EXPECT_EQ(result.removed, std::vector<std::string>{layout.cacheHome + "/thumbnails"});
    EXPECT_EQ(result.alreadyGoneCount, 2);
    EXPECT_EQ(std::set<std::string>(result.alreadyGone.begin(), result.alreadyGone.end()),
        (std::set<std::string>{layout.cacheHome + "/fontconfig", trash("files/old.iso")}));
    EXPECT_EQ(result.failedCount, 0);
    // The gone entry's description went with it.
    EXPECT_FALSE(fs::exists(trash("info/old.iso.trashinfo")));
    const auto entries = log->list();
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries.front().summary.find(Lp(" · 已不存在 {0} 项", 2, 2)), std::string::npos) << entries.front().summary;
    EXPECT_TRUE(entries.front().summary.starts_with(
        Lp("{0} · 释放 {1} · 成功 {2} 项", 1, L("系统清理"), Format::bytes(result.releasedBytes, 2), 1)))
        << entries.front().summary;
}

// An entry the clean could not remove keeps its description: without it the entry would stay in
// the Trash unexplained, and the file manager could neither name nor restore it.
TEST_F(JunkTrashInfo, AnEntryThatCouldNotGoKeepsItsDescription)
{
    trashed("notes.txt");
    CleanEngine cleaner = engine();
    const CleanScanResult scan = cleaner.scan(false, nullptr);
    ASSERT_EQ(offered(scan), std::vector<std::string>{trash("files/notes.txt")});
    // Another file takes the entry's place after the scan: the clean refuses it.
    test::writeText(trash("files/notes.txt.new"), "a newer file of the same name");
    fs::rename(trash("files/notes.txt.new"), trash("files/notes.txt"));

    const CleanExecuteResult result = cleaner.execute(offered(scan), nullptr);
    EXPECT_EQ(result.removedCount, 0);
    EXPECT_TRUE(failedWith(result, trash("files/notes.txt"), L("扫描后已发生变化，请重新扫描")));
    EXPECT_EQ(test::readText(trash("files/notes.txt")), "a newer file of the same name");
    EXPECT_TRUE(fs::exists(trash("info/notes.txt.trashinfo"))) << "the entry that stayed lost its description";
}
