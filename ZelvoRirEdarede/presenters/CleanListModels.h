#pragma once

// The lists the cleaning pages show: category cards with their item rows, failures of a clean,
// the wizard's recent paths, progress chips and summary cards.

#include "presenters/CleanupWizardRules.h"
#include "presenters/SystemCleanRules.h"

#include "CleanRecords.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <set>
#include <string>
#include <vector>

namespace zelvo::app {

// The rows of one category card: the first 200 items, in scan order.
class CleanItemListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its page presenter")

public:
    static constexpr size_t kShownRows = 200;
    enum Role { PathRole = Qt::UserRole + 1, ShortPathRole, SizeTextRole, NeedsConfirmRole, CheckedRole };

    CleanItemListModel(const CleanSelection& selection, std::vector<CleanItem> items, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The check marks follow the page's selection.
    void selectionChanged();

private:
    const CleanSelection& m_selection;
    std::vector<CleanItem> m_items;
};

// One card per category of the page's scan.
class CleanCategoryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its page presenter")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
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

    CleanCategoryListModel(const CleanSelection& selection, const std::set<std::string>& expanded, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setCategories(std::vector<CleanCategory> categories);
    const std::vector<CleanCategory>& categories() const { return m_categories; }
    const CleanCategory* category(const std::string& id) const;
    void selectionChanged();
    void expandedChanged();

private:
    const CleanSelection& m_selection;
    const std::set<std::string>& m_expanded;
    std::vector<CleanCategory> m_categories;
    std::vector<CleanItemListModel*> m_items;
};

// The failures a result card lists.
class CleanFailureListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its page presenter")

public:
    enum Role { PathRole = Qt::UserRole + 1, ShortPathRole, ReasonRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setFailures(std::vector<CleanFailure> failures);

private:
    std::vector<CleanFailure> m_failures;
};

// The wizard's recently processed paths, newest first, fading with age.
class RecentPathListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the wizard presenter")

public:
    enum Role { PathRole = Qt::UserRole + 1, ShortPathRole, OkRole, OpacityRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setEntries(std::vector<RecentPath> entries);

private:
    std::vector<RecentPath> m_entries;
};

// One chip per category row of the running scan or clean.
class StatChipListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the wizard presenter")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SymbolRole,
        NameRole,
        BytesRole,
        CountRole,
        FailedRole,
        StatusRole,
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Rows keep their delegates while the categories stay the same; only their figures change.
    void setRows(const std::vector<CategoryProgress>& rows, bool cleaning);

private:
    std::vector<std::string> m_ids;
    std::vector<ChipTexts> m_chips;
};

// The summary's category cards, largest first.
class SummaryCardListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the wizard presenter")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SymbolRole,
        TitleRole,
        DescriptionRole,
        FractionRole,
        CountTextRole,
        EmptyRole,
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setScan(const std::optional<CleanScanResult>& scan);

private:
    std::vector<CleanCategory> m_categories;
    int64_t m_total = 0;
};

} // namespace zelvo::app
