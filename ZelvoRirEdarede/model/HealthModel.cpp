#include "model/HealthModel.h"

#include "model/AppModel.h"

namespace zelvo::app {

HealthModel::HealthModel(AppModel& app, QObject* parent) : QObject(parent), m_app(app) {}

} // namespace zelvo::app
