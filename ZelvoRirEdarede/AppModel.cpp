/*
 * Holds the process-wide view-model, made on first use, and its translated title.
 */
#include "AppModel.h"

#include "I18n.h"

namespace zelvo {

AppModel& AppModel::shared()
{
    static AppModel* model = new AppModel();
    return *model;
}

QString AppModel::windowTitle() const
{
    return QString::fromStdString(L("钧禾 Zov iz"));
}

} // namespace zelvo
