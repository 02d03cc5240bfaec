#include "AppModel.h"

namespace zelvo {

AppModel& AppModel::shared()
{
    static AppModel* model = new AppModel();
    return *model;
}

QString AppModel::windowTitle() const
{
    return QStringLiteral("钧禾 Zov iz");
}

} // namespace zelvo
