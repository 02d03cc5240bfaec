#pragma once

#include "model/AppModel.h"

#include <memory>

namespace zelvo::app {

class LoginItem;
class UrlOpener;

// The view-model's way into the running application: the main window, the status item, the
// watchdog, the quit path, the desktop's URL handler and the login item.
class DesktopShell final : public ShellHooks {
public:
    DesktopShell(std::unique_ptr<LoginItem> loginItem, std::unique_ptr<UrlOpener> opener);
    ~DesktopShell() override;

    void showMainWindow() override;
    bool mainWindowVisible() const override;
    void setAnnouncementBadge(bool on) override;
    void setAlertBadge(bool on) override;
    void evaluateAlerts() override;
    void quit() override;
    bool openUrl(const QString& url) override;
    bool loginItemEnabled() const override;
    std::optional<QString> setLoginItemEnabled(bool on) override;

private:
    std::unique_ptr<LoginItem> m_loginItem;
    std::unique_ptr<UrlOpener> m_opener;
};

} // namespace zelvo::app
