#include "presenters/FileCleanPresenter.h"

#include "kit/KitValues.h"
#include "model/AppModel.h"
#include "model/LanguageManager.h"
#include "platform/FileRevealer.h"
#include "presenters/RichTemplate.h"

#include <QSignalBlocker>
#include "kit/WindowRequests.h"

#include "I18n.h"

namespace zelvo::app {

FileCleanPresenter::FileCleanPresenter(AppModel& model, FileRevealer& revealer, QObject* parent) : FileCleanPresenter(parent)
{
    m_revealer = &revealer;
    setModel(&model);
}

FileCleanPresenter::FileCleanPresenter(QObject* parent)
    : PresenterBase(parent),
      m_large({{PathRole, "path"}, {NameRole, "name"}, {FolderRole, "folder"}, {DateRole, "date"}, {SizeRole, "size"},
                  {KindSymbolRole, "kindSymbol"}, {CheckedRole, "checked"}},
          this),
      m_groups({{GroupIdRole, "groupId"}, {GroupNameRole, "name"}, {GroupCopiesRole, "copies"},
                   {GroupReclaimRole, "reclaimable"}, {GroupFilesRole, "files"}},
          this)
{
    connect(this, &FileCleanPresenter::changed, this, &FileCleanPresenter::showOptions);
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        if (m_thresholds.count() > 0) // bound to its model
            showOptions();
    });
}

FileCleanPresenter::~FileCleanPresenter() = default;

void FileCleanPresenter::connectModel(AppModel& app)
{
    FilesModel& model = app.files();
    connect(&model, &FilesModel::largeFilesChanged, this, &FileCleanPresenter::takeLarge);
    connect(&model, &FilesModel::duplicateGroupsChanged, this, &FileCleanPresenter::takeGroups);
    // A new result starts its selection afresh; the large-file result also drops the kind filter.
    connect(&model, &FilesModel::largeScanSerialChanged, this, [this] {
        m_state.selectedLarge.clear();
        m_state.kindFilter.reset();
        rebuildLargeRows();
        emit changed();
    });
    connect(&model, &FilesModel::duplicateScanSerialChanged, this, [this] {
        m_state.selectedDup.clear();
        duplicateSelectionTouched();
        emit changed();
    });
    for (auto signal : {&FilesModel::fileScanningChanged, &FilesModel::fileScanProgressChanged, &FilesModel::largeMinSizeChanged,
             &FilesModel::fileTabDuplicatesChanged})
        connect(&model, signal, this, &FileCleanPresenter::changed);
    // Taken quietly: this runs inside the first read of a property, where a change signal would
    // re-enter the binding that is reading.
    const QSignalBlocker quiet(this);
    takeLarge();
    takeGroups();
    showOptions();
}

const std::vector<FoundFile>* FileCleanPresenter::large() const
{
    return m_largeList.get();
}

const std::vector<DuplicateGroup>* FileCleanPresenter::groups() const
{
    return m_groupList.get();
}

void FileCleanPresenter::takeLarge()
{
    const auto& large = model().files().largeFiles();
    presentLarge(large ? std::make_shared<const std::vector<FoundFile>>(*large) : nullptr);
}

void FileCleanPresenter::takeGroups()
{
    const auto& groups = model().files().duplicateGroups();
    presentGroups(groups ? std::make_shared<const std::vector<DuplicateGroup>>(*groups) : nullptr);
}

void FileCleanPresenter::presentLarge(std::shared_ptr<const std::vector<FoundFile>> large)
{
    m_largeList = std::move(large);
    rebuildLargeRows();
    emit changed();
}

void FileCleanPresenter::presentGroups(std::shared_ptr<const std::vector<DuplicateGroup>> groups)
{
    m_groupList = std::move(groups);
    m_groups.reset(m_groupList ? static_cast<int>(m_groupList->size()) : 0,
        [this](int row, int role) { return groupData(row, role); });
    emit changed();
}

void FileCleanPresenter::rebuildLargeRows()
{
    m_largeRows = m_state.filteredLarge(m_largeList.get());
    m_large.reset(static_cast<int>(m_largeRows.size()), [this](int row, int role) { return fileData(row, role); });
}

void FileCleanPresenter::duplicateSelectionTouched()
{
    ++m_dupRevision;
    emit duplicateSelectionChanged();
}

QVariant FileCleanPresenter::fileData(int row, int role) const
{
    const FoundFile& file = (*m_largeList)[m_largeRows[static_cast<size_t>(row)]];
    switch (role) {
    case PathRole: return qs(file.path);
    case NameRole: return qs(FileTexts::fileName(file));
    case FolderRole: return qs(FileTexts::fileFolder(file));
    case DateRole: return qs(FileTexts::fileDate(file));
    case SizeRole: return qs(FileTexts::fileSize(file));
    case KindSymbolRole: return qs(FileTexts::kindSymbol(file.kind));
    case CheckedRole: return m_state.selectedLarge.contains(file.path);
    }
    return {};
}

QVariant FileCleanPresenter::groupData(int row, int role) const
{
    const DuplicateGroup& group = (*m_groupList)[static_cast<size_t>(row)];
    switch (role) {
    case GroupIdRole: return qs(group.id);
    case GroupNameRole: return qs(FileTexts::groupName(group));
    case GroupCopiesRole: return qs(FileTexts::groupCopies(group));
    case GroupReclaimRole: return qs(FileTexts::groupReclaimable(group));
    case GroupFilesRole: {
        QVariantList files;
        for (const auto& file : group.files)
            files.append(QVariantMap{{QStringLiteral("path"), qs(file.path)}, {QStringLiteral("name"), qs(FileTexts::fileName(file))},
                {QStringLiteral("folder"), qs(FileTexts::fileFolder(file))}, {QStringLiteral("date"), qs(FileTexts::fileDate(file))},
                {QStringLiteral("size"), qs(FileTexts::fileSize(file))},
                {QStringLiteral("kindSymbol"), qs(FileTexts::kindSymbol(file.kind))},
                {QStringLiteral("earliest"), file.path == group.files.front().path}});
        return files;
    }
    }
    return {};
}

bool FileCleanPresenter::duplicatesTab() const { return model().files().fileTabDuplicates(); }

void FileCleanPresenter::setDuplicatesTab(bool duplicates) { model().files().setFileTabDuplicates(duplicates); }

bool FileCleanPresenter::scanning() const { return model().files().fileScanning(); }

QString FileCleanPresenter::caption() const { return qs(FileTexts::caption(duplicatesTab())); }

QString FileCleanPresenter::stateText() const
{
    return qs(FileTexts::stateLine(duplicatesTab(), scanning(), model().files().fileScanProgress(), large(), groups()).text);
}

bool FileCleanPresenter::stateIsFigure() const
{
    return FileTexts::stateLine(duplicatesTab(), scanning(), model().files().fileScanProgress(), large(), groups()).figure;
}

std::vector<ThresholdOption> FileCleanPresenter::thresholdRows() const
{
    std::vector<ThresholdOption> rows;
    for (int64_t value : zelvo::app::thresholdOptions(model().files().largeMinSize()))
        rows.push_back({static_cast<double>(value), qs(FileTexts::thresholdLabel(value))});
    return rows;
}

int FileCleanPresenter::thresholdIndex() const
{
    const auto options = zelvo::app::thresholdOptions(model().files().largeMinSize());
    const auto it = std::find(options.begin(), options.end(), model().files().largeMinSize());
    return it == options.end() ? -1 : static_cast<int>(it - options.begin());
}

Pages::ScanButton FileCleanPresenter::scanButton() const
{
    const bool hasResult = duplicatesTab() ? groups() != nullptr : large() != nullptr;
    return FileTexts::scanButton(scanning(), hasResult);
}

QString FileCleanPresenter::scanButtonText() const { return qs(FileTexts::scanButtonText(scanButton())); }

std::vector<FoundFile> FileCleanPresenter::filesToTrash() const
{
    return m_state.filesToTrash(duplicatesTab(), large(), groups());
}

QString FileCleanPresenter::moveText() const
{
    return qs(FileTexts::moveButton(m_state.trashSummary(duplicatesTab(), large(), groups()).bytes));
}

bool FileCleanPresenter::moveEnabled() const
{
    return !m_state.busy && !scanning() && m_state.trashSummary(duplicatesTab(), large(), groups()).count > 0;
}

QString FileCleanPresenter::largeBadge() const { return large() ? QString::number(large()->size()) : QString(); }

QString FileCleanPresenter::duplicateBadge() const { return groups() ? QString::number(groups()->size()) : QString(); }

bool FileCleanPresenter::duplicateBadgeRose() const { return groups() && !groups()->empty(); }

bool FileCleanPresenter::chipsVisible() const { return !duplicatesTab() && large() && !large()->empty(); }

std::vector<KindChip> FileCleanPresenter::chipRows() const
{
    std::vector<KindChip> rows;
    rows.push_back({qs(L("全部")), -1, !m_state.kindFilter.has_value()});
    for (FileKind kind : FilePageState::presentKinds(large()))
        rows.push_back({qs(name(kind)), static_cast<int>(kind), m_state.kindFilter == kind});
    return rows;
}

void FileCleanPresenter::showOptions()
{
    m_thresholds.assign(thresholdRows());
    m_chips.assign(chipRows());
}

QString FileCleanPresenter::largeNote() const
{
    return qs(FileTexts::largeListNote(scanning(), large(), m_largeRows.empty()));
}

Kit::CheckState FileCleanPresenter::selectAllState() const
{
    switch (m_state.selectAllState(large())) {
    case Qt::Checked: return Kit::CheckState::on;
    case Qt::PartiallyChecked: return Kit::CheckState::partial;
    default: return Kit::CheckState::off;
    }
}

QString FileCleanPresenter::duplicateNote() const { return qs(FileTexts::duplicateListNote(scanning(), groups())); }

void FileCleanPresenter::startScan()
{
    if (duplicatesTab())
        keep(model().files().scanDuplicates());
    else
        keep(model().files().scanLargeFiles());
}

void FileCleanPresenter::stopScan()
{
    if (const auto& token = model().files().fileScanToken())
        token->cancel();
}

void FileCleanPresenter::setThreshold(int index)
{
    const auto options = zelvo::app::thresholdOptions(model().files().largeMinSize());
    if (scanning() || index < 0 || static_cast<size_t>(index) >= options.size())
        return;
    const int64_t chosen = options[static_cast<size_t>(index)];
    if (chosen == model().files().largeMinSize())
        return;
    model().files().setLargeMinSize(chosen);
    // The threshold filters the list on screen: a list already there follows it at once.
    if (model().files().largeFiles())
        keep(model().files().scanLargeFiles());
}

void FileCleanPresenter::setKindFilter(int kind)
{
    std::optional<FileKind> next;
    if (kind >= 0 && static_cast<size_t>(kind) < allFileKinds().size())
        next = static_cast<FileKind>(kind);
    if (next == m_state.kindFilter)
        return;
    m_state.kindFilter = next;
    rebuildLargeRows();
    emit changed();
}

void FileCleanPresenter::toggleLarge(int row)
{
    if (!m_largeList || row < 0 || static_cast<size_t>(row) >= m_largeRows.size())
        return;
    m_state.toggleLarge((*m_largeList)[m_largeRows[static_cast<size_t>(row)]].path);
    m_large.refreshRows(row, row, {CheckedRole});
    emit changed();
}

void FileCleanPresenter::toggleSelectAllLarge()
{
    m_state.toggleSelectAllLarge(m_largeList.get());
    m_large.refreshAll({CheckedRole});
    emit changed();
}

void FileCleanPresenter::toggleDuplicate(int group, const QString& path)
{
    if (!m_groupList || group < 0 || static_cast<size_t>(group) >= m_groupList->size())
        return;
    const auto outcome = m_state.toggleDuplicate(path.toStdString(), (*m_groupList)[static_cast<size_t>(group)].files);
    if (outcome == FilePageState::DupToggle::refused) {
        model().toast(L("每组至少要保留一份"), ToastKind::info);
        return;
    }
    duplicateSelectionTouched();
    emit changed();
}

bool FileCleanPresenter::isDuplicateChecked(const QString& path) const { return m_state.selectedDup.contains(path.toStdString()); }

void FileCleanPresenter::confirmMove()
{
    auto files = filesToTrash();
    if (files.empty())
        return;
    const bool dupTab = duplicatesTab();
    const QString message = richText(FileTexts::confirmMessage(files), windowPalette());
    // The list taken now is what the confirmation counted, whatever the selection becomes.
    auto onConfirm = [self = QPointer<FileCleanPresenter>(this), m = &model(), dupTab, files = std::move(files)] {
        WindowRequests::shared().dismiss();
        Task<> move = moveFlow(self, m, dupTab, files);
        if (self)
            self->keep(std::move(move));
    };
    WindowRequests::shared().ask(
        ConfirmSpec{qs(FileTexts::confirmTitle()), message, qs(FileTexts::confirmButton()), true, std::move(onConfirm)});
}

Task<> FileCleanPresenter::moveTask(bool duplicatesTab, std::vector<FoundFile> files)
{
    return moveFlow(this, &model(), duplicatesTab, std::move(files));
}

Task<> FileCleanPresenter::moveFlow(QPointer<FileCleanPresenter> self, AppModel* model, bool duplicatesTab, std::vector<FoundFile> files)
{
    auto setBusy = [&self](bool busy) {
        if (self && self->m_state.busy != busy) {
            self->m_state.busy = busy;
            emit self->changed();
        }
    };
    setBusy(true);
    const auto& large = model->files().largeFiles();
    const auto& groups = model->files().duplicateGroups();
    // Only files the results of this moment still list, and never the last copy of a group.
    const auto targets = trashTargets(duplicatesTab, files, large ? &*large : nullptr, groups ? &*groups : nullptr);
    if (targets.empty()) {
        setBusy(false);
        model->toast(L("所选项目已不在最新的扫描结果中，未执行任何删除"), ToastKind::info);
        co_return;
    }
    const auto outcome = co_await model->files().trashFiles(targets);
    if (outcome) {
        const std::set<std::string> moved(outcome->moved.begin(), outcome->moved.end());
        if (self) {
            pruneSelection(moved, self->m_state.selectedLarge);
            pruneSelection(moved, self->m_state.selectedDup);
            self->m_large.refreshAll({CheckedRole});
            self->duplicateSelectionTouched();
        }
        const auto toast = FileTexts::moved(*outcome);
        model->toast(toast.text, toast.kind);
    }
    setBusy(false);
}

void FileCleanPresenter::reveal(const QString& path) { (m_revealer ? *m_revealer : FileRevealer::shared()).reveal(path); }

} // namespace zelvo::app
