#pragma once

#include "HardwareRecords.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zelvo::app {

// The popup panel's state: the machine status it shows. Collections run on the worker pool; a
// collection asked for while one runs is skipped, so a slow machine never piles up samplers.
class TrayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The status item owns the popup's state")
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY statusChanged)
    Q_PROPERTY(bool collecting READ collecting NOTIFY collectingChanged)

public:
    using Collector = std::function<HardwareStatus()>;

    explicit TrayModel(Collector collector = {}, QObject* parent = nullptr);

    const std::optional<HardwareStatus>& status() const { return m_status; }
    bool hasStatus() const { return m_status.has_value(); }
    bool collecting() const { return m_collecting; }
    void setStatus(HardwareStatus status);

    // Collects a status in the background and stores it, then runs `stored`; false (and nothing
    // happens) while a collection still runs.
    bool collect(std::function<void()> stored = {});
    // Collects a first status when there is none yet.
    void refreshIfEmpty(std::function<void()> stored = {});

signals:
    void statusChanged();
    void collectingChanged();

private:
    Collector m_collector;
    std::optional<HardwareStatus> m_status;
    bool m_collecting = false;
};

} // namespace zelvo::app
