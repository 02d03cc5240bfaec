// Health check, hardware refresh and permissions in the view-model.
#include "model/AppModel.h"

namespace zelvo::app {

Task<> AppModel::runStartupCheck(bool) { co_return; }
Task<> AppModel::runFullCheck() { co_return; }
void AppModel::startHardwareMonitoring() {}
void AppModel::stopHardwareMonitoring() {}
Task<> AppModel::refreshHardware() { co_return; }

} // namespace zelvo::app
