/*
 * Passes each call straight on: window, badge, alert and quit calls go to process-wide singletons
 * looked up at the time of the call, URL and login-item calls to the two helpers owned here. It
 * keeps no other state.
 */
#include "shell/DesktopShell.h"

#include "platform/LoginItem.h"
#include "platform/UrlOpener.h"
#include "shell/AppDelegate.h"
#include "shell/StatusBarController.h"
#include "shell/WindowCoordinator.h"

namespace zelvo::app {

// Both helpers are used later without a check, so neither may be null.
DesktopShell::DesktopShell(std::unique_ptr<LoginItem> loginItem, std::unique_ptr<UrlOpener> opener)
    : m_loginItem(std::move(loginItem)), m_opener(std::move(opener))
{
}

// Defined here, where both helper types are complete; the header only declares them.
DesktopShell::~DesktopShell() = default;

void DesktopShell::showMainWindow()
{
    WindowCoordinator::shared().show();
}

bool DesktopShell::mainWindowVisible() const
{
    return WindowCoordinator::shared().mainWindowVisible();
}

void DesktopShell::setAnnouncementBadge(bool on)
{
    StatusBarController::shared().setAnnouncementAlert(on);
}

void DesktopShell::setAlertBadge(bool on)
{
    StatusBarController::shared().setAlert(on);
}

void DesktopShell::evaluateAlerts()
{
    AppDelegate::shared().evaluateAlerts();
}

void DesktopShell::quit()
{
    AppDelegate::shared().quitApp();
}

bool DesktopShell::openUrl(const QString& url)
{
    return m_opener->open(url);
}

bool DesktopShell::loginItemEnabled() const
{
    return m_loginItem->enabled();
}

std::optional<QString> DesktopShell::setLoginItemEnabled(bool on)
{
    return m_loginItem->setEnabled(on);
}

} // namespace zelvo::app
