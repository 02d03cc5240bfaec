#pragma once

#include "presenters/PresentedListModel.h"
#include "presenters/PresenterBase.h"

#include "apps/LaunchItems.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zelvo::app {

// The startup-items tab of the uninstall page: autostart entries and systemd units, read off the
// main thread, and the switch of the ones the user may switch.
//
// Every read carries a generation: only the newest read publishes, so a slow answer never replaces
// a newer list. Each running switch marks its own item busy and clears only its own mark.
class LaunchItemsPresenter : public PresenterBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(LaunchItemsPresenter)
    QML_UNCREATABLE("The uninstall page's presenter owns its launch items.")
    Q_PROPERTY(zelvo::app::PresentedListModel* items READ items CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        LabelRole,
        ProgramRole,
        ScopeRole,
        LoadedRole,
        LoadedTextRole,
        CanToggleRole,
        ToggleTextRole,
        BusyRole,
        LockTextRole,
    };
    Q_ENUM(Role)

    // Where the list and the switch come from; this home's autostart folders and systemd by default.
    struct Backend {
        std::function<std::vector<LaunchItem>()> list;
        std::function<LaunchItems::ToggleResult(const std::string& id, bool enabled, const std::string& path)> setEnabled;
    };
    static Backend systemBackend();

    // The system's launchd; the model is its host page's, else the shared one.
    explicit LaunchItemsPresenter(QObject* parent = nullptr);
    LaunchItemsPresenter(AppModel& model, Backend backend, QObject* parent = nullptr);
    void setBackend(Backend backend) { m_backend = std::move(backend); }

    PresentedListModel* items() { return &m_model; }
    bool loading() const { return m_loading; }
    int count() const { return static_cast<int>(m_items.size()); }

    const std::vector<LaunchItem>& list() const { return m_items; }
    bool isBusy(const std::string& id) const { return m_busy.contains(id); }

    // Reads the list again (every switch to the tab, and the reload button).
    Q_INVOKABLE void load();
    // Switches the item of that row; ignored while its own switch runs.
    Q_INVOKABLE void toggle(int row);
    void toggle(const LaunchItem& item);

signals:
    void loadingChanged();
    void itemsChanged();

protected:
    void connectModel(AppModel&) override {}

private:
    void setLoading(bool loading);
    void refreshItem(const std::string& id);
    QVariant rowData(int row, int role) const;

    Backend m_backend;
    PresentedListModel m_model;
    std::vector<LaunchItem> m_items;
    bool m_loading = false;
    uint64_t m_generation = 0;
    std::set<std::string> m_busy;
};

} // namespace zelvo::app
