// The view-model's small ways out to the desktop for the views (links, the quit path) and the
// self-check's hooks into the update state.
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

void AppModel::clearUpdateForCapture()
{
    setUpdate(std::nullopt);
    refreshAnnouncementBadge();
}

} // namespace zelvo::app
