/*
 * Holds the state behind two file searches, one for large files and one for duplicates, and
 * exposes it to QML as properties with change signals. QML sees whether a result exists and a
 * serial per search, while the result vectors are reached through the C++ getters. Both searches
 * share one scanning flag, one progress value and one cancel token, so the state describes a
 * single running scan at a time.
 */
#pragma once

#include "model/ModelValues.h"
#include "support/Task.h"

#include "base/CancelToken.h"
#include "files/FileScanner.h"
#include "files/FileTrash.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace zelvo::app {

class AppModel;

// The large-file and duplicate searches and the move of found files to the Trash.
class FilesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through AppModel")

    Q_PROPERTY(bool hasLargeFiles READ hasLargeFiles NOTIFY largeFilesChanged)
    Q_PROPERTY(bool hasDuplicateGroups READ hasDuplicateGroups NOTIFY duplicateGroupsChanged)
    Q_PROPERTY(bool fileScanning READ fileScanning NOTIFY fileScanningChanged)
    Q_PROPERTY(zelvo::app::FileScanProgressValue fileScanProgress READ fileScanProgressValue NOTIFY fileScanProgressChanged)
    Q_PROPERTY(qint64 largeMinSize READ largeMinSize WRITE setLargeMinSize NOTIFY largeMinSizeChanged)
    Q_PROPERTY(bool fileTabDuplicates READ fileTabDuplicates WRITE setFileTabDuplicates NOTIFY fileTabDuplicatesChanged)
    Q_PROPERTY(qint64 largeScanSerial READ largeScanSerial NOTIFY largeScanSerialChanged)
    Q_PROPERTY(qint64 duplicateScanSerial READ duplicateScanSerial NOTIFY duplicateScanSerialChanged)

public:
    explicit FilesModel(AppModel& app, QObject* parent = nullptr);

    // An unset optional and an empty vector mean different things: hasLargeFiles() is true for a
    // stored result that contains no files. The same holds for the duplicate groups.
    const std::optional<std::vector<FoundFile>>& largeFiles() const { return m_largeFiles; }
    const std::optional<std::vector<DuplicateGroup>>& duplicateGroups() const { return m_duplicateGroups; }
    bool hasLargeFiles() const { return m_largeFiles.has_value(); }
    bool hasDuplicateGroups() const { return m_duplicateGroups.has_value(); }
    bool fileScanning() const { return m_fileScanning; }
    const std::optional<FileScanProgress>& fileScanProgress() const { return m_fileScanProgress; }
    // Wraps the optional for QML, where an unset progress reads as active false, count 0 and an
    // empty dir.
    FileScanProgressValue fileScanProgressValue() const { return FileScanProgressValue(m_fileScanProgress); }
    qint64 largeMinSize() const { return m_largeMinSize; }
    bool fileTabDuplicates() const { return m_fileTabDuplicates; }
    qint64 largeScanSerial() const { return m_largeScanSerial; }
    qint64 duplicateScanSerial() const { return m_duplicateScanSerial; }
    // Returns a reference to the member, so a later read shows whichever token is current then;
    // code that must recognise its own scan after a suspension needs a copy.
    const CancelTokenPtr& fileScanToken() const { return m_fileScanToken; }

    void setLargeMinSize(qint64 bytes);
    void setFileTabDuplicates(bool duplicates);

    // Starts the bookkeeping of a file scan and returns its new token.
    CancelTokenPtr beginFileScan();
    Task<> scanLargeFiles();
    Task<> scanDuplicates();
    Q_INVOKABLE void cancelFileScan();
    Task<std::optional<FileTrash::Outcome>> trashFiles(std::vector<FoundFile> files);

signals:
    void largeFilesChanged();
    void duplicateGroupsChanged();
    void fileScanningChanged();
    void fileScanProgressChanged();
    void largeMinSizeChanged();
    void fileTabDuplicatesChanged();
    void largeScanSerialChanged();
    void duplicateScanSerialChanged();

private:
    void setFileScanning(bool scanning);
    void setFileScanProgress(std::optional<FileScanProgress> progress);
    Task<> runFileScan(bool duplicates);

    // Held by reference, so the AppModel has to outlive this object.
    AppModel& m_app;

    std::optional<std::vector<FoundFile>> m_largeFiles;
    std::optional<std::vector<DuplicateGroup>> m_duplicateGroups;
    bool m_fileScanning = false;
    std::optional<FileScanProgress> m_fileScanProgress;
    qint64 m_largeMinSize = FileScanner::defaultLargeMin;
    bool m_fileTabDuplicates = false;
    qint64 m_largeScanSerial = 0;
    qint64 m_duplicateScanSerial = 0;
    CancelTokenPtr m_fileScanToken;
};

} // namespace zelvo::app
