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
    // Each group of properties has its own signal, emitted when a change of its inputs changed what
    // it shows; the values are worked out once per change and kept (a scan's progress touches only
    // the scan group).
    Q_PROPERTY(bool duplicatesTab READ duplicatesTab WRITE setDuplicatesTab NOTIFY tabChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY tabChanged)

    Q_PROPERTY(bool scanning READ scanning NOTIFY scanChanged)
    Q_PROPERTY(QString stateText READ stateText NOTIFY scanChanged)
    Q_PROPERTY(bool stateIsFigure READ stateIsFigure NOTIFY scanChanged)
    Q_PROPERTY(zelvo::app::Pages::ScanButton scanButton READ scanButton NOTIFY scanChanged)
    Q_PROPERTY(QString scanButtonText READ scanButtonText NOTIFY scanChanged)

    // The lists below touch only the rows that changed, so a scan's progress does not rebuild them.
    Q_PROPERTY(zelvo::app::GadgetListBase* thresholdOptions READ thresholdOptionList CONSTANT)
    Q_PROPERTY(int thresholdIndex READ thresholdIndex NOTIFY thresholdChanged)

    Q_PROPERTY(bool busy READ busy NOTIFY moveChanged)
    Q_PROPERTY(QString moveText READ moveText NOTIFY moveChanged)
    Q_PROPERTY(bool moveEnabled READ moveEnabled NOTIFY moveChanged)

    Q_PROPERTY(QString largeBadge READ largeBadge NOTIFY badgesChanged)
    Q_PROPERTY(QString duplicateBadge READ duplicateBadge NOTIFY badgesChanged)
    Q_PROPERTY(bool duplicateBadgeRose READ duplicateBadgeRose NOTIFY badgesChanged)

    Q_PROPERTY(bool chipsVisible READ chipsVisible NOTIFY largeListChanged)
    Q_PROPERTY(zelvo::app::GadgetListBase* chips READ chipList CONSTANT)
    // Empty while the list shows rows.
    Q_PROPERTY(QString largeNote READ largeNote NOTIFY largeListChanged)
    Q_PROPERTY(zelvo::app::Kit::CheckState selectAllState READ selectAllState NOTIFY largeListChanged)

    Q_PROPERTY(QString duplicateNote READ duplicateNote NOTIFY duplicateNoteChanged)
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

    bool duplicatesTab() const { return m_tab.duplicates; }
    void setDuplicatesTab(bool duplicates);
    QString caption() const { return m_tab.caption; }
    bool scanning() const { return m_scan.scanning; }
    QString stateText() const { return m_scan.stateText; }
    bool stateIsFigure() const { return m_scan.stateIsFigure; }
    Pages::ScanButton scanButton() const { return m_scan.button; }
    QString scanButtonText() const { return m_scan.buttonText; }
    const GadgetListModel<ThresholdOption>& thresholdOptions() const { return m_thresholds; }
    GadgetListBase* thresholdOptionList() { return &m_thresholds; }
    std::vector<ThresholdOption> thresholdRows() const;
    int thresholdIndex() const { return m_thresholdIndex; }
    bool busy() const { return m_move.busy; }
    QString moveText() const { return m_move.text; }
    bool moveEnabled() const { return m_move.enabled; }
    QString largeBadge() const { return m_badges.large; }
    QString duplicateBadge() const { return m_badges.duplicate; }
    bool duplicateBadgeRose() const { return m_badges.duplicateRose; }
    bool chipsVisible() const { return m_largeShown.chipsVisible; }
    const GadgetListModel<KindChip>& chips() const { return m_chips; }
    GadgetListBase* chipList() { return &m_chips; }
    std::vector<KindChip> chipRows() const;
    QString largeNote() const { return m_largeShown.note; }
    Kit::CheckState selectAllState() const { return m_largeShown.selectAll; }
    QString duplicateNote() const { return m_duplicateNote; }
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
    void tabChanged();
    void scanChanged();
    void thresholdChanged();
    void moveChanged();
    void badgesChanged();
    void largeListChanged();
    void duplicateNoteChanged();
    void duplicateSelectionChanged();

protected:
    void connectModel(AppModel& model) override;

private:
    enum Group : unsigned {
        TabGroup = 1,
        ScanGroup = 2,
        ThresholdGroup = 4,
        MoveGroup = 8,
        BadgeGroup = 16,
        LargeListGroup = 32,
        DuplicateNoteGroup = 64,
        AllGroups = 127,
    };
    // What a new result of either list touches.
    static constexpr unsigned ResultGroups = ScanGroup | MoveGroup | BadgeGroup | LargeListGroup | DuplicateNoteGroup;
    // Works out the groups given once and signals those whose values changed.
    void refresh(unsigned groups);
    void setBusy(bool busy);

    struct TabValues {
        bool duplicates = false;
        QString caption;
        bool operator==(const TabValues&) const = default;
    };
    struct ScanValues {
        bool scanning = false;
        QString stateText;
        bool stateIsFigure = false;
        Pages::ScanButton button = Pages::ScanButton::start;
        QString buttonText;
        bool operator==(const ScanValues&) const = default;
    };
    struct MoveValues {
        bool busy = false;
        QString text;
        bool enabled = false;
        bool operator==(const MoveValues&) const = default;
    };
    struct BadgeValues {
        QString large;
        QString duplicate;
        bool duplicateRose = false;
        bool operator==(const BadgeValues&) const = default;
    };
    struct LargeListValues {
        bool chipsVisible = false;
        QString note;
        Kit::CheckState selectAll = Kit::CheckState::off;
        bool operator==(const LargeListValues&) const = default;
    };

    static Task<> moveFlow(QPointer<FileCleanPresenter> self, AppModel* model, bool duplicatesTab, std::vector<FoundFile> files);

    const std::vector<FoundFile>* large() const;
    const std::vector<DuplicateGroup>* groups() const;
    void takeLarge();
    void takeGroups();
    void rebuildLargeRows();
    void duplicateSelectionTouched();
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
    TabValues m_tab;
    ScanValues m_scan;
    int m_thresholdIndex = -1;
    MoveValues m_move;
    BadgeValues m_badges;
    LargeListValues m_largeShown;
    QString m_duplicateNote;
};

} // namespace zelvo::app
