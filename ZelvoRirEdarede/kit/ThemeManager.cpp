#include "kit/ThemeManager.h"

namespace zelvo::app {

ThemeManager& ThemeManager::shared()
{
    static ThemeManager* instance = new ThemeManager;
    return *instance;
}

void ThemeManager::apply()
{
    const bool dark = m_mode != ThemeMode::light;
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit paletteChanged();
}

} // namespace zelvo::app
