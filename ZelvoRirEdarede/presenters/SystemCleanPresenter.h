#pragma once

#include "presenters/InUseAppsHintPresenter.h"
#include "presenters/PresentedListModel.h"
#include "presenters/PresenterBase.h"
#include "presenters/SystemCleanRules.h"

#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <set>

namespace zelvo::app {

// The system-clean page: the last junk scan as category cards, the user's selection, scans and
// the confirmed clean of the chosen items. Made with the page and gone with it, so the selection
// and the expanded cards start fresh on every visit.
class SystemCleanPresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool hasScan READ hasScan NOTIFY scanChanged)
    Q_PROPERTY(QString scanSummary READ scanSummary NOTIFY scanChanged)
    Q_PROPERTY(QString engineTag READ engineTag NOTIFY scanChanged)
    Q_PROPERTY(QStringList scanNotes READ scanNotes NOTIFY scanChanged)
    Q_PROPERTY(zelvo::app::Kit::TagTone engineTagTone READ engineTagTone NOTIFY scanChanged)
    Q_PROPERTY(QString cleanButtonText READ cleanButtonText NOTIFY selectionChanged)
    Q_PROPERTY(bool cleanEnabled READ cleanEnabled NOTIFY selectionChanged)
    Q_PROPERTY(zelvo::app::Kit::CheckState selectAllState READ selectAllState NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList selectionSummary READ selectionSummary NOTIFY selectionChanged)
    Q_PROPERTY(bool permissionsKnown READ permissionsKnown NOTIFY permissionsChanged)
    Q_PROPERTY(bool fullDiskAccess READ fullDiskAccess NOTIFY permissionsChanged)
    Q_PROPERTY(QString permissionsDetail READ permissionsDetail NOTIFY permissionsChanged)
    Q_PROPERTY(zelvo::app::PresentedListModel* categories READ categories CONSTANT)
    Q_PROPERTY(zelvo::app::InUseAppsHintPresenter* inUseHint READ inUseHint CONSTANT)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(QVariantList resultSummary READ resultSummaryText NOTIFY resultChanged)
    Q_PROPERTY(QString resultShieldColor READ resultShieldColorName NOTIFY resultChanged)
    Q_PROPERTY(QString resultDuration READ resultDurationText NOTIFY resultChanged)
    Q_PROPERTY(QString failureHeading READ failureHeadingText NOTIFY resultChanged)
    Q_PROPERTY(zelvo::app::PresentedListModel* failures READ failures CONSTANT)

public:
    // A card shows at most this many rows; selection and cleaning still cover every item.
    static constexpr int kShownRows = 200;
    enum CategoryRole {
        CategoryIdRole = Qt::UserRole + 1,
        NameRole,
        DescriptionRole,
        SymbolRole,
        TotalTextRole,
        CountTextRole,
        CheckStateRole,
        ExpandedRole,
        EmptyRole,
        MoreNoteRole,
        ItemsRole,
    };
    enum ItemRole { PathRole = Qt::UserRole + 1, ShortPathRole, SizeTextRole, NeedsConfirmRole, CheckedRole };
    enum FailureRole { FailurePathRole = Qt::UserRole + 1, FailureShortPathRole, ReasonRole };

    explicit SystemCleanPresenter(QObject* parent = nullptr);

    bool busy() const;
    bool hasScan() const { return model().cleaning().hasCleanScan(); }
    QString scanSummary() const;
    // What the last scan could not look at as usual, one short note each.
    QStringList scanNotes() const;
    QString engineTag() const;
    Kit::TagTone engineTagTone() const;
    QString cleanButtonText() const;
    bool cleanEnabled() const;
    Kit::CheckState selectAllState() const;
    QVariantList selectionSummary() const;
    bool permissionsKnown() const { return model().health().hasPermissions(); }
    bool fullDiskAccess() const;
    QString permissionsDetail() const;
    PresentedListModel* categories() { return &m_categories; }
    // The rows of one card, in the scan's order.
    PresentedListModel* items(int category) const;
    InUseAppsHintPresenter* inUseHint() { return &m_hint; }
    bool hasResult() const { return model().cleaning().hasCleanResult(); }
    QVariantList resultSummaryText() const;
    QString resultShieldColorName() const;
    QString resultDurationText() const;
    QString failureHeadingText() const;
    PresentedListModel* failures() { return &m_failures; }

    const CleanSelection& selection() const { return m_selection; }
    const std::set<std::string>& expanded() const { return m_expanded; }

    // The first-appearance work: permissions, then a quick scan or the selection of a scan made elsewhere.
    Q_INVOKABLE void start();
    Q_INVOKABLE void runScan(bool deep);
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void toggleCategory(const QString& id);
    Q_INVOKABLE void toggleExpanded(const QString& id);
    Q_INVOKABLE void toggleItem(const QString& path);
    // Opens the clean confirmation for the chosen items; it checks nothing first.
    Q_INVOKABLE void confirmClean();
    // The self-check's hook: expands a card.
    Q_INVOKABLE void expandCategory(const QString& id);

    Task<> startFlow();
    Task<> scanFlow(bool deep);
    Task<> cleanFlow(std::vector<std::string> paths);

signals:
    void busyChanged();
    void scanChanged();
    void selectionChanged();
    void permissionsChanged();
    void resultChanged();

protected:
    void connectModel(AppModel& model) override;

private:
    void scanUpdated();
    void resultUpdated();
    void listFailures();
    void selectionUpdated();
    void showCategories();
    PresentedListModel* itemsOf(const CleanCategory& category);
    void showItems(PresentedListModel& items, const CleanCategory& category);
    QVariant categoryData(int row, int role) const;
    const CleanCategory* category(const QString& id) const;

    CleanSelection m_selection;
    std::set<std::string> m_expanded;
    bool m_didInit = false;
    // The scan's categories as the cards show them.
    std::vector<CleanCategory> m_shown;
    PresentedListModel m_categories;
    std::vector<PresentedListModel*> m_items;
    PresentedListModel m_failures;
    std::vector<CleanFailure> m_listedFailures;
    InUseAppsHintPresenter m_hint;
};

} // namespace zelvo::app
