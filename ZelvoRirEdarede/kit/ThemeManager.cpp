#include "kit/ThemeManager.h"

#include "kit/SystemAppearance.h"

namespace zelvo::app {

ThemeManager& ThemeManager::shared()
{
    static ThemeManager* instance = new ThemeManager(new PortalAppearance);
    return *instance;
}

ThemeManager::ThemeManager(SystemAppearance* appearance, QObject* parent) : QObject(parent), m_appearance(appearance)
{
    if (m_appearance) {
        // The notification may come from anywhere; the palette changes on the next main-loop turn.
        connect(m_appearance, &SystemAppearance::changed, this, &ThemeManager::apply, Qt::QueuedConnection);
    }
}

void ThemeManager::setMode(ThemeMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

bool ThemeManager::systemIsDark() const
{
    return m_appearance && m_appearance->prefersDark().value_or(false);
}

void ThemeManager::apply()
{
    bool dark = true;
    switch (m_mode) {
    case ThemeMode::dark:
        dark = true;
        break;
    case ThemeMode::light:
        dark = false;
        break;
    case ThemeMode::system:
        dark = systemIsDark();
        break;
    }
    if (dark != m_palette->isDark) {
        m_palette = &Palette::forDark(dark);
        emit paletteChanged();
    }
    if (m_windowHook)
        m_windowHook(dark);
}

} // namespace zelvo::app
