// The self-check's group "files": a fixed demo tree, the large-file and duplicate scans through the
// view-model, and the file page photographed on both tabs.
#include "capture/CaptureGroups.h"
#include "capture/CaptureRunner.h"
#include "capture/FileChecks.h"
#include "model/AppModel.h"
#include "model/FileScanRoots.h"

#include "files/FileScanner.h"
#include "support/Task.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace zelvo::app {

namespace {

// One byte value repeated; failures show up as failing checks.
void writeDemoFile(const std::string& relative, int64_t bytes, char fill, const std::filesystem::path& root)
{
    writeFilledFile(root / relative, bytes, fill);
}

bool endsWith(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

void checkLargeFiles(CaptureRunner& runner, const std::optional<std::vector<FoundFile>>& large)
{
    const bool sorted = large && !large->empty() && endsWith(large->front().path, "Travel Film 4K.mov") &&
                        large->front().kind == FileKind::video;
    runner.check(QStringLiteral("大文件按大小排序并识别类型"), sorted,
        QString::number(large ? large->size() : 0) + QStringLiteral(" 个"));
}

void checkDuplicateGroups(CaptureRunner& runner, const std::optional<std::vector<DuplicateGroup>>& groups)
{
    runner.check(QStringLiteral("重复文件按内容分组（大小相同内容不同的不算）"),
        groups && groups->size() == 1 && groups->front().files.size() == 3);
}

std::filesystem::path writeFileFixtures()
{
    const std::filesystem::path root = captureFixtureRoot() / "files";
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    constexpr int64_t MiB = 1'048'576;
    writeDemoFile("Movies/Travel Film 4K.mov", 6 * MiB, 1, root);
    writeDemoFile("Downloads/debian-12.8.0-amd64-DVD-1.iso", 5 * MiB, 2, root);
    writeDemoFile("Downloads/Archive Backup.zip", 4 * MiB, 3, root);
    writeDemoFile("Documents/Contracts/Annual Report.pdf", 2 * MiB, 7, root);
    writeDemoFile("Desktop/Annual Report.pdf", 2 * MiB, 7, root);
    writeDemoFile("Downloads/Annual Report Copy.pdf", 2 * MiB, 7, root);
    writeDemoFile("Documents/Reference.pdf", 2 * MiB, 8, root);
    return root;
}

Task<> runFileChecks(CaptureRunner& runner)
{
    AppModel& model = AppModel::shared();
    const std::filesystem::path root = writeFileFixtures();
    constexpr int64_t MiB = 1'048'576;

    // The scans look at this tree only, also when a demo home is set (they would walk the demo
    // home then, where the tree is not).
    setFileScanRootsOverride(std::vector<std::string>{root.string()});
    model.files().setLargeMinSize(MiB);
    model.files().setFileTabDuplicates(false);
    model.navigate(Ui::Route::files);
    co_await pauseOnMain(0.8);

    co_await model.files().scanLargeFiles();
    checkLargeFiles(runner, model.files().largeFiles());
    co_await pauseOnMain(0.5);
    runner.snapshot(QStringLiteral("main-files-large"));

    co_await model.files().scanDuplicates();
    checkDuplicateGroups(runner, model.files().duplicateGroups());
    model.files().setFileTabDuplicates(true);
    co_await pauseOnMain(0.5);
    runner.snapshot(QStringLiteral("main-files-duplicates"));

    setFileScanRootsOverride(std::nullopt);
    model.files().setFileTabDuplicates(false);
    model.files().setLargeMinSize(FileScanner::defaultLargeMin);
    model.navigate(Ui::Route::dashboard);
}

} // namespace zelvo::app
