// The update flow of the view-model: manifest checks, the reminder, download, verify, install.
#include "model/AppModel.h"

namespace zelvo::app {

std::optional<UpdateChecker::Result> AppModel::availableUpdate() const
{
    if (m_update && m_update->hasUpdate)
        return m_update;
    return std::nullopt;
}

std::optional<UpdateChecker::Announcement> AppModel::visibleAnnouncement() const
{
    return std::nullopt;
}

void AppModel::startUpdateServices() {}
void AppModel::applyManifest(const UpdateChecker::Manifest&, double) {}
Task<> AppModel::checkForUpdates(bool) { co_return; }
Task<> AppModel::downloadUpdate() { co_return; }
void AppModel::cancelUpdateDownload() {}
Task<> AppModel::installUpdate() { co_return; }
void AppModel::openDownloadedPackage() {}
void AppModel::remindUpdateOnce() {}
void AppModel::downloadUpdateFromAssistant() {}
void AppModel::dismissAnnouncement(const std::string&) {}
void AppModel::setAutoCheckUpdates(bool) {}
void AppModel::refreshAfterLanguageChange() {}

} // namespace zelvo::app
