// The file finder through the view-model: large files, duplicates, stop, serials and the move to
// the Trash, against the real scanner and Trash on demo homes.
#include "ModelTestSupport.h"

#include "text/Format.h"

#include <QSignalSpy>

#include <algorithm>

using namespace zelvo;
using namespace zelvo::app;
using namespace zelvo::app::test;
namespace fs = std::filesystem;

namespace {

constexpr size_t MiB = 1024 * 1024;

// Every size here is chosen against the thresholds the tests set. Above 1 MiB there are seven
// files: big.mov, medium.pdf, three a.zip and two b.iso. Above 2 MiB only the first two remain.
// Changing a size or adding a file shifts the counts expected further down.
class FileFlow : public ModelFixture {
protected:
    // Large files of distinct sizes and a set of identical copies, plus enough small files that
    // the scanner reports progress.
    void buildHome(int smallFiles = 1200)
    {
        file("Movies/big.mov", 3 * MiB);
        file("Documents/medium.pdf", 2 * MiB + 4096);
        file("Documents/small.txt", 1000);
        for (const char* copy : {"Downloads/a.zip", "Backup/a.zip", "Desktop/a.zip"})
            writeSame(copy, 'd', MiB + 8192);
        // The second set differs from the first in both fill and size, so the two can't merge into
        // one group. Being 4096 bytes smaller per copy also keeps it behind the a.zip set when
        // groups are ordered.
        for (const char* copy : {"Downloads/b.iso", "Backup/b.iso"})
            writeSame(copy, 'e', MiB + 4096);
        for (int i = 0; i < smallFiles; ++i)
            file("Notes/n" + std::to_string(i) + ".txt", 100);
    }

    void writeSame(const std::string& relative, char fill, size_t bytes)
    {
        const fs::path p = fs::path(home) / relative;
        fs::create_directories(p.parent_path());
        zelvo::test::writeText(p, std::string(bytes, fill));
    }

    // Returns the scan's own record when the list holds the path, otherwise builds one from the
    // disk with just path and size filled in. A large file scan must have published its list
    // first, since the list is dereferenced unchecked, and the fallback throws if the file does
    // not exist.
    FoundFile found(const std::string& relative)
    {
        const std::string path = at(relative);
        const auto& files = *model->files().largeFiles();
        const auto it = std::find_if(files.begin(), files.end(), [&](const FoundFile& f) { return f.path == path; });
        if (it != files.end())
            return *it;
        FoundFile f;
        f.path = path;
        f.sizeBytes = static_cast<int64_t>(fs::file_size(path));
        return f;
    }

    // Keeps the model's order, so a caller can check the sorting as well as the content. Like
    // found, it needs a published list.
    std::vector<std::string> largePaths() const
    {
        std::vector<std::string> out;
        for (const auto& f : *model->files().largeFiles())
            out.push_back(f.path);
        return out;
    }
};

} // namespace

TEST_F(FileFlow, LargeFileScanPublishesProgressThenItsResult)
{
    buildHome();
    AppModel& m = makeModel();
    // At 2 MiB, big.mov (3 MiB) and medium.pdf (2 MiB + 4096) pass, while the archives just over 1
    // MiB stay out.
    m.files().setLargeMinSize(2 * MiB);
    std::vector<FileScanProgress> progress;
    // The change signal carries no value, and progress can be empty when it fires, so the handler
    // checks before it copies the current value.
    QObject::connect(&m.files(), &FilesModel::fileScanProgressChanged, &m, [&] {
        if (m.files().fileScanProgress())
            progress.push_back(*m.files().fileScanProgress());
    });
    QSignalSpy serial(&m.files(), &FilesModel::largeScanSerialChanged);

    auto task = m.files().scanLargeFiles();
    // These checks come before finish on purpose: the scanning flag and the token must be set as
    // soon as the call returns, while progress stays empty until the scanner reports.
    EXPECT_TRUE(m.files().fileScanning());
    ASSERT_TRUE(m.files().fileScanToken());
    EXPECT_FALSE(m.files().fileScanProgress());
    finish(task);

    EXPECT_FALSE(m.files().fileScanning());
    EXPECT_FALSE(m.files().fileScanProgress()) << "nothing once the scan ended";
    EXPECT_FALSE(m.files().fileScanToken());
    ASSERT_TRUE(m.files().largeFiles());
    EXPECT_EQ(largePaths(), (std::vector<std::string>{at("Movies/big.mov"), at("Documents/medium.pdf")}))
        << "the threshold at the start of the scan, largest first";
    EXPECT_EQ(m.files().largeScanSerial(), 1);
    EXPECT_EQ(serial.count(), 1);
    EXPECT_EQ(m.files().duplicateScanSerial(), 0);
    // Fatal, because the next lines index the first two reports. They come at 500 and 1000 files,
    // which the 1200 notes of the default home are enough to reach.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress[0].count, 500);
    EXPECT_EQ(progress[1].count, 1000);
    EXPECT_TRUE(progress[0].dir.starts_with(home));

    // Lowering the threshold leaves the published list alone until a new scan runs. That scan then
    // adds the five archives to the two files found before, giving 7.
    m.files().setLargeMinSize(MiB);
    auto again = m.files().scanLargeFiles();
    finish(again);
    EXPECT_EQ(m.files().largeScanSerial(), 2);
    EXPECT_EQ(m.files().largeFiles()->size(), 7u);
}

TEST_F(FileFlow, DuplicateScanGroupsIdenticalFilesAndOneScanRunsAtATime)
{
    buildHome();
    AppModel& m = makeModel();
    auto task = m.files().scanDuplicates();
    // Either kind of scan is ignored while one runs.
    auto ignored = m.files().scanLargeFiles();
    // A refused scan hands back a task that is already done, without finish being called. The
    // serials checked below confirm that it left no result behind.
    EXPECT_TRUE(ignored.isDone());
    auto ignoredToo = m.files().scanDuplicates();
    EXPECT_TRUE(ignoredToo.isDone());
    finish(task);

    // Still unset rather than an empty list, which is how the model tells "never scanned" from
    // "scanned and found nothing".
    EXPECT_FALSE(m.files().largeFiles());
    EXPECT_EQ(m.files().largeScanSerial(), 0);
    EXPECT_EQ(m.files().duplicateScanSerial(), 1);
    ASSERT_TRUE(m.files().duplicateGroups());
    ASSERT_EQ(m.files().duplicateGroups()->size(), 2u);
    // Keeping one copy of each, the a.zip group can free 2 × 1,056,768 = 2,113,536 bytes and the
    // b.iso group 1 × 1,052,672, so the group of three leads.
    EXPECT_EQ(m.files().duplicateGroups()->at(0).files.size(), 3u) << "most reclaimable first";
    EXPECT_EQ(m.files().duplicateGroups()->at(1).files.size(), 2u);
}

TEST_F(FileFlow, AStoppedScanDropsItsLateResult)
{
    // The first report comes after about 500 files, so a home of 20000 leaves the scanner plenty
    // still to walk when the stop arrives.
    buildHome(20000);
    AppModel& m = makeModel();
    m.files().setLargeMinSize(MiB);
    auto first = m.files().scanLargeFiles();
    finish(first);
    // A copy, so the later comparison is against the old content and not against whatever the
    // model holds by then.
    const auto previous = *m.files().largeFiles();

    // Stop once the scanner is walking; whatever it returns afterwards is not shown.
    bool stopped = false;
    // The flag goes up before the cancel, so a progress signal raised from within cancelFileScan
    // does not cancel a second time.
    const auto stopper = QObject::connect(&m.files(), &FilesModel::fileScanProgressChanged, &m, [&] {
        if (!stopped && m.files().fileScanProgress()) {
            stopped = true;
            m.files().cancelFileScan();
        }
    });
    QSignalSpy largeChanged(&m.files(), &FilesModel::largeFilesChanged);
    auto stoppedScan = m.files().scanLargeFiles();
    finish(stoppedScan);
    // Without this, a scan that ended before any report would go unnoticed, and the checks below
    // would say nothing about stopping.
    ASSERT_TRUE(stopped);
    EXPECT_EQ(*m.files().largeFiles(), previous);
    EXPECT_EQ(largeChanged.count(), 0);
    EXPECT_EQ(m.files().largeScanSerial(), 1);
    EXPECT_FALSE(m.files().fileScanning());
    EXPECT_FALSE(m.files().fileScanProgress());
    EXPECT_FALSE(m.files().fileScanToken());

    // Lowering the flag arms the same handler again for the duplicate scan. No duplicate result
    // existed before, so here the list must stay unset instead of keeping an old value.
    stopped = false;
    auto stoppedDuplicates = m.files().scanDuplicates();
    finish(stoppedDuplicates);
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(m.files().duplicateGroups());
    EXPECT_EQ(m.files().duplicateScanSerial(), 0);

    // Stopping with no scan running is harmless, and the next scan runs normally.
    m.files().cancelFileScan();
    QObject::disconnect(stopper);
    auto next = m.files().scanLargeFiles();
    finish(next);
    // From 1 to 2: the stopped scan in between used up no serial.
    EXPECT_EQ(m.files().largeScanSerial(), 2);
}

TEST_F(FileFlow, TrashMovesFilesPrunesBothListsAndWritesOneLogEntry)
{
    buildHome(0);
    AppModel& m = makeModel();
    m.files().setLargeMinSize(MiB);
    auto large = m.files().scanLargeFiles();
    finish(large);
    auto duplicates = m.files().scanDuplicates();
    finish(duplicates);
    ASSERT_EQ(m.files().duplicateGroups()->size(), 2u);
    // Copied before the move, because trashing prunes the model's groups and the checks below need
    // the files and id as they were.
    const auto groups = *m.files().duplicateGroups();
    const auto threeCopies = groups[0];
    const auto twoCopies = groups[1];

    // One of the three copies and one of the two: the first group keeps two files, the second dies.
    const std::vector<FoundFile> chosen{threeCopies.files[1], twoCopies.files[0], found("Movies/big.mov")};
    QSignalSpy serials(&m.files(), &FilesModel::largeScanSerialChanged);
    auto task = m.files().trashFiles(chosen);
    finish(task);
    ASSERT_TRUE(task.result());
    const FileTrash::Outcome& outcome = *task.result();
    EXPECT_EQ(outcome.moved.size(), 3u);
    EXPECT_TRUE(outcome.failed.empty());
    for (const auto& f : chosen)
        EXPECT_FALSE(fs::exists(f.path)) << f.path;
    EXPECT_TRUE(fs::exists(root / "xdg/Trash/files/big.mov")) << "in the Trash, not deleted";

    const auto remaining = largePaths();
    EXPECT_EQ(std::count(remaining.begin(), remaining.end(), at("Movies/big.mov")), 0);
    // Seven large files less the three moved. The two chosen copies leave this list too, although
    // they were picked from the duplicate groups.
    EXPECT_EQ(m.files().largeFiles()->size(), 4u);
    // The b.iso group is down to a single file, which duplicates nothing, so the whole group goes.
    // The surviving group keeps its id and the order of its files.
    ASSERT_EQ(m.files().duplicateGroups()->size(), 1u);
    EXPECT_EQ(m.files().duplicateGroups()->at(0).id, threeCopies.id);
    EXPECT_EQ(m.files().duplicateGroups()->at(0).files,
              (std::vector<FoundFile>{threeCopies.files[0], threeCopies.files[2]}));
    EXPECT_EQ(serials.count(), 0) << "the page prunes its own selection";

    const auto entries = log->list();
    ASSERT_EQ(entries.size(), 1u);
    const CleanLogEntry& entry = entries[0];
    // A move to the Trash frees nothing yet: logged as such, named by what moved.
    EXPECT_EQ(entry.kind, LogKind::trash);
    EXPECT_EQ(entry.releasedBytes, 0.0);
    EXPECT_EQ(entry.movedBytes, static_cast<double>(outcome.movedBytes));
    EXPECT_EQ(entry.movedCount, 3);
    EXPECT_EQ(entry.failedCount, 0);
    // The summary names the first moved file, then gives the total count and the moved size with
    // two decimals.
    EXPECT_EQ(entry.summary, "移到废纸篓：" + fs::path(outcome.moved.front()).filename().string() + " 等 3 个文件（"
                                 + Format::bytes(static_cast<double>(outcome.movedBytes), 2) + "）");
    EXPECT_EQ(entry.localizedSummary(), entry.summary);
    EXPECT_EQ(entry.details, outcome.moved);
    EXPECT_EQ(entry.id.size(), 36u);
    EXPECT_TRUE(std::none_of(entry.id.begin(), entry.id.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    EXPECT_GT(entry.time, 1.6e12);

    // Nothing chosen: nothing happens, no entry.
    auto none = m.files().trashFiles({});
    finish(none);
    // An empty choice gives no outcome at all, unlike a run in which every move failed, which
    // still returns one.
    EXPECT_EQ(none.result(), std::nullopt);
    EXPECT_EQ(log->list().size(), 1u);
}

TEST_F(FileFlow, FailedMovesAreCountedAndListedInTheLog)
{
    AppModel& m = makeModel();
    EXPECT_FALSE(m.files().largeFiles());
    std::vector<FoundFile> chosen;
    // Twelve failures, two more than the log lists, so the cut shows. The paths are only composed,
    // never created.
    for (int i = 0; i < 12; ++i) {
        FoundFile f;
        f.path = at("Gone/missing-" + std::to_string(i) + ".bin");
        f.sizeBytes = 4096;
        chosen.push_back(f);
    }
    auto task = m.files().trashFiles(chosen);
    finish(task);
    ASSERT_TRUE(task.result());
    EXPECT_TRUE(task.result()->moved.empty());
    ASSERT_EQ(task.result()->failed.size(), 12u);
    // Pruning must not turn an unset list into an empty one, or the model would seem to have
    // scanned.
    EXPECT_FALSE(m.files().largeFiles()) << "nothing stays nothing";
    EXPECT_FALSE(m.files().duplicateGroups());

    const auto entries = log->list();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, LogKind::trash);
    // With nothing moved there is no file to name, so the summary takes another form that gives
    // the moved count, the size and the failures.
    EXPECT_EQ(entries[0].summary, "文件清理 · 移到废纸篓 0 个文件 · 0 B · 失败 12 项");
    EXPECT_EQ(entries[0].releasedBytes, 0.0);
    EXPECT_EQ(entries[0].failedCount, 12);
    // The details stop at ten lines while failedCount keeps the full twelve. Each line joins the
    // path and the reason from the outcome, in the outcome's order.
    ASSERT_EQ(entries[0].details.size(), 10u);
    const auto& first = task.result()->failed[0];
    EXPECT_EQ(entries[0].details[0], "✗ " + first.path + " — " + first.reason);
}

TEST_F(FileFlow, TheLogListsTheFirstFiftyMovedFiles)
{
    std::vector<FoundFile> chosen;
    for (int i = 0; i < 60; ++i) {
        FoundFile f;
        // No scan is needed here: trashFiles works on the records it is given, so they are filled
        // in by hand.
        f.path = file("Pile/f" + std::to_string(i) + ".bin", 2048);
        f.sizeBytes = 4096;
        chosen.push_back(f);
    }
    AppModel& m = makeModel();
    auto task = m.files().trashFiles(chosen);
    finish(task);
    // Fatal, because the range below reaches 50 entries past the start and would be invalid on a
    // shorter list.
    ASSERT_EQ(task.result()->moved.size(), 60u);
    const auto entries = log->list();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].details, std::vector<std::string>(task.result()->moved.begin(), task.result()->moved.begin() + 50));
}

TEST_F(FileFlow, ScansWalkTheDemoHomeOnly)
{
    buildHome(0);
    // A big file beside the demo home is never reached.
    zelvo::test::writeText(root / "outside.bin", std::string(3 * MiB, 'o'));
    AppModel& m = makeModel();
    m.files().setLargeMinSize(MiB);
    auto task = m.files().scanLargeFiles();
    finish(task);
    // The slash added to the home path stops a sibling folder whose name merely begins the same
    // way from passing.
    for (const auto& f : *m.files().largeFiles())
        EXPECT_TRUE(f.path.starts_with(home + "/")) << f.path;
}

// Without a demo home, capture mode scans the files folder of its own sandbox, the one in its
// temporary folder, and nothing beside it.
TEST_F(FileFlow, WithoutADemoHomeCaptureModeScansItsSandboxFilesOnly)
{
    env.set("TMPDIR", (root / "tmp").string());
    const fs::path files = root / "tmp/zelvo-native-capture/files";
    fs::create_directories(files / "Movies");
    fs::create_directories(root / "tmp/zelvo-native-capture/unissued");
    zelvo::test::writeText(files / "Movies/big.mov", std::string(3 * MiB, 'm'));
    // Same size as the file in the files folder, so only the folder decides which of the two is
    // found.
    zelvo::test::writeText(root / "tmp/zelvo-native-capture/unissued/big.bin", std::string(3 * MiB, 'u'));
    // The demo home is filled as well: if the scan still used it, its seven files above 1 MiB
    // would appear in the result.
    buildHome(0);
    AppModel& m = makeModel();
    // Unset after the model is built but before the scan, so the test also needs the folder to be
    // chosen when the scan starts, not when the model is made.
    env.unset("ZELVO_DEMO_HOME");
    m.files().setLargeMinSize(MiB);
    auto task = m.files().scanLargeFiles();
    finish(task);
    ASSERT_TRUE(m.files().largeFiles());
    std::vector<std::string> paths;
    for (const auto& f : *m.files().largeFiles())
        paths.push_back(f.path);
    EXPECT_EQ(paths, std::vector<std::string>{(files / "Movies/big.mov").string()});
}
