// Group "theme" of the self-check: the palette, the stored choice and the desktop's appearance
// agree after every switch, and the status item keeps its own icon whatever the theme.
#include "capture/CaptureRunner.h"
#include "capture/Tours.h"
#include "kit/ThemeManager.h"
#include "model/AppModel.h"
#include "shell/StatusBarController.h"

#include "Settings.h"

#include <QIcon>
#include <QImage>

namespace zelvo::app {

namespace {

// The status item's icon as drawn now; the desktop's panel, not the window's theme, decides its
// surroundings, so it must not change with the theme.
QImage statusIconImage()
{
    return StatusBarController::statusIcon(false).pixmap(QSize(22, 22)).toImage();
}

} // namespace

Task<> runThemeChecks(CaptureRunner& runner)
{
    AppModel& model = AppModel::shared();
    ThemeManager& theme = ThemeManager::shared();
    const QImage iconBefore = statusIconImage();

    model.setTheme(ThemeMode::light);
    co_await pauseOnMain(0.6);
    runner.check(QStringLiteral("切换到浅色主题"), !theme.isDark() && model.settings().theme == ThemeMode::light);
    runner.check(QStringLiteral("浅色主题下菜单栏图标仍跟随系统菜单栏（不变黑）"), statusIconImage() == iconBefore);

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
