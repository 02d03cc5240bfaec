// The view-model's small ways out to the desktop for the views (links, the quit path).
#include "model/AppModel.h"

namespace zelvo::app {

bool AppModel::openExternal(const QString& url)
{
    return shell().openUrl(url);
}

void AppModel::quitApplication()
{
    shell().quit();
}

} // namespace zelvo::app
