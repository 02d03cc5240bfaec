#include "model/UninstallModel.h"

#include "model/AppModel.h"

namespace zelvo::app {

UninstallModel::UninstallModel(AppModel& app, QObject* parent) : QObject(parent), m_app(app) {}

} // namespace zelvo::app
