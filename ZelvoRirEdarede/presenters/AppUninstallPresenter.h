#pragma once

#include "presenters/LaunchItemsPresenter.h"
#include "presenters/PresentedListModel.h"
#include "presenters/PresenterBase.h"
#include "presenters/UninstallPageState.h"
#include "presenters/UninstallResultPresenter.h"
#include "support/Task.h"

#include <QObject>
#include <QPointer>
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
    Q_PROPERTY(Tab tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)

    Q_PROPERTY(QString appCount READ appCount NOTIFY changed)
    Q_PROPERTY(QString appSize READ appSize NOTIFY changed)
    Q_PROPERTY(QString appSizeExtra READ appSizeExtra NOTIFY changed)
    Q_PROPERTY(QString idleCount READ idleCount NOTIFY changed)
    Q_PROPERTY(QString orphanCount READ orphanCount NOTIFY changed)

    Q_PROPERTY(bool progressVisible READ progressVisible NOTIFY changed)
    Q_PROPERTY(QString progressPhase READ progressPhase NOTIFY changed)
    Q_PROPERTY(QString progressDetail READ progressDetail NOTIFY changed)
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY changed)

    Q_PROPERTY(QString actionText READ actionText NOTIFY changed)
    Q_PROPERTY(bool actionEnabled READ actionEnabled NOTIFY changed)
    Q_PROPERTY(QString orphanBadge READ orphanBadge NOTIFY changed)
    Q_PROPERTY(QString launchBadge READ launchBadge NOTIFY changed)

    Q_PROPERTY(bool appsHeaderChecked READ appsHeaderChecked NOTIFY changed)
    Q_PROPERTY(bool orphansHeaderChecked READ orphansHeaderChecked NOTIFY changed)
    Q_PROPERTY(QVariantList permissionNote READ permissionNote NOTIFY changed)
    Q_PROPERTY(QString lockedNote READ lockedNote NOTIFY changed)
    Q_PROPERTY(QVariantList selectionSummary READ selectionSummary NOTIFY changed)
    Q_PROPERTY(QString totals READ totals NOTIFY changed)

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
    bool busy() const { return m_state.busy; }
    bool scanning() const;

    QString appCount() const;
    QString appSize() const;
    QString appSizeExtra() const;
    QString idleCount() const;
    QString orphanCount() const;
    bool progressVisible() const;
    QString progressPhase() const;
    QString progressDetail() const;
    double progressFraction() const;
    QString actionText() const;
    bool actionEnabled() const;
    QString orphanBadge() const;
    QString launchBadge() const;
    bool appsHeaderChecked() const;
    bool orphansHeaderChecked() const;
    QVariantList permissionNote() const;
    QString lockedNote() const;
    QVariantList selectionSummary() const;
    QString totals() const;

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
    void changed();

protected:
    void connectModel(AppModel& model) override;

private:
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
    // The self-check's orphan-tab hook, made once (a lambda cannot be a unique connection).
};

} // namespace zelvo::app
