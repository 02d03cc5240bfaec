#pragma once

#include "presenters/PresenterBase.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zelvo::app {

// The note that running applications hold part of the junk, with the offer to quit them and scan
// again. Its host page or the wizard owns it and supplies the scan it looks at and the rescan.
class InUseAppsHintPresenter : public PresenterBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a page presenter")
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(QVariantList message READ message NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)

public:
    using ScanSource = std::function<const std::optional<CleanScanResult>&(const AppModel&)>;
    using Rescan = std::function<Task<>()>;

    InUseAppsHintPresenter(ScanSource scan, Rescan rescan, QObject* parent);

    bool visible() const { return !m_owners.empty(); }
    QVariantList message() const;
    bool working() const { return m_working; }
    const std::vector<RunningCacheOwner>& owners() const { return m_owners; }
    std::string names() const;

    // Asks to quit every owner (also those not named) and to scan again.
    Q_INVOKABLE void confirmQuitAndRescan();
    // Looks again at which owners run (the host calls it when its scan changes); the answer
    // comes later, on the main thread.
    void refresh();

signals:
    void changed();
    void workingChanged();

protected:
    void connectModel(AppModel& model) override;

private:
    Task<> quitAndRescan(std::vector<RunningCacheOwner> owners);
    void setWorking(bool working);
    void show(std::vector<RunningCacheOwner> owners);

    ScanSource m_scan;
    Rescan m_rescan;
    std::vector<RunningCacheOwner> m_owners;
    int m_generation = 0;
    bool m_working = false;
};

} // namespace zelvo::app
