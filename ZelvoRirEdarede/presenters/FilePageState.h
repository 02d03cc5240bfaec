#pragma once

// What the file-clean page decides, apart from any view: the kind filter, both selections with
// the keep-one-copy rule, what a move takes, the threshold choices and the page's texts.

#include "model/ModelValues.h"
#include "presenters/PageValues.h"
#include "presenters/RichTemplate.h"
#include "presenters/StyledText.h"

#include "files/FileScanner.h"
#include "files/FileTrash.h"

#include <QString>
#include <Qt>

#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace zelvo::app {

// Selected paths. Hashed: a select-all puts tens of thousands of long, similar paths in it.
using PathSet = std::unordered_set<std::string>;

class FilePageState {
public:
    std::optional<FileKind> kindFilter;
    PathSet selectedLarge;
    PathSet selectedDup;
    bool busy = false;

    // Indices into the large-file result that the kind filter shows, in list order.
    std::vector<size_t> filteredLarge(const std::vector<FoundFile>* large) const;
    // The kinds present in the whole result, in the kinds' own order.
    static std::vector<FileKind> presentKinds(const std::vector<FoundFile>* large);
    Qt::CheckState selectAllState(const std::vector<FoundFile>* large) const;

    void toggleLarge(const std::string& path);
    // Selects every shown file, or deselects them all when they all are; hidden files keep their state.
    void toggleSelectAllLarge(const std::vector<FoundFile>* large);

    enum class DupToggle { selected, deselected, refused };
    // The keep-one rule: a file is selected only while another copy of its group stays unselected.
    DupToggle toggleDuplicate(const std::string& path, const std::vector<FoundFile>& groupFiles);

    // What a move takes now: every selected file of the tab's last result, also hidden ones; on the
    // duplicates tab never the last copy of a group.
    std::vector<FoundFile> filesToTrash(bool duplicatesTab, const std::vector<FoundFile>* large,
        const std::vector<DuplicateGroup>* groups) const;

    // How many files a move would take and what they weigh, without taking them.
    struct TrashSummary {
        size_t count = 0;
        int64_t bytes = 0;
    };
    TrashSummary trashSummary(bool duplicatesTab, const std::vector<FoundFile>* large,
        const std::vector<DuplicateGroup>* groups) const;
};

int64_t totalBytes(const std::vector<FoundFile>& files);

// The built-in thresholds and the current one, each once, ascending.
std::vector<int64_t> thresholdOptions(int64_t current);

// Drops moved paths from a selection.
void pruneSelection(const std::set<std::string>& moved, PathSet& selection);

// The confirmed list against the results of the moment the move starts: files no longer listed are
// left out, and the keep-one rule is applied again to the current groups.
std::vector<FoundFile> trashTargets(bool duplicatesTab, const std::vector<FoundFile>& confirmed,
    const std::vector<FoundFile>* large, const std::vector<DuplicateGroup>* groups);

namespace FileTexts {

struct Toast {
    std::string text;
    ToastKind kind = ToastKind::info;
    bool operator==(const Toast&) const = default;
};

struct StateLine {
    std::string text;
    bool figure = false; // the bold 15 pt figure line, not a progress line
};

std::string caption(bool duplicatesTab);
StateLine stateLine(bool duplicatesTab, bool scanning, const std::optional<FileScanProgress>& progress,
    const std::vector<FoundFile>* large, const std::vector<DuplicateGroup>* groups);
std::string thresholdLabel(int64_t bytes);

using ScanButton = Pages::ScanButton;
ScanButton scanButton(bool scanning, bool hasResult);
std::string scanButtonText(ScanButton button);
std::string moveButton(int64_t selectedBytes);

std::string largeListNote(bool scanning, const std::vector<FoundFile>* large, bool filteredEmpty);
std::string duplicateListNote(bool scanning, const std::vector<DuplicateGroup>* groups);

std::string groupName(const DuplicateGroup& group);
std::string groupCopies(const DuplicateGroup& group);
std::string groupReclaimable(const DuplicateGroup& group);

std::string fileName(const FoundFile& file);
std::string fileFolder(const FoundFile& file);
std::string fileDate(const FoundFile& file);
std::string fileSize(const FoundFile& file);
std::string kindSymbol(FileKind kind);

std::string confirmTitle();
StyledText confirmMessage(const std::vector<FoundFile>& files);
std::string confirmButton();

// The one toast after a move; an error when nothing moved.
Toast moved(const FileTrash::Outcome& outcome);

} // namespace FileTexts
} // namespace zelvo::app
