#include "model/CleanModel.h"

#include "model/AppModel.h"

namespace zelvo::app {

CleanModel::CleanModel(AppModel& app, QObject* parent) : QObject(parent), m_app(app) {}

} // namespace zelvo::app
