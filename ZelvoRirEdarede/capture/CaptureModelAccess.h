#pragma once

#include "model/AppModel.h"

#include <optional>
#include <utility>

namespace zelvo::app {

// The self-check's way to publish state it made itself: screens are photographed with a fresh
// hardware snapshot and a report built for the moment, the way the pages receive them.
struct CaptureModelAccess {
    static void setHardware(AppModel& model, HardwareStatus hardware)
    {
        model.m_hardware = std::move(hardware);
        emit model.hardwareChanged();
    }
    static void setPermissions(AppModel& model, PermissionsStatus permissions)
    {
        model.m_permissions = std::move(permissions);
        emit model.permissionsChanged();
    }
    static void setReport(AppModel& model, std::optional<HealthReport> report)
    {
        model.m_report = std::move(report);
        emit model.reportChanged();
    }
};

} // namespace zelvo::app
