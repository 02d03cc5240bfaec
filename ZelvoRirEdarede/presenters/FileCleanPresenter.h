#pragma once

#include "kit/KitValues.h"
#include "model/GadgetListModel.h"
#include "presenters/FilePageState.h"
#include "presenters/PresentedListModel.h"
#include "presenters/PresenterBase.h"
#include "support/Task.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zelvo::app {

class FileRevealer;

// One size of the threshold picker.
class ThresholdOption {
    Q_GADGET
    Q_PROPERTY(double value MEMBER value)
    Q_PROPERTY(QString label MEMBER label)

public:
    double value = 0;
    QString label;
    bool operator==(const ThresholdOption&) const = default;
};

// One kind chip over the large files; kind -1 shows every kind.
class KindChip {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(int kind MEMBER kind)
    Q_PROPERTY(bool selected MEMBER selected)

public:
    QString title;
    int kind = -1;
    bool selected = false;
    bool operator==(const KindChip&) const = default;
};

// The file-clean page: large files by threshold and kind, duplicate groups that always keep one
// copy, and the move of the chosen files to the Trash. Results, threshold and tab live in the
// view-model; the presenter keeps the page's selections, kind filter and busy flag.
class FileCleanPresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool duplicatesTab READ duplicatesTab WRITE setDuplicatesTab NOTIFY changed)
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(QString stateText READ stateText NOTIFY changed)
    Q_PROPERTY(bool stateIsFigure READ stateIsFigure NOTIFY changed)

    // The lists below follow every change of the page and touch only the rows that changed, so a
    // scan's progress does not rebuild them.
    Q_PROPERTY(zelvo::app::GadgetListBase* thresholdOptions READ thresholdOptionList CONSTANT)
    Q_PROPERTY(int thresholdIndex READ thresholdIndex NOTIFY changed)

    Q_PROPERTY(zelvo::app::Pages::ScanButton scanButton READ scanButton NOTIFY changed)
    Q_PROPERTY(QString scanButtonText READ scanButtonText NOTIFY changed)
    Q_PROPERTY(QString moveText READ moveText NOTIFY changed)
    Q_PROPERTY(bool moveEnabled READ moveEnabled NOTIFY changed)

    Q_PROPERTY(QString largeBadge READ largeBadge NOTIFY changed)
    Q_PROPERTY(QString duplicateBadge READ duplicateBadge NOTIFY changed)
    Q_PROPERTY(bool duplicateBadgeRose READ duplicateBadgeRose NOTIFY changed)

    Q_PROPERTY(bool chipsVisible READ chipsVisible NOTIFY changed)
    Q_PROPERTY(zelvo::app::GadgetListBase* chips READ chipList CONSTANT)

    // Empty while the list shows rows.
    Q_PROPERTY(QString largeNote READ largeNote NOTIFY changed)
    Q_PROPERTY(zelvo::app::Kit::CheckState selectAllState READ selectAllState NOTIFY changed)
    Q_PROPERTY(QString duplicateNote READ duplicateNote NOTIFY changed)
    // Bumped on every change of the duplicate selection; rows re-read `isDuplicateChecked`.
    Q_PROPERTY(int duplicateSelectionRevision READ duplicateSelectionRevision NOTIFY duplicateSelectionChanged)

    Q_PROPERTY(zelvo::app::PresentedListModel* largeFiles READ largeFiles CONSTANT)
    Q_PROPERTY(zelvo::app::PresentedListModel* duplicateGroups READ duplicateGroups CONSTANT)

public:
    enum FileRole {
        PathRole = Qt::UserRole + 1,
        NameRole,
        FolderRole,
        DateRole,
        SizeRole,
        KindSymbolRole,
        CheckedRole,
    };
    enum GroupRole {
        GroupIdRole = Qt::UserRole + 1,
        GroupNameRole,
        GroupCopiesRole,
        GroupReclaimRole,
        // [{path, name, folder, date, size, kindSymbol, earliest}]
        GroupFilesRole,
    };

    explicit FileCleanPresenter(QObject* parent = nullptr);
    FileCleanPresenter(AppModel& model, FileRevealer& revealer, QObject* parent = nullptr);
    ~FileCleanPresenter() override;

    // The desktop's file manager unless a test gives another.
    void setRevealer(FileRevealer* revealer) { m_revealer = revealer; }

    bool duplicatesTab() const;
    void setDuplicatesTab(bool duplicates);
    bool scanning() const;
    bool busy() const { return m_state.busy; }
    QString caption() const;
    QString stateText() const;
    bool stateIsFigure() const;
    const GadgetListModel<ThresholdOption>& thresholdOptions() const { return m_thresholds; }
    GadgetListBase* thresholdOptionList() { return &m_thresholds; }
    std::vector<ThresholdOption> thresholdRows() const;
    int thresholdIndex() const;
    Pages::ScanButton scanButton() const;
    QString scanButtonText() const;
    QString moveText() const;
    bool moveEnabled() const;
    QString largeBadge() const;
    QString duplicateBadge() const;
    bool duplicateBadgeRose() const;
    bool chipsVisible() const;
    const GadgetListModel<KindChip>& chips() const { return m_chips; }
    GadgetListBase* chipList() { return &m_chips; }
    std::vector<KindChip> chipRows() const;
    QString largeNote() const;
    Kit::CheckState selectAllState() const;
    QString duplicateNote() const;
    int duplicateSelectionRevision() const { return m_dupRevision; }
    PresentedListModel* largeFiles() { return &m_large; }
    PresentedListModel* duplicateGroups() { return &m_groups; }

    const FilePageState& state() const { return m_state; }
    std::vector<FoundFile> filesToTrash() const;

    // Shows a result as the view-model published it; the view-model's signals land here.
    void presentLarge(std::shared_ptr<const std::vector<FoundFile>> large);
    void presentGroups(std::shared_ptr<const std::vector<DuplicateGroup>> groups);

    Q_INVOKABLE void startScan();
    Q_INVOKABLE void stopScan();
    Q_INVOKABLE void setThreshold(int index);
    // -1 shows every kind.
    Q_INVOKABLE void setKindFilter(int kind);
    Q_INVOKABLE void toggleLarge(int row);
    Q_INVOKABLE void toggleSelectAllLarge();
    Q_INVOKABLE void toggleDuplicate(int group, const QString& path);
    Q_INVOKABLE bool isDuplicateChecked(const QString& path) const;
    Q_INVOKABLE void confirmMove();
    // Shows the file selected in the desktop's file manager.
    Q_INVOKABLE void reveal(const QString& path);

    // The confirmed move, for tests that wait for it.
    Task<> moveTask(bool duplicatesTab, std::vector<FoundFile> files);

signals:
    void changed();
    void duplicateSelectionChanged();

protected:
    void connectModel(AppModel& model) override;

private:
    static Task<> moveFlow(QPointer<FileCleanPresenter> self, AppModel* model, bool duplicatesTab, std::vector<FoundFile> files);

    const std::vector<FoundFile>* large() const;
    const std::vector<DuplicateGroup>* groups() const;
    void takeLarge();
    void takeGroups();
    void rebuildLargeRows();
    void duplicateSelectionTouched();
    void showOptions();
    QVariant fileData(int row, int role) const;
    QVariant groupData(int row, int role) const;

    FileRevealer* m_revealer = nullptr;
    FilePageState m_state;
    std::shared_ptr<const std::vector<FoundFile>> m_largeList;
    std::shared_ptr<const std::vector<DuplicateGroup>> m_groupList;
    std::vector<size_t> m_largeRows;
    PresentedListModel m_large;
    PresentedListModel m_groups;
    int m_dupRevision = 0;
    GadgetListModel<ThresholdOption> m_thresholds;
    GadgetListModel<KindChip> m_chips;
};

} // namespace zelvo::app
