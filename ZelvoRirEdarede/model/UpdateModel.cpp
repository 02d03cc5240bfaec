#include "model/UpdateModel.h"

#include "model/AppModel.h"

namespace zelvo::app {

UpdateModel::UpdateModel(AppModel& app, QObject* parent) : QObject(parent), m_app(app) {}

} // namespace zelvo::app
