// Group "theme" of the self-check: the three appearance choices through the view-model, the
// palette, the stored setting and the desktop's appearance agreeing, and the status item keeping
// the desktop's own look whatever the window's theme.
#include "capture/AssistantChecks.h"

#include "capture/CaptureRunner.h"
#include "kit/ThemeManager.h"
#include "model/AppModel.h"
#include "shell/StatusBarController.h"

#include "store/Settings.h"

#include <QImage>
#include <QSystemTrayIcon>

#include <optional>

namespace zelvo::app {

namespace {

// The picture the status item shows now; none without an item.
std::optional<QImage> statusItemPicture()
{
    QSystemTrayIcon* item = StatusBarController::shared().statusItem();
    if (!item)
        return std::nullopt;
    return item->icon().pixmap(QSize(22, 22)).toImage();
}

} // namespace

Task<> runThemeChecks(CaptureRunner& runner)
{
    AppModel& model = AppModel::shared();
    ThemeManager& theme = ThemeManager::shared();
    const std::optional<QImage> before = statusItemPicture();

    model.setTheme(ThemeMode::light);
    co_await pauseOnMain(0.6);
    runner.check(QStringLiteral("切换到浅色主题"), !theme.isDark() && model.settings().theme == ThemeMode::light);
    // The tray draws the same picture in every theme of the window: the desktop's panel decides
    // how it looks around it.
    const std::optional<QImage> light = statusItemPicture();
    runner.check(QStringLiteral("浅色主题下菜单栏图标仍跟随系统菜单栏（不变黑）"), !before || !light || *before == *light);

    model.setTheme(ThemeMode::dark);
    co_await pauseOnMain(0.6);
    runner.check(QStringLiteral("切换回深色主题"),
                 theme.isDark() && SettingsStore::shared().current().theme == ThemeMode::dark);

    model.setTheme(ThemeMode::system);
    co_await pauseOnMain(0.6);
    runner.check(QStringLiteral("跟随系统外观"), theme.isDark() == theme.systemIsDark());

    model.setTheme(ThemeMode::dark);
    co_await pauseOnMain(0.6);
}

} // namespace zelvo::app
