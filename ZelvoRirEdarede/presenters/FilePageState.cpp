/*
 * Turns the last scan results and the selected paths into what the page shows and what a move
 * takes. Results are passed in on each call and not kept, so the selections hold paths that are
 * matched against whichever list is given. A null list stands for no result yet, an empty one for
 * a result without files. Toggles change the selections, filesToTrash and trashSummary read them,
 * and trashTargets matches an already confirmed list against newer results.
 */
#include "presenters/FilePageState.h"

#include "store/AppPaths.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <algorithm>
#include <unordered_set>

namespace zelvo::app {

namespace {

// Returns a view into the argument, so it must not outlive the path's string. A path without a
// slash comes back whole, and one ending in a slash gives an empty view.
std::string_view lastComponent(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view parentFolder(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // A file directly under the root keeps the slash: "/a.iso" gives "/", where substr(0, 0) would
    // give an empty folder.
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

} // namespace

// The indices belong to the vector passed in; after a new result or a filter change they have to
// be worked out again.
std::vector<size_t> FilePageState::filteredLarge(const std::vector<FoundFile>* large) const
{
    std::vector<size_t> rows;
    if (!large)
        return rows;
    rows.reserve(large->size());
    for (size_t i = 0; i < large->size(); ++i)
        if (!kindFilter || (*large)[i].kind == *kindFilter)
            rows.push_back(i);
    return rows;
}

std::vector<FileKind> FilePageState::presentKinds(const std::vector<FoundFile>* large)
{
    // Indexed by the enum's numeric value, so each kind's value must stay below the number of
    // kinds listed in allFileKinds().
    std::vector<bool> seen(allFileKinds().size(), false);
    if (large)
        for (const auto& f : *large)
            seen[static_cast<size_t>(f.kind)] = true;
    std::vector<FileKind> kinds;
    for (FileKind k : allFileKinds())
        if (seen[static_cast<size_t>(k)])
            kinds.push_back(k);
    return kinds;
}

Qt::CheckState FilePageState::selectAllState(const std::vector<FoundFile>* large) const
{
    size_t shown = 0, selected = 0;
    if (large)
        for (const auto& f : *large) {
            if (kindFilter && f.kind != *kindFilter)
                continue;
            ++shown;
            selected += selectedLarge.contains(f.path) ? 1 : 0;
        }
    // Tested before the comparison below: with no rows shown both counts are 0, and 0 == 0 would
    // read as checked. With three shown and two selected the result is partially checked.
    if (selected == 0)
        return Qt::Unchecked;
    return selected == shown ? Qt::Checked : Qt::PartiallyChecked;
}

void FilePageState::toggleLarge(const std::string& path)
{
    // erase returns the number of paths removed, so 0 means the path was not selected and has to
    // be added.
    if (!selectedLarge.erase(path))
        selectedLarge.insert(path);
}

void FilePageState::toggleSelectAllLarge(const std::vector<FoundFile>* large)
{
    const auto rows = filteredLarge(large);
    // Decided over all shown rows before the second loop starts changing the set. With two of
    // three selected, this call selects the third and only the next one deselects all three.
    bool all = true;
    for (size_t i : rows)
        if (!selectedLarge.contains((*large)[i].path)) {
            all = false;
            break;
        }
    for (size_t i : rows) {
        if (all)
            selectedLarge.erase((*large)[i].path);
        else
            selectedLarge.insert((*large)[i].path);
    }
}

FilePageState::DupToggle FilePageState::toggleDuplicate(const std::string& path, const std::vector<FoundFile>& groupFiles)
{
    // Deselecting comes first and is never refused, since it can only leave more copies in place.
    if (selectedDup.erase(path))
        return DupToggle::deselected;
    size_t unselected = 0;
    for (const auto& f : groupFiles)
        unselected += selectedDup.contains(f.path) ? 0 : 1;
    // The clicked file is itself among the unselected ones, so at least two are needed for one to
    // remain. In a group of three, the first click sees 3 and the second sees 2, both accepted;
    // the third sees 1 and is refused.
    if (unselected <= 1)
        return DupToggle::refused;
    selectedDup.insert(path);
    return DupToggle::selected;
}

std::vector<FoundFile> FilePageState::filesToTrash(bool duplicatesTab, const std::vector<FoundFile>* large,
    const std::vector<DuplicateGroup>* groups) const
{
    if (duplicatesTab) {
        if (!groups)
            return {};
        // The selection is hashed, so it is copied into an ordered set for this call, the same
        // type that trashTargets passes.
        return FileTrash::duplicatesToTrash(*groups, std::set<std::string>(selectedDup.begin(), selectedDup.end()));
    }
    // Walking the result rather than the selection keeps list order and skips selected paths that
    // the result no longer holds.
    std::vector<FoundFile> files;
    if (large)
        for (const auto& f : *large)
            if (selectedLarge.contains(f.path))
                files.push_back(f);
    return files;
}

FilePageState::TrashSummary FilePageState::trashSummary(bool duplicatesTab, const std::vector<FoundFile>* large,
    const std::vector<DuplicateGroup>* groups) const
{
    TrashSummary summary;
    if (duplicatesTab) {
        // Goes through filesToTrash so that the count and size agree with what the keep-one rule
        // lets a move take.
        const auto files = filesToTrash(true, large, groups);
        summary.count = files.size();
        summary.bytes = totalBytes(files);
        return summary;
    }
    // Sums in place instead of copying the selected files, with the same path test as
    // filesToTrash.
    if (large && !selectedLarge.empty())
        for (const auto& f : *large)
            if (selectedLarge.contains(f.path)) {
                ++summary.count;
                summary.bytes += f.sizeBytes;
            }
    return summary;
}

int64_t totalBytes(const std::vector<FoundFile>& files)
{
    int64_t sum = 0;
    for (const auto& f : files)
        sum += f.sizeBytes;
    return sum;
}

std::vector<int64_t> thresholdOptions(int64_t current)
{
    std::vector<int64_t> options = FileScanner::largeMinOptions;
    // A current threshold outside the built-in ones gets its own entry, so it can be found among
    // the options; the sort below then puts it in its place.
    if (std::find(options.begin(), options.end(), current) == options.end())
        options.push_back(current);
    std::sort(options.begin(), options.end());
    return options;
}

void pruneSelection(const std::set<std::string>& moved, PathSet& selection)
{
    if (selection.empty())
        return;
    for (const auto& path : moved)
        selection.erase(path);
}

std::vector<FoundFile> trashTargets(bool duplicatesTab, const std::vector<FoundFile>& confirmed,
    const std::vector<FoundFile>* large, const std::vector<DuplicateGroup>* groups)
{
    std::set<std::string> wanted;
    // Files are matched by path alone, so what is returned carries the size and date of the
    // current result, not those of the confirmed list.
    for (const auto& f : confirmed)
        wanted.insert(f.path);
    if (duplicatesTab)
        return groups ? FileTrash::duplicatesToTrash(*groups, wanted) : std::vector<FoundFile>{};
    std::vector<FoundFile> files;
    if (large)
        for (const auto& f : *large)
            if (wanted.contains(f.path))
                files.push_back(f);
    return files;
}

namespace FileTexts {

std::string caption(bool duplicatesTab) { return duplicatesTab ? L("重复文件") : L("大文件"); }

StateLine stateLine(bool duplicatesTab, bool scanning, const std::optional<FileScanProgress>& progress,
    const std::vector<FoundFile>* large, const std::vector<DuplicateGroup>* groups)
{
    // A running scan wins over an older result. The count is passed twice to Lp: once apart from
    // the placeholders, then as the value of {0}; the shortened folder fills {1}.
    if (scanning && progress)
        return {Lp("已检查 {0} 个文件 · {1}", progress->count, progress->count, Format::shortenPath(progress->dir, 40, AppPaths::home())), false};
    if (scanning)
        return {L("正在扫描…"), false};
    // Only the result of the tab shown counts: with large files found but no duplicate result, the
    // duplicates tab falls through to the not-yet-scanned line.
    if (!duplicatesTab && large) {
        const auto n = static_cast<int64_t>(large->size());
        return {Lp("{0} 个大文件 · 共 {1}", n, n, Format::bytes(totalBytes(*large), 2)), true};
    }
    if (duplicatesTab && groups) {
        const auto g = static_cast<int64_t>(groups->size());
        int64_t reclaimable = 0;
        for (const auto& group : *groups)
            reclaimable += group.reclaimableBytes();
        return {Lp("{0} 组重复文件 · 可腾出 {1}", g, g, Format::bytes(reclaimable, 2)), true};
    }
    return {L("尚未扫描"), true};
}

std::string thresholdLabel(int64_t bytes) { return "≥ " + Format::bytes(bytes, 0); }

ScanButton scanButton(bool scanning, bool hasResult)
{
    // Checked before hasResult, so a rescan offers stop although the earlier result is still
    // there.
    if (scanning)
        return ScanButton::stop;
    return hasResult ? ScanButton::rescan : ScanButton::start;
}

std::string scanButtonText(ScanButton button)
{
    switch (button) {
    case ScanButton::stop: return L("停止");
    case ScanButton::rescan: return L("重新扫描");
    case ScanButton::start: return L("开始扫描#button");
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // when a new button is not handled above.
    return {};
}

std::string moveButton(int64_t selectedBytes) { return L("移到废纸篓（{0}）", Format::bytes(selectedBytes, 2)); }

std::string largeListNote(bool scanning, const std::vector<FoundFile>* large, bool filteredEmpty)
{
    // filteredEmpty matters only once there is a result. During a rescan the earlier result, if
    // still passed in, keeps its rows or its nothing-found note.
    if (!large)
        return scanning ? L("正在扫描主目录里的大文件…")
                        : L("点「开始扫描」，找出主目录里占空间最大的文件（不含系统与应用的数据目录）。");
    return filteredEmpty ? L("没有找到符合条件的大文件") : std::string();
}

std::string duplicateListNote(bool scanning, const std::vector<DuplicateGroup>* groups)
{
    if (!groups)
        return scanning ? L("正在比对文件内容，文件多时需要几分钟…")
                        : L("点「开始扫描」，找出主目录里内容完全相同的文件（1 MB 以上，按内容比对，不看文件名）。");
    return groups->empty() ? L("没有找到重复文件") : std::string();
}

// Copies are matched by content and may have different names; the first file's name stands for the
// group.
std::string groupName(const DuplicateGroup& group)
{
    return group.files.empty() ? std::string() : std::string(lastComponent(group.files.front().path));
}

std::string groupCopies(const DuplicateGroup& group)
{
    const auto n = static_cast<int64_t>(group.files.size());
    return Lp("{0} 份 · 每份 {1}", n, n, Format::bytes(group.fileBytes(), 2));
}

std::string groupReclaimable(const DuplicateGroup& group) { return L("可腾出 {0}", Format::bytes(group.reclaimableBytes(), 2)); }

std::string fileName(const FoundFile& file) { return std::string(lastComponent(file.path)); }

std::string fileFolder(const FoundFile& file) { return Format::shortenPath(parentFolder(file.path), 60, AppPaths::home()); }

std::string fileDate(const FoundFile& file) { return file.modified ? Format::localDateTime(*file.modified) : "—"; }

std::string fileSize(const FoundFile& file) { return Format::bytes(file.sizeBytes, 2); }

std::string kindSymbol(FileKind kind)
{
    switch (kind) {
    case FileKind::video: return "film";
    case FileKind::image: return "photo";
    case FileKind::audio: return "music.note";
    case FileKind::archive: return "doc.zipper";
    case FileKind::installer: return "externaldrive";
    case FileKind::document: return "doc.text";
    case FileKind::other: return "doc";
    }
    return "doc";
}

std::string confirmTitle() { return L("移到废纸篓"); }

StyledText confirmMessage(const std::vector<FoundFile>& files)
{
    const auto n = static_cast<int64_t>(files.size());
    // The template is fetched with its placeholders unfilled so that the count and the size can go
    // in as bold runs, in the order {0}, {1}.
    return templateText(
        I18n::templateOf("将把 {0} 个文件（{1}）移到废纸篓。可以在废纸篓里恢复；清空废纸篓后才真正释放空间。", n),
        {boldText(std::to_string(n)), boldText(Format::bytes(totalBytes(files), 2))});
}

std::string confirmButton() { return L("移到废纸篓"); }

Toast moved(const FileTrash::Outcome& outcome)
{
    const auto movedCount = static_cast<int64_t>(outcome.moved.size());
    const auto failedCount = static_cast<int64_t>(outcome.failed.size());
    // Total failure is tested before partial failure. With 0 moved and 2 failed the toast is an
    // error, with 3 moved and 2 failed an info; both give only the first failure's reason.
    if (failedCount > 0 && movedCount == 0)
        return {Lp("{0} 个文件未能移到废纸篓：{1}", failedCount, failedCount, outcome.failed.front().reason), ToastKind::error};
    if (failedCount > 0)
        return {L("已移到废纸篓 {0} 个，{1} 个未能移动：{2}", movedCount, failedCount, outcome.failed.front().reason),
            ToastKind::info};
    // Neither moved nor failed, as when no confirmed file was still listed: reported as an error
    // rather than as a success with 0 files.
    if (movedCount == 0)
        return {L("没有文件被移到废纸篓"), ToastKind::error};
    return {Lp("已移到废纸篓：{0} 个文件，{1}", movedCount, movedCount, Format::bytes(outcome.movedBytes, 2)), ToastKind::success};
}

} // namespace FileTexts
} // namespace zelvo::app
