#include "shell/TrayModel.h"

#include "support/Task.h"

#include "HardwareMonitor.h"

namespace zelvo::app {

TrayModel::TrayModel(Collector collector, QObject* parent)
    : QObject(parent), m_collector(collector ? std::move(collector) : Collector([] { return HardwareMonitor::collect(); }))
{
}

void TrayModel::setStatus(HardwareStatus status)
{
    m_status = std::move(status);
    emit statusChanged();
}

bool TrayModel::collect(std::function<void()> stored)
{
    if (m_collecting)
        return false;
    m_collecting = true;
    emit collectingChanged();
    runInBackground(this, m_collector, [this, stored = std::move(stored)](HardwareStatus status) {
        m_collecting = false;
        emit collectingChanged();
        setStatus(std::move(status));
        if (stored)
            stored();
    });
    return true;
}

void TrayModel::refreshIfEmpty(std::function<void()> stored)
{
    if (!m_status)
        collect(std::move(stored));
}

} // namespace zelvo::app
