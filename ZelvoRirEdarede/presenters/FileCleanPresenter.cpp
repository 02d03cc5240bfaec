/*
 * Presents the results of the large-file and duplicate scans, keeps what the user ticks and moves
 * the confirmed files to the trash. Model signals lead either to takeLarge and takeGroups, which
 * copy the results, or to refresh, which works out selected groups of values and signals those
 * that changed. The two list models get their cells from fileData and groupData, which index into
 * the copies, so a copy and its row mapping must be in place before its model is used. A move goes
 * from confirmMove to moveFlow, which checks the files against the current results again.
 */
#include "presenters/FileCleanPresenter.h"

#include "kit/KitValues.h"
#include "model/AppModel.h"
#include "model/LanguageManager.h"
#include "platform/FileRevealer.h"
#include "presenters/RichTemplate.h"

#include <QSignalBlocker>
#include "kit/WindowRequests.h"

#include "text/I18n.h"

namespace zelvo::app {

// The delegated constructor builds the list models first, which binding the model then fills. The
// revealer is kept as a plain pointer and must outlive this presenter.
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
    // Every text is worked out again in the new language.
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        // refresh reads the model straight away, so a language change before binding has to be
        // skipped. Binding works out all groups anyway.
        if (hasModel())
            refresh(AllGroups);
    });
}

FileCleanPresenter::~FileCleanPresenter() = default;

// Connects first and then takes the present results, because a scan that finished before binding
// sends no further signal.
void FileCleanPresenter::connectModel(AppModel& app)
{
    FilesModel& model = app.files();
    connect(&model, &FilesModel::largeFilesChanged, this, &FileCleanPresenter::takeLarge);
    connect(&model, &FilesModel::duplicateGroupsChanged, this, &FileCleanPresenter::takeGroups);
    // A new result starts its selection afresh; the large-file result also drops the kind filter.
    connect(&model, &FilesModel::largeScanSerialChanged, this, [this] {
        // Ticks are stored by path, so an old tick would otherwise carry over to the same path in
        // the new result. The rows are rebuilt because the filter that shaped them is gone.
        m_state.selectedLarge.clear();
        m_state.kindFilter.reset();
        rebuildLargeRows();
        refresh(MoveGroup | LargeListGroup);
    });
    connect(&model, &FilesModel::duplicateScanSerialChanged, this, [this] {
        m_state.selectedDup.clear();
        duplicateSelectionTouched();
        refresh(MoveGroup);
    });
    connect(&model, &FilesModel::fileScanningChanged, this, [this] { refresh(ScanGroup | MoveGroup | LargeListGroup | DuplicateNoteGroup); });
    // A running scan reports often: only its state line follows.
    connect(&model, &FilesModel::fileScanProgressChanged, this, [this] { refresh(ScanGroup); });
    connect(&model, &FilesModel::largeMinSizeChanged, this, [this] { refresh(ThresholdGroup); });
    connect(&model, &FilesModel::fileTabDuplicatesChanged, this, [this] { refresh(TabGroup | ScanGroup | MoveGroup | LargeListGroup); });
    // Taken quietly: this runs before a view's first read, where a change signal would re-enter
    // the binding that is reading.
    const QSignalBlocker quiet(this);
    takeLarge();
    takeGroups();
    refresh(AllGroups);
}

// The argument is a bit mask of value groups. It hides the member function of the same name, which
// is why the results are reached through this->groups() here.
void FileCleanPresenter::refresh(unsigned groups)
{
    const FilesModel& files = model().files();
    const bool duplicates = files.fileTabDuplicates();
    const bool scanning = files.fileScanning();
    // Stores the new value only when it differs and reports whether it did. The signal comes after
    // the store, so a handler reads the new value, and an unchanged value wakes no binding.
    const auto update = [](auto& kept, auto next) {
        if (kept == next)
            return false;
        kept = std::move(next);
        return true;
    };
    // The mask is tested first, so the texts of a group that was not asked for are not even built.
    if (groups & TabGroup && update(m_tab, TabValues{duplicates, qs(FileTexts::caption(duplicates))}))
        emit tabChanged();
    if (groups & ScanGroup) {
        const auto line = FileTexts::stateLine(duplicates, scanning, files.fileScanProgress(), large(), this->groups());
        // Whether a result exists is what counts here, not whether it has files: an empty list is
        // still a finished scan.
        const auto button = FileTexts::scanButton(scanning, duplicates ? this->groups() != nullptr : large() != nullptr);
        if (update(m_scan, ScanValues{scanning, qs(line.text), line.figure, button, qs(FileTexts::scanButtonText(button))}))
            emit scanChanged();
    }
    if (groups & ThresholdGroup) {
        const int64_t current = files.largeMinSize();
        const auto options = zelvo::app::thresholdOptions(current);
        // The index refers to the same options that thresholdRows lists, so both must come from
        // the same current size. It is -1 when that size is not among them. The rows are assigned
        // before the signal, so the new index has a row to point to.
        const auto it = std::find(options.begin(), options.end(), current);
        m_thresholds.assign(thresholdRows());
        if (update(m_thresholdIndex, it == options.end() ? -1 : static_cast<int>(it - options.begin())))
            emit thresholdChanged();
    }
    if (groups & MoveGroup) {
        // The size on the button follows the selection even while the button is disabled. With 3
        // files ticked it becomes usable only when no scan and no move is running.
        const auto summary = m_state.trashSummary(duplicates, large(), this->groups());
        if (update(m_move, MoveValues{m_state.busy, qs(FileTexts::moveButton(summary.bytes)),
                               !m_state.busy && !scanning && summary.count > 0}))
            emit moveChanged();
    }
    if (groups & BadgeGroup) {
        // No result leaves a badge empty, while a result without files shows 0.
        BadgeValues badges;
        if (large())
            badges.large = QString::number(large()->size());
        if (this->groups()) {
            badges.duplicate = QString::number(this->groups()->size());
            badges.duplicateRose = !this->groups()->empty();
        }
        if (update(m_badges, std::move(badges)))
            emit badgesChanged();
    }
    if (groups & LargeListGroup) {
        m_chips.assign(chipRows());
        Kit::CheckState all = Kit::CheckState::off;
        switch (m_state.selectAllState(large())) {
        case Qt::Checked: all = Kit::CheckState::on; break;
        case Qt::PartiallyChecked: all = Kit::CheckState::partial; break;
        default: break;
        }
        // The list itself and the filtered rows are passed separately, because a filter can hide
        // every file of a list that is not empty.
        if (update(m_largeShown, LargeListValues{!duplicates && large() && !large()->empty(),
                                     qs(FileTexts::largeListNote(scanning, large(), m_largeRows.empty())), all}))
            emit largeListChanged();
    }
    if (groups & DuplicateNoteGroup && update(m_duplicateNote, qs(FileTexts::duplicateListNote(scanning, this->groups()))))
        emit duplicateNoteChanged();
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
    // A copy of its own keeps the row indices valid if the model replaces its result later. A null
    // pointer means no result, which is different from an empty list.
    presentLarge(large ? std::make_shared<const std::vector<FoundFile>>(*large) : nullptr);
}

void FileCleanPresenter::takeGroups()
{
    const auto& groups = model().files().duplicateGroups();
    presentGroups(groups ? std::make_shared<const std::vector<DuplicateGroup>>(*groups) : nullptr);
}

// Order matters: the rows are positions in the list, so they are rebuilt right after it changes
// and before refresh reads them.
void FileCleanPresenter::presentLarge(std::shared_ptr<const std::vector<FoundFile>> large)
{
    m_largeList = std::move(large);
    rebuildLargeRows();
    refresh(ResultGroups);
}

void FileCleanPresenter::presentGroups(std::shared_ptr<const std::vector<DuplicateGroup>> groups)
{
    m_groupList = std::move(groups);
    // Rows match the groups one to one, with no filter between them, so the row number is also the
    // index into the list.
    m_groups.reset(m_groupList ? static_cast<int>(m_groupList->size()) : 0,
        [this](int row, int role) { return groupData(row, role); });
    refresh(ResultGroups);
}

void FileCleanPresenter::rebuildLargeRows()
{
    // Holds positions in the full list, not files. If only files 1 and 4 of five match the filter,
    // the rows are {1, 4} and row 1 shows file 4.
    m_largeRows = m_state.filteredLarge(m_largeList.get());
    m_large.reset(static_cast<int>(m_largeRows.size()), [this](int row, int role) { return fileData(row, role); });
}

// Ticks are not a role of the group model, so views learn of a change here and ask
// isDuplicateChecked again. The revision grows on each call, even when the number of ticks stays
// the same.
void FileCleanPresenter::duplicateSelectionTouched()
{
    ++m_dupRevision;
    emit duplicateSelectionChanged();
}

QVariant FileCleanPresenter::fileData(int row, int role) const
{
    // There is no range check: the row must be below the count last given to reset.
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
    // The copies of a group travel as one nested list. The first entry of group.files is marked as
    // the earliest, so the mark relies on the order of that list.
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

void FileCleanPresenter::setDuplicatesTab(bool duplicates) { model().files().setFileTabDuplicates(duplicates); }

std::vector<ThresholdOption> FileCleanPresenter::thresholdRows() const
{
    std::vector<ThresholdOption> rows;
    // The size becomes a double, which is exact for whole numbers up to 2^53 bytes.
    for (int64_t value : zelvo::app::thresholdOptions(model().files().largeMinSize()))
        rows.push_back({static_cast<double>(value), qs(FileTexts::thresholdLabel(value))});
    return rows;
}

std::vector<FoundFile> FileCleanPresenter::filesToTrash() const
{
    return m_state.filesToTrash(model().files().fileTabDuplicates(), large(), groups());
}

std::vector<KindChip> FileCleanPresenter::chipRows() const
{
    std::vector<KindChip> rows;
    // The chip for all kinds carries -1, which setKindFilter turns back into no filter.
    rows.push_back({qs(L("全部")), -1, !m_state.kindFilter.has_value()});
    for (FileKind kind : FilePageState::presentKinds(large()))
        rows.push_back({qs(name(kind)), static_cast<int>(kind), m_state.kindFilter == kind});
    return rows;
}

void FileCleanPresenter::startScan()
{
    if (model().files().fileTabDuplicates())
        keep(model().files().scanDuplicates());
    else
        keep(model().files().scanLargeFiles());
}

void FileCleanPresenter::stopScan()
{
    // Without a token there is nothing to cancel and the call does nothing.
    if (const auto& token = model().files().fileScanToken())
        token->cancel();
}

void FileCleanPresenter::setThreshold(int index)
{
    // The index counts in the options for the size now in force, the same list the view shows. An
    // index outside it, or any choice during a scan, is ignored.
    const auto options = zelvo::app::thresholdOptions(model().files().largeMinSize());
    if (model().files().fileScanning() || index < 0 || static_cast<size_t>(index) >= options.size())
        return;
    const int64_t chosen = options[static_cast<size_t>(index)];
    if (chosen == model().files().largeMinSize())
        return;
    // Stored before the rescan, since scanLargeFiles is given no size.
    model().files().setLargeMinSize(chosen);
    // The threshold filters the list on screen: a list already there follows it at once.
    if (model().files().largeFiles())
        keep(model().files().scanLargeFiles());
}

void FileCleanPresenter::setKindFilter(int kind)
{
    std::optional<FileKind> next;
    // The number is the enumerator's own value, so the kinds must count up from 0 without gaps.
    // Anything outside that range, such as -1, clears the filter.
    if (kind >= 0 && static_cast<size_t>(kind) < allFileKinds().size())
        next = static_cast<FileKind>(kind);
    if (next == m_state.kindFilter)
        return;
    m_state.kindFilter = next;
    rebuildLargeRows();
    refresh(MoveGroup | LargeListGroup);
}

void FileCleanPresenter::toggleLarge(int row)
{
    // The row counts in the filtered list and is translated through m_largeRows before the path is
    // taken.
    if (!m_largeList || row < 0 || static_cast<size_t>(row) >= m_largeRows.size())
        return;
    m_state.toggleLarge((*m_largeList)[m_largeRows[static_cast<size_t>(row)]].path);
    m_large.refreshRows(row, row, {CheckedRole});
    refresh(MoveGroup | LargeListGroup);
}

void FileCleanPresenter::toggleSelectAllLarge()
{
    m_state.toggleSelectAllLarge(m_largeList.get());
    m_large.refreshAll({CheckedRole});
    refresh(MoveGroup | LargeListGroup);
}

void FileCleanPresenter::toggleDuplicate(int group, const QString& path)
{
    if (!m_groupList || group < 0 || static_cast<size_t>(group) >= m_groupList->size())
        return;
    // The whole group is passed along so that the last unticked copy can be recognised. A refusal
    // shows a toast and sends no change signal.
    const auto outcome = m_state.toggleDuplicate(path.toStdString(), (*m_groupList)[static_cast<size_t>(group)].files);
    if (outcome == FilePageState::DupToggle::refused) {
        model().toast(L("每组至少要保留一份"), ToastKind::info);
        return;
    }
    duplicateSelectionTouched();
    refresh(MoveGroup);
}

bool FileCleanPresenter::isDuplicateChecked(const QString& path) const { return m_state.selectedDup.contains(path.toStdString()); }

void FileCleanPresenter::confirmMove()
{
    auto files = filesToTrash();
    if (files.empty())
        return;
    const bool dupTab = model().files().fileTabDuplicates();
    const QString message = richText(FileTexts::confirmMessage(files), windowPalette());
    // The list taken now is what the confirmation counted, whatever the selection becomes.
    auto onConfirm = [self = QPointer<FileCleanPresenter>(this), m = &model(), dupTab, files = std::move(files)] {
        WindowRequests::shared().dismiss();
        Task<> move = moveFlow(self, m, dupTab, files);
        // Looked up again because closing the dialog may have removed the presenter. keep holds on
        // to the task while it runs.
        if (self)
            self->keep(std::move(move));
    };
    WindowRequests::shared().ask(
        ConfirmSpec{qs(FileTexts::confirmTitle()), message, qs(FileTexts::confirmButton()), true, std::move(onConfirm)});
}

// Runs the same move without asking first, so any confirmation is up to the caller.
Task<> FileCleanPresenter::moveTask(bool duplicatesTab, std::vector<FoundFile> files)
{
    return moveFlow(this, &model(), duplicatesTab, std::move(files));
}

// The parameters are taken by value because a coroutine copies them into its frame, where they
// survive the wait; references to the caller's variables might not. It uses self instead of this,
// since the presenter may be gone by then.
Task<> FileCleanPresenter::moveFlow(QPointer<FileCleanPresenter> self, AppModel* model, bool duplicatesTab, std::vector<FoundFile> files)
{
    auto setBusy = [&self](bool busy) {
        if (self)
            self->setBusy(busy);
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
    // Results may be replaced during this wait, so the large and groups references above are for
    // use before it only.
    const auto outcome = co_await model->files().trashFiles(targets);
    if (outcome) {
        const std::set<std::string> moved(outcome->moved.begin(), outcome->moved.end());
        // Only paths that were really moved are handed over for unticking. Ticks of both tabs are
        // pruned, as one path can be selected in each.
        if (self) {
            pruneSelection(moved, self->m_state.selectedLarge);
            pruneSelection(moved, self->m_state.selectedDup);
            self->m_large.refreshAll({CheckedRole});
            self->duplicateSelectionTouched();
            self->refresh(MoveGroup | LargeListGroup);
        }
        const auto toast = FileTexts::moved(*outcome);
        // Sent through the model, so the outcome is reported even if the presenter no longer
        // exists.
        model->toast(toast.text, toast.kind);
    }
    setBusy(false);
}

void FileCleanPresenter::setBusy(bool busy)
{
    // Repeated calls with the same value do no work.
    if (m_state.busy == busy)
        return;
    m_state.busy = busy;
    refresh(MoveGroup);
}

// A presenter made with the parent-only constructor has no revealer of its own and uses the shared
// one.
void FileCleanPresenter::reveal(const QString& path) { (m_revealer ? *m_revealer : FileRevealer::shared()).reveal(path); }

} // namespace zelvo::app
