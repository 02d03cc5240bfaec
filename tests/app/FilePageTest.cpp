// The file page's decisions: kind chips and filter, the header box, the keep-one-copy rule, what a
// move takes, the threshold choices, pruning, and the page's texts and toasts.
#include "presenters/FilePageState.h"

#include "FilesPagesFixture.h"
#include "I18nTesting.h"
#include "files/FileScanner.h"
#include "store/AppPaths.h"
#include "text/Format.h"

#include <gtest/gtest.h>

using namespace zelvo;
using namespace zelvo::app;
using zelvo::testing::ScopedLanguage;

namespace {

using test::foundFile;

// Makes a group of copies: the files share one size and kind and keep the order of the given
// paths. That order matters, because the first file is the one kept when a whole group is
// selected.
DuplicateGroup group(std::string id, std::vector<std::string> paths, int64_t bytes)
{
    DuplicateGroup g;
    g.id = std::move(id);
    for (auto& p : paths)
        g.files.push_back(foundFile(std::move(p), bytes, FileKind::document));
    return g;
}

// The files run from largest to smallest with the kinds mixed, so a filter has to skip over
// entries. Other tests rely on the positions, on there being five files and on the sum of 3500
// bytes.
std::vector<FoundFile> largeSample()
{
    return {foundFile("/h/Movies/a.mov", 900, FileKind::video), foundFile("/h/Docs/b.pdf", 800, FileKind::document),
        foundFile("/h/Movies/c.mp4", 700, FileKind::video), foundFile("/h/Pictures/d.png", 600, FileKind::image),
        foundFile("/h/Pictures/e.jpg", 500, FileKind::image)};
}

// Keeps the order of the files, so comparing the result also checks the order of a list.
std::vector<std::string> pathsOf(const std::vector<FoundFile>& files)
{
    std::vector<std::string> paths;
    for (const auto& f : files)
        paths.push_back(f.path);
    return paths;
}

} // namespace

// The first list begins with a document, yet video comes first in the result, and two documents
// give one chip. A null list stands for having no result and gives no chips.
TEST(FileKinds, ChipsFollowTheWholeResultInKindOrder)
{
    const std::vector<FoundFile> videoAndDocs = {foundFile("/x.pdf", 1, FileKind::document), foundFile("/y.mov", 1, FileKind::video),
        foundFile("/z.pdf", 1, FileKind::document)};
    EXPECT_EQ(FilePageState::presentKinds(&videoAndDocs), (std::vector<FileKind>{FileKind::video, FileKind::document}));
    EXPECT_TRUE(FilePageState::presentKinds(nullptr).empty());

    FilePageState state;
    state.kindFilter = FileKind::video;
    const auto sample = largeSample();
    std::vector<std::string> shown;
    // filteredLarge() returns positions in the full list, not copies, so they are valid for the
    // very list that was passed in.
    for (size_t i : state.filteredLarge(&sample))
        shown.push_back(sample[i].path);
    EXPECT_EQ(shown, (std::vector<std::string>{"/h/Movies/a.mov", "/h/Movies/c.mp4"}));
    // A filter whose kind is gone shows nothing and keeps its place.
    const std::vector<FoundFile> noVideo = {foundFile("/x.pdf", 1, FileKind::document)};
    EXPECT_TRUE(state.filteredLarge(&noVideo).empty());
    EXPECT_EQ(FilePageState::presentKinds(&noVideo), (std::vector<FileKind>{FileKind::document}));
}

TEST(FileSelection, HeaderBoxActsOnTheFilteredFilesOnly)
{
    const auto sample = largeSample();
    FilePageState state;
    EXPECT_EQ(state.selectAllState(&sample), Qt::Unchecked);
    state.toggleLarge("/h/Docs/b.pdf");
    EXPECT_EQ(state.selectAllState(&sample), Qt::PartiallyChecked);

    // The selected document is hidden by the image filter, so the header box reads unchecked
    // although the selection is not empty. Selecting all then adds the two images and leaves the
    // document in place.
    state.kindFilter = FileKind::image;
    EXPECT_EQ(state.selectAllState(&sample), Qt::Unchecked);
    state.toggleSelectAllLarge(&sample);
    EXPECT_EQ(state.selectAllState(&sample), Qt::Checked);
    EXPECT_EQ(state.selectedLarge, (PathSet{"/h/Docs/b.pdf", "/h/Pictures/d.png", "/h/Pictures/e.jpg"}));
    state.toggleSelectAllLarge(&sample); // clears only the images
    EXPECT_EQ(state.selectedLarge, (PathSet{"/h/Docs/b.pdf"}));

    // One of five files is selected at this point. The toggle completes a partial selection and
    // clears a full one.
    state.kindFilter.reset();
    state.toggleSelectAllLarge(&sample); // partial: selects every shown file
    EXPECT_EQ(state.selectedLarge.size(), sample.size());

    // Files hidden by the filter still go with a move.
    state.kindFilter = FileKind::video;
    // Two videos are shown but five files are selected, and the move takes the five.
    EXPECT_EQ(state.filesToTrash(false, &sample, nullptr).size(), sample.size());
    const std::vector<FoundFile> empty;
    FilePageState none;
    // An empty list must not count as "all selected", though no file in it is unselected.
    EXPECT_EQ(none.selectAllState(&empty), Qt::Unchecked);
}

// A toggle is refused when it would select the last unselected copy of a group. The steps share
// one state and depend on their order: "/c" is refused while "/a" and "/b" are selected, then
// accepted once "/a" has been released.
TEST(FileSelection, KeepOneCopyInEveryGroup)
{
    const auto g3 = group("g3", {"/a", "/b", "/c"}, 10);
    const auto g2 = group("g2", {"/x", "/y"}, 10);
    FilePageState state;
    using T = FilePageState::DupToggle;
    struct Step {
        std::string path;
        const DuplicateGroup* group;
        T expected;
    };
    const std::vector<Step> steps = {
        {"/a", &g3, T::selected},
        {"/b", &g3, T::selected},
        {"/c", &g3, T::refused},   // the last unselected copy stays
        {"/a", &g3, T::deselected},
        {"/c", &g3, T::selected},  // now another copy stays
        {"/y", &g2, T::selected},
        {"/x", &g2, T::refused},
    };
    // The refused toggles leave the selection as it was, which is why neither "/a" nor "/x" is in
    // the set compared below.
    for (const auto& s : steps)
        EXPECT_EQ(state.toggleDuplicate(s.path, s.group->files), s.expected) << s.path;
    EXPECT_EQ(state.selectedDup, (PathSet{"/b", "/c", "/y"}));

    // The move takes the selected files; a whole selected group (from an older result) keeps its oldest.
    const std::vector<DuplicateGroup> groups = {g3, g2};
    EXPECT_EQ(pathsOf(state.filesToTrash(true, nullptr, &groups)), (std::vector<std::string>{"/b", "/c", "/y"}));
    // Writes the selection directly, since toggling could never select a whole group. The move
    // then leaves out "/a", the first file of the group, and takes the other two.
    state.selectedDup = {"/a", "/b", "/c"};
    EXPECT_EQ(pathsOf(state.filesToTrash(true, nullptr, &groups)), (std::vector<std::string>{"/b", "/c"}));
    // Two files of 10 bytes each; the kept copy is not counted.
    EXPECT_EQ(totalBytes(state.filesToTrash(true, nullptr, &groups)), 20);
    EXPECT_TRUE(state.filesToTrash(true, nullptr, nullptr).empty());
}

// The results may change between the confirmation and the move, so the confirmed files are matched
// again with the present lists. A path that is no longer listed is dropped, and with no result
// nothing is moved.
TEST(FileMove, ConfirmedListMeetsTheResultsOfTheMoment)
{
    const auto sample = largeSample();
    const std::vector<FoundFile> confirmed = {sample[0], sample[3], foundFile("/gone", 5)};
    // Large files: only what is still listed, in list order.
    EXPECT_EQ(pathsOf(trashTargets(false, confirmed, &sample, nullptr)), (std::vector<std::string>{"/h/Movies/a.mov", "/h/Pictures/d.png"}));
    EXPECT_TRUE(trashTargets(false, confirmed, nullptr, nullptr).empty());

    // Duplicates: a newer result put every confirmed copy of a group in one group; one stays.
    const std::vector<FoundFile> dupConfirmed = {foundFile("/b", 10), foundFile("/c", 10)};
    // The present group consists of just the two confirmed copies, so moving both would leave
    // none: "/b" stays and "/c" goes.
    const std::vector<DuplicateGroup> now = {group("g", {"/b", "/c"}, 10)};
    EXPECT_EQ(pathsOf(trashTargets(true, dupConfirmed, nullptr, &now)), (std::vector<std::string>{"/c"}));
    // Here "/a" was not confirmed and remains, so both confirmed copies may go.
    const std::vector<DuplicateGroup> wider = {group("g", {"/a", "/b", "/c"}, 10)};
    EXPECT_EQ(pathsOf(trashTargets(true, dupConfirmed, nullptr, &wider)), (std::vector<std::string>{"/b", "/c"}));
}

// A moved path that was not selected, like "/x", is ignored. An empty selection stays empty, and
// an empty list of moved paths changes nothing.
TEST(FileMove, PruneSelectionDropsMovedPathsOnly)
{
    PathSet selection = {"/a", "/b", "/c"};
    pruneSelection({"/a", "/x"}, selection);
    EXPECT_EQ(selection, (PathSet{"/b", "/c"}));
    PathSet empty;
    pruneSelection({"/a"}, empty);
    EXPECT_TRUE(empty.empty());
    pruneSelection({}, selection);
    EXPECT_EQ(selection.size(), 2u);
}

// The current value is put in its sorted place: before, between or after the built-in ones. When
// it equals a built-in option, as 100,000,000 does, it is not listed twice.
TEST(FileThreshold, BuiltInsPlusTheCurrentValueAscending)
{
    struct Case {
        int64_t current;
        std::vector<int64_t> options;
    };
    const std::vector<Case> cases = {
        {100'000'000, {50'000'000, 100'000'000, 500'000'000, 1'000'000'000}},
        {1'048'576, {1'048'576, 50'000'000, 100'000'000, 500'000'000, 1'000'000'000}},
        {200'000'000, {50'000'000, 100'000'000, 200'000'000, 500'000'000, 1'000'000'000}},
        {5'000'000'000, {50'000'000, 100'000'000, 500'000'000, 1'000'000'000, 5'000'000'000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thresholdOptions(c.current), c.options) << c.current;
    ScopedLanguage zh(AppLanguage::zhHans);
    // Each built-in option is the very size its label names.
    const std::vector<std::string> labels = {"≥ 50 MB", "≥ 100 MB", "≥ 500 MB", "≥ 1 GB"};
    // The sizes must match before the loop uses one index for both lists.
    ASSERT_EQ(FileScanner::largeMinOptions.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(FileTexts::thresholdLabel(FileScanner::largeMinOptions[i]), labels[i]);
    // The label counts in units of 1000 and shows no decimals, so 52,428,800 bytes read 52 MB and
    // cannot be mistaken for the built-in 50 MB.
    EXPECT_EQ(FileTexts::thresholdLabel(52'428'800), "≥ 52 MB");
}

TEST(FileTexts, StateLineButtonsAndNotes)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    const auto sample = largeSample();
    const std::vector<FoundFile> none;
    const std::vector<DuplicateGroup> groups = {group("g", {"/a", "/b", "/c"}, 1000), group("h", {"/x", "/y"}, 2000)};
    const std::optional<FileScanProgress> noProgress;
    const std::optional<FileScanProgress> progress = FileScanProgress{1234, "/tmp/some/folder"};
    using FileTexts::StateLine;
    // The first argument chooses the duplicates side, the second says that a scan is running.
    // While it runs, the progress is shown if there is any and a general text if not, and the line
    // does not count as a figure.
    EXPECT_EQ(FileTexts::stateLine(false, true, progress, nullptr, nullptr).text, "已检查 1234 个文件 · /tmp/some/folder");
    EXPECT_FALSE(FileTexts::stateLine(true, true, progress, nullptr, nullptr).figure);
    EXPECT_EQ(FileTexts::stateLine(true, true, noProgress, nullptr, nullptr).text, "正在扫描…");
    EXPECT_EQ(FileTexts::stateLine(false, false, noProgress, &sample, nullptr).text, "5 个大文件 · 共 3.50 KB");
    EXPECT_TRUE(FileTexts::stateLine(false, false, noProgress, &sample, nullptr).figure);
    EXPECT_EQ(FileTexts::stateLine(false, false, noProgress, &none, nullptr).text, "0 个大文件 · 共 0 B");
    // The duplicates side does not look at the large-file result: without groups it still says
    // that nothing has been scanned.
    EXPECT_EQ(FileTexts::stateLine(true, false, noProgress, &sample, nullptr).text, "尚未扫描");
    // One copy of each group stays: two spare copies of 1000 bytes and one of 2000 make 4.00 KB.
    EXPECT_EQ(FileTexts::stateLine(true, false, noProgress, nullptr, &groups).text, "2 组重复文件 · 可腾出 4.00 KB");

    using B = FileTexts::ScanButton;
    EXPECT_EQ(FileTexts::scanButton(true, false), B::stop);
    // A running scan outranks an earlier result, so the button offers to stop and not to rescan.
    EXPECT_EQ(FileTexts::scanButton(true, true), B::stop);
    EXPECT_EQ(FileTexts::scanButton(false, true), B::rescan);
    EXPECT_EQ(FileTexts::scanButton(false, false), B::start);
    EXPECT_EQ(FileTexts::scanButtonText(B::start), "开始扫描");
    EXPECT_EQ(FileTexts::scanButtonText(B::stop), "停止");
    EXPECT_EQ(FileTexts::moveButton(0), "移到废纸篓（0 B）");

    EXPECT_EQ(FileTexts::largeListNote(true, nullptr, true), "正在扫描主目录里的大文件…");
    EXPECT_EQ(FileTexts::largeListNote(false, nullptr, true), "点「开始扫描」，找出主目录里占空间最大的文件（不含系统与应用的数据目录）。");
    // The third argument, not the length of the list, decides whether the "nothing found" note
    // appears: the sample holds five files here. A list whose files are all filtered out can thus
    // get the note too.
    EXPECT_EQ(FileTexts::largeListNote(false, &sample, true), "没有找到符合条件的大文件");
    EXPECT_EQ(FileTexts::largeListNote(true, &sample, false), "");
    EXPECT_EQ(FileTexts::duplicateListNote(true, nullptr), "正在比对文件内容，文件多时需要几分钟…");
    const std::vector<DuplicateGroup> noGroups;
    EXPECT_EQ(FileTexts::duplicateListNote(false, &noGroups), "没有找到重复文件");
    EXPECT_EQ(FileTexts::duplicateListNote(false, &groups), "");

    // A group is named after its first file, without the folder. A group with no files gives an
    // empty name instead of reading a missing first element.
    EXPECT_EQ(FileTexts::groupName(groups[0]), "a");
    EXPECT_EQ(FileTexts::groupName(DuplicateGroup{}), "");
    EXPECT_EQ(FileTexts::groupCopies(groups[0]), "3 份 · 每份 1.00 KB");
    EXPECT_EQ(FileTexts::groupReclaimable(groups[0]), "可腾出 2.00 KB");

    ScopedLanguage en(AppLanguage::en);
    const std::vector<FoundFile> one = {sample[0]};
    EXPECT_EQ(FileTexts::stateLine(false, false, noProgress, &one, nullptr).text, "1 large file · 900 B total");
    EXPECT_EQ(FileTexts::scanButtonText(B::start), "Start scan");
}

TEST(FileTexts, RowTexts)
{
    ScopedLanguage zh(AppLanguage::zhHans);
    auto f = foundFile("/srv/data/Movies/Travel Film 4K.mov", 6'000'000, FileKind::video);
    EXPECT_EQ(FileTexts::fileName(f), "Travel Film 4K.mov");
    // The expected text is made by the same formatter, because the shortened form depends on the
    // home folder of the account that runs the test.
    EXPECT_EQ(FileTexts::fileFolder(f), Format::shortenPath("/srv/data/Movies", 60, AppPaths::home()));
    EXPECT_EQ(FileTexts::fileDate(f), "—");
    EXPECT_EQ(FileTexts::fileSize(f), "6.00 MB");
    // A fixed moment 10,950 days after the clock's epoch. The local time zone changes how it
    // reads, so the expected text comes from the formatter again.
    f.modified = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 30);
    EXPECT_EQ(FileTexts::fileDate(f), Format::localDateTime(*f.modified));
    struct Case {
        FileKind kind;
        std::string symbol;
    };
    for (const auto& c : std::vector<Case>{{FileKind::video, "film"}, {FileKind::image, "photo"}, {FileKind::audio, "music.note"},
             {FileKind::archive, "doc.zipper"}, {FileKind::installer, "externaldrive"}, {FileKind::document, "doc.text"},
             {FileKind::other, "doc"}})
        EXPECT_EQ(FileTexts::kindSymbol(c.kind), c.symbol);
}

// The message is made of five parts, with the file count and the size as the bold ones at
// positions 1 and 3. The size check comes first, as an ASSERT, so that those positions exist when
// they are read.
TEST(FileTexts, ConfirmationAndMoveToasts)
{
    const std::vector<FoundFile> files = {foundFile("/a", 1000), foundFile("/b", 2000)};
    {
        ScopedLanguage zh(AppLanguage::zhHans);
        EXPECT_EQ(FileTexts::confirmTitle(), "移到废纸篓");
        EXPECT_EQ(FileTexts::confirmButton(), "移到废纸篓");
        const StyledText m = FileTexts::confirmMessage(files);
        EXPECT_EQ(plainText(m), "将把 2 个文件（3.00 KB）移到废纸篓。可以在废纸篓里恢复；清空废纸篓后才真正释放空间。");
        ASSERT_EQ(m.size(), 5u);
        EXPECT_TRUE(m[1].bold);
        EXPECT_TRUE(m[3].bold);
        EXPECT_EQ(m[3].text, "3.00 KB");
    }
    ScopedLanguage en(AppLanguage::en);
    EXPECT_EQ(plainText(FileTexts::confirmMessage({files[0]})),
        "1 file (1.00 KB) will be moved to the Trash. You can restore it from the Trash; space is freed only when you empty it.");

    using Toast = FileTexts::Toast;
    // An outcome holds the moved paths, their bytes and the failures with their reasons. No
    // failures gives a success toast, a mix gives an info toast and nothing moved gives an error
    // toast.
    FileTrash::Outcome all{{"/a", "/b"}, 3000, {}};
    EXPECT_EQ(FileTexts::moved(all), (Toast{"Moved to the Trash: 2 files, 3.00 KB", ToastKind::success}));
    // Two files failed for different reasons; the toast counts both but quotes the first reason
    // alone.
    FileTrash::Outcome some{{"/a"}, 1024, {{"/b", "Permission denied"}, {"/c", "Other"}}};
    EXPECT_EQ(FileTexts::moved(some), (Toast{"Moved 1 to the Trash; 2 couldn't be moved: Permission denied", ToastKind::info}));
    FileTrash::Outcome nothing{{}, 0, {{"/b", "Permission denied"}}};
    EXPECT_EQ(FileTexts::moved(nothing), (Toast{"1 file couldn't be moved to the Trash: Permission denied", ToastKind::error}));
    // Nothing moved and nothing failed still counts as an error, so an empty outcome is not
    // announced as a success.
    EXPECT_EQ(FileTexts::moved(FileTrash::Outcome{}).kind, ToastKind::error);
}
