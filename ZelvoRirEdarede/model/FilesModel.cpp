#include "model/FilesModel.h"

#include "model/AppModel.h"

namespace zelvo::app {

FilesModel::FilesModel(AppModel& app, QObject* parent) : QObject(parent), m_app(app) {}

} // namespace zelvo::app
