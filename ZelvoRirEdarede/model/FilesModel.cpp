// The file finder's flow: large files, duplicates and the move to the Trash.
#include "model/FilesModel.h"

#include "model/AppModel.h"
#include "model/FileScanRoots.h"
#include "model/ModelPoster.h"
#include "model/ModelStore.h"

#include "base/Uuid.h"
#include "safety/SafeDelete.h"
#include "store/AppPaths.h"
#include "store/LogStore.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <QPointer>

#include <unordered_set>

namespace zelvo::app {

namespace {

// Finds large files or duplicates on a background thread, and moves chosen files to the Trash.
// Both kinds of scan go through runFileScan, which allows one at a time, posts progress to the
// model and replaces the stored list only if the scan wasn't cancelled. A move to the Trash then
// removes the moved files from both lists, writes a log entry and reports problems as toasts. Each
// scan has its own cancel token, held by the model only while the scan runs.
constexpr size_t loggedMovedPaths = 50;
// These limits cap the detail lines of one log entry; the counts in the entry stay complete.
constexpr size_t loggedFailures = 10;

std::optional<std::vector<std::string>>& rootsOverride()
{
    static std::optional<std::vector<std::string>> roots;
    return roots;
}

// The first match wins: the override, the demo home, the capture sandbox, then the default folders
// under the home folder. An override holding an empty list still counts as set and yields no
// roots.
std::vector<std::string> fileScanRoots()
{
    if (const auto& roots = rootsOverride())
        return *roots;
    if (const auto demo = AppPaths::demoHome())
        return {*demo};
    if (AppPaths::isCaptureMode())
        return {(AppPaths::captureSandbox() / "files").string()};
    return FileScanner::defaultRoots(AppPaths::home());
}

} // namespace

void setFileScanRootsOverride(std::optional<std::vector<std::string>> roots)
{
    rootsOverride() = std::move(roots);
}

FilesModel::FilesModel(AppModel& app, QObject* parent) : QObject(parent), m_app(app) {}

void FilesModel::setLargeMinSize(qint64 bytes)
{
    storeIfChanged(*this, m_largeMinSize, bytes, &FilesModel::largeMinSizeChanged);
}

void FilesModel::setFileTabDuplicates(bool duplicates)
{
    storeIfChanged(*this, m_fileTabDuplicates, duplicates, &FilesModel::fileTabDuplicatesChanged);
}

void FilesModel::setFileScanning(bool scanning)
{
    storeIfChanged(*this, m_fileScanning, scanning, &FilesModel::fileScanningChanged);
}

void FilesModel::setFileScanProgress(std::optional<FileScanProgress> progress)
{
    storeIfChanged(*this, m_fileScanProgress, std::move(progress), &FilesModel::fileScanProgressChanged);
}

// A fresh token for each scan keeps an earlier cancel from stopping this one. The model keeps one
// reference for cancelFileScan and the worker gets another.
CancelTokenPtr FilesModel::beginFileScan()
{
    m_fileScanToken = makeCancelToken();
    setFileScanning(true);
    setFileScanProgress(std::nullopt);
    return m_fileScanToken;
}

Task<> FilesModel::scanLargeFiles()
{
    return runFileScan(false);
}

Task<> FilesModel::scanDuplicates()
{
    return runFileScan(true);
}

Task<> FilesModel::runFileScan(bool duplicates)
{
    // A request made while either kind of scan is running is dropped, not queued.
    if (m_fileScanning)
        co_return;
    QPointer<FilesModel> self(this);
    const CancelTokenPtr token = beginFileScan();
    // Roots and minimum size are read here, on the main thread, and copied into the worker, so
    // changing them during a scan affects only the next one.
    const std::vector<std::string> roots = fileScanRoots();
    const int64_t minSize = duplicates ? FileScanner::duplicateMin : m_largeMinSize;
    const ModelPoster post(this);
    // Called from the worker, so it doesn't touch the model itself but posts each count and folder
    // to it.
    const FileScanner::Progress progress = [post](int count, const std::string& dir) {
        post([progress = FileScanProgress{count, dir}](FilesModel& model) { model.setFileScanProgress(progress); });
    };

    if (duplicates) {
        auto scanning = background([roots, minSize, token, progress] {
            return FileScanner::duplicates(roots, minSize, token, progress);
        });
        auto groups = co_await scanning;
        if (!self)
            co_return;
        // A stopped scan keeps the previous result on screen.
        if (!token->isCancelled()) {
            m_duplicateGroups = std::move(groups);
            emit duplicateGroupsChanged();
            // The serial rises only when a scan completes. trashFiles also emits
            // duplicateGroupsChanged but leaves the serial alone, so a view can tell new results
            // from a shortened list.
            ++m_duplicateScanSerial;
            emit duplicateScanSerialChanged();
        }
    } else {
        auto scanning = background([roots, minSize, token, progress] {
            return FileScanner::largeFiles(roots, minSize, token, progress);
        });
        auto files = co_await scanning;
        if (!self)
            co_return;
        // As with duplicates, a cancelled scan leaves both the list and its serial unchanged.
        if (!token->isCancelled()) {
            m_largeFiles = std::move(files);
            emit largeFilesChanged();
            ++m_largeScanSerial;
            emit largeScanSerialChanged();
        }
    }
    // Reached by finished and cancelled scans alike; without it the guard at the top would refuse
    // all later scans.
    setFileScanning(false);
    setFileScanProgress(std::nullopt);
    m_fileScanToken.reset();
}

void FilesModel::cancelFileScan()
{
    // The token exists only during a scan, so a call at another time does nothing. The scanning
    // flag stays set until runFileScan resumes.
    if (m_fileScanToken)
        m_fileScanToken->cancel();
}

Task<std::optional<FileTrash::Outcome>> FilesModel::trashFiles(std::vector<FoundFile> files)
{
    // No value means that nothing was attempted, which differs from an outcome whose files all
    // failed. An empty selection returns before permission is asked.
    if (files.empty() || !m_app.allowOperation())
        co_return std::nullopt;
    QPointer<FilesModel> self(this);
    // A move to the Trash is not stopped halfway.
    auto moving = background([files = std::move(files)] { return FileTrash::trash(files); });
    FileTrash::Outcome outcome = co_await moving;
    if (!self)
        co_return outcome;

    const std::unordered_set<std::string> moved(outcome.moved.begin(), outcome.moved.end());
    // A file can be in both lists, so both are pruned whichever one it was picked from. Files that
    // failed to move stay listed.
    if (m_largeFiles) {
        std::erase_if(*m_largeFiles, [&](const FoundFile& f) { return moved.contains(f.path); });
        emit largeFilesChanged();
    }
    if (m_duplicateGroups) {
        for (DuplicateGroup& group : *m_duplicateGroups)
            std::erase_if(group.files, [&](const FoundFile& f) { return moved.contains(f.path); });
        // One remaining copy is no longer a duplicate: a group of 3 that loses 2 disappears, while
        // one that loses 1 stays with 2.
        std::erase_if(*m_duplicateGroups, [](const DuplicateGroup& g) { return g.files.size() < 2; });
        emit duplicateGroupsChanged();
    }

    CleanLogEntry entry;
    entry.id = newLowerUuid();
    entry.time = nowMs();
    // Nothing is freed until the Trash is emptied: the entry says what moved where.
    entry.kind = LogKind::trash;
    entry.movedCount = static_cast<int64_t>(outcome.moved.size());
    entry.movedBytes = static_cast<double>(outcome.movedBytes);
    // With 60 files moved and 12 failed, the entry gets 50 path lines and 10 failure lines, while
    // its counts still say 60 and 12.
    for (size_t i = 0; i < outcome.moved.size() && i < loggedMovedPaths; ++i)
        entry.details.push_back(outcome.moved[i]);
    for (size_t i = 0; i < outcome.failed.size() && i < loggedFailures; ++i)
        entry.details.push_back("✗ " + outcome.failed[i].path + " — " + outcome.failed[i].reason);
    entry.failedCount = static_cast<int>(outcome.failed.size());
    entry.summary = entry.localizedSummary();
    LogStore* log = &m_app.logStore();
    auto writing = background([log, entry] { return log->append(entry); });
    const bool logged = co_await writing;
    // Writing the log was a second wait, so the model has to be checked again before m_app is
    // used.
    if (!self)
        co_return outcome;
    // The files have already moved by now, so a failed log write only produces a message and the
    // outcome is still returned.
    if (!logged)
        m_app.toast(L("清理日志无法写入（{0}），本次清理不会出现在清理日志中", log->location().string()), ToastKind::error);
    if (outcome.auditIncomplete)
        m_app.toast(SafeDelete::auditWarning(), ToastKind::error);
    co_return outcome;
}

} // namespace zelvo::app
