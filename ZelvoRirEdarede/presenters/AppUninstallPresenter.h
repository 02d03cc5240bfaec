#pragma once

#include "presenters/LaunchItemsPresenter.h"
#include "presenters/PresentedListModel.h"
#include "presenters/PresenterBase.h"
#include "presenters/UninstallPageState.h"
#include "presenters/UninstallResultPresenter.h"
#include "support/Task.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zelvo::app {


// The app-uninstall page: installed applications with search and protection, orphaned leftovers,
// launch items, the confirmation and run of a removal, and the result card. The page creates one
// per visit, so its selections start empty each time; scans and results live in the view-model.
class AppUninstallPresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    // Each group of properties has its own signal, emitted when a change of its inputs changed what
    // it shows; the values are worked out once per change and kept (a scan's progress touches only
    // the progress group).
    Q_PROPERTY(Tab tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY keywordChanged)

    Q_PROPERTY(bool scanning READ scanning NOTIFY progressChanged)
    Q_PROPERTY(bool progressVisible READ progressVisible NOTIFY progressChanged)
    Q_PROPERTY(QString progressPhase READ progressPhase NOTIFY progressChanged)
    Q_PROPERTY(QString progressDetail READ progressDetail NOTIFY progressChanged)
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY progressChanged)

    Q_PROPERTY(QString appCount READ appCount NOTIFY figuresChanged)
    Q_PROPERTY(QString appSize READ appSize NOTIFY figuresChanged)
    Q_PROPERTY(QString appSizeExtra READ appSizeExtra NOTIFY figuresChanged)
    Q_PROPERTY(QString idleCount READ idleCount NOTIFY figuresChanged)
    Q_PROPERTY(QString orphanCount READ orphanCount NOTIFY figuresChanged)
    Q_PROPERTY(QString orphanBadge READ orphanBadge NOTIFY figuresChanged)
    Q_PROPERTY(QVariantList permissionNote READ permissionNote NOTIFY figuresChanged)
    // What the scan held back, one sentence per reason, and what it says of how it read the home.
    Q_PROPERTY(QStringList heldBackNotes READ heldBackNotes NOTIFY figuresChanged)
    Q_PROPERTY(QStringList scanNotes READ scanNotes NOTIFY figuresChanged)
    Q_PROPERTY(QString totals READ totals NOTIFY figuresChanged)

    Q_PROPERTY(bool busy READ busy NOTIFY selectionChanged)
    Q_PROPERTY(QString actionText READ actionText NOTIFY selectionChanged)
    Q_PROPERTY(bool actionEnabled READ actionEnabled NOTIFY selectionChanged)
    Q_PROPERTY(bool appsHeaderChecked READ appsHeaderChecked NOTIFY selectionChanged)
    Q_PROPERTY(bool orphansHeaderChecked READ orphansHeaderChecked NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList selectionSummary READ selectionSummary NOTIFY selectionChanged)

    Q_PROPERTY(QString launchBadge READ launchBadge NOTIFY launchBadgeChanged)

    Q_PROPERTY(zelvo::app::PresentedListModel* apps READ apps CONSTANT)
    Q_PROPERTY(zelvo::app::PresentedListModel* orphans READ orphans CONSTANT)
    Q_PROPERTY(zelvo::app::LaunchItemsPresenter* launch READ launch CONSTANT)
    Q_PROPERTY(zelvo::app::UninstallResultPresenter* result READ result CONSTANT)

public:
    enum class Tab { Apps, Orphans, Launch };
    Q_ENUM(Tab)

    enum AppRole {
        NameRole = Qt::UserRole + 1,
        PathRole,
        BundleRole,
        VersionRole,
        ShortPathRole,
        IdleRole,
        ProtectedRole,
        CheckedRole,
        LastUsedRole,
        SizeRole,
        HelpRole,
        KindRole,
        IconRole,
        SystemRole,
    };
    enum OrphanRole {
        OrphanBundleRole = Qt::UserRole + 1,
        OrphanPathRole,
        OrphanShortPathRole,
        OrphanKindRole,
        OrphanSizeRole,
        OrphanCheckedRole,
    };

    // The page's presenter over the shared view-model.
    explicit AppUninstallPresenter(QObject* parent = nullptr);
    AppUninstallPresenter(AppModel& model, LaunchItemsPresenter::Backend launchBackend, QObject* parent = nullptr);
    ~AppUninstallPresenter() override;

    Tab tab() const { return static_cast<Tab>(m_state.tab); }
    void setTab(Tab tab);
    QString keyword() const { return m_state.keyword; }
    void setKeyword(const QString& keyword);
    bool busy() const { return m_selection.busy; }
    bool scanning() const { return m_progress.scanning; }

    QString appCount() const { return m_figures.appCount; }
    QString appSize() const { return m_figures.appSize; }
    QString appSizeExtra() const { return m_figures.appSizeExtra; }
    QString idleCount() const { return m_figures.idleCount; }
    QString orphanCount() const { return m_figures.orphanCount; }
    bool progressVisible() const { return m_progress.visible; }
    QString progressPhase() const { return m_progress.phase; }
    QString progressDetail() const { return m_progress.detail; }
    double progressFraction() const { return m_progress.fraction; }
    QString actionText() const { return m_selection.actionText; }
    bool actionEnabled() const { return m_selection.actionEnabled; }
    QString orphanBadge() const { return m_figures.orphanBadge; }
    QString launchBadge() const { return m_launchBadge; }
    bool appsHeaderChecked() const { return m_selection.appsHeader; }
    bool orphansHeaderChecked() const { return m_selection.orphansHeader; }
    QVariantList permissionNote() const { return m_figures.permissionNote; }
    QStringList heldBackNotes() const { return m_figures.heldBackNotes; }
    QStringList scanNotes() const { return m_figures.scanNotes; }
    QVariantList selectionSummary() const { return m_selection.summary; }
    QString totals() const { return m_figures.totals; }

    PresentedListModel* apps() { return &m_apps; }
    PresentedListModel* orphans() { return &m_orphans; }
    LaunchItemsPresenter* launch() { return m_launch; }
    UninstallResultPresenter* result() { return &m_result; }

    const UninstallPageState& state() const { return m_state; }
    const UninstallScanResult* scan() const;
    // Shows a scan as the view-model published it; the view-model's signal lands here.
    void presentScan(std::shared_ptr<const UninstallScanResult> scan);

    // The page came on screen: scans when no scan exists yet.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void rescan();
    Q_INVOKABLE void toggleApp(int row);
    Q_INVOKABLE void toggleAllApps();
    Q_INVOKABLE void uninstallOne(int row);
    Q_INVOKABLE void toggleOrphan(int row);
    Q_INVOKABLE void toggleAllOrphans();
    // Asks for the confirmation of the current tab's selection.
    Q_INVOKABLE void confirmRemoval();
    // The self-check's hook: true shows the leftovers tab.

    // The flows, for tests that wait for them.
    Task<> rescanTask(bool notify);
    Task<> removalTask(RemovalRequest request);

signals:
    void tabChanged();
    void keywordChanged();
    void progressChanged();
    void figuresChanged();
    void selectionChanged();
    void launchBadgeChanged();

protected:
    void connectModel(AppModel& model) override;

private:
    enum Group : unsigned {
        ProgressGroup = 1,
        FiguresGroup = 2,
        SelectionGroup = 4,
        LaunchGroup = 8,
        AllGroups = 15,
    };
    // Works out the groups given once and signals those whose values changed.
    void refresh(unsigned groups);

    struct ProgressValues {
        bool scanning = false;
        bool visible = false;
        QString phase;
        QString detail;
        double fraction = 0;
        bool operator==(const ProgressValues&) const = default;
    };
    struct FigureValues {
        QString appCount;
        QString appSize;
        QString appSizeExtra;
        QString idleCount;
        QString orphanCount;
        QString orphanBadge;
        QVariantList permissionNote;
        QStringList heldBackNotes;
        QStringList scanNotes;
        QString totals;
        bool operator==(const FigureValues&) const = default;
    };
    struct SelectionValues {
        bool busy = false;
        QString actionText;
        bool actionEnabled = false;
        bool appsHeader = false;
        bool orphansHeader = false;
        QVariantList summary;
        bool operator==(const SelectionValues&) const = default;
    };

    static Task<> rescanFlow(QPointer<AppUninstallPresenter> self, AppModel* model, bool notify);
    static Task<> removalFlow(QPointer<AppUninstallPresenter> self, AppModel* model, RemovalRequest request);

    void takeScan();
    void rebuildApps();
    void rebuildOrphans();
    void refreshChecks();
    void setBusy(bool busy);
    void setResult(const std::optional<UninstallResult>& result);
    QVariant appData(int row, int role) const;
    QVariant orphanData(int row, int role) const;

    UninstallPageState m_state;
    std::shared_ptr<const UninstallScanResult> m_scan;
    std::vector<size_t> m_appRows;
    PresentedListModel m_apps;
    PresentedListModel m_orphans;
    LaunchItemsPresenter* m_launch;
    UninstallResultPresenter m_result;
    ProgressValues m_progress;
    FigureValues m_figures;
    SelectionValues m_selection;
    QString m_launchBadge;
    // The self-check's orphan-tab hook, made once (a lambda cannot be a unique connection).
};

} // namespace zelvo::app
