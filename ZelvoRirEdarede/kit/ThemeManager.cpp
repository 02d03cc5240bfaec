/*
 * Turns the chosen mode and, in system mode, the desktop's preference into the palette in force.
 * setMode() only records the choice and emits modeChanged(); the palette follows when apply()
 * runs. A change reported by the appearance source also leads to apply().
 */
#include "kit/ThemeManager.h"

#include "kit/SystemAppearance.h"

#include <utility>

namespace zelvo::app {

ThemeManager& ThemeManager::shared()
{
    // Allocated and never deleted, so no destructor runs for it during static teardown at exit.
    static ThemeManager* instance = new ThemeManager([]() -> SystemAppearance* { return new PortalAppearance; });
    return *instance;
}

ThemeManager::ThemeManager(SystemAppearance* appearance, QObject* parent) : QObject(parent)
{
    follow(appearance);
}

ThemeManager::ThemeManager(std::function<SystemAppearance*()> makeAppearance, QObject* parent)
    : QObject(parent), m_makeAppearance(std::move(makeAppearance))
{
}

void ThemeManager::follow(SystemAppearance* appearance)
{
    m_appearance = appearance;
    if (m_appearance) {
        // The notification may come from anywhere; the palette changes on the next main-loop turn.
        connect(m_appearance, &SystemAppearance::changed, this, &ThemeManager::apply, Qt::QueuedConnection);
    }
}

SystemAppearance* ThemeManager::appearance()
{
    if (m_makeAppearance) {
        // The factory is emptied before it is called, so it runs once even when it returns null.
        // Later calls then go straight to m_appearance.
        SystemAppearance* made = std::exchange(m_makeAppearance, nullptr)();
        if (made)
            made->setParent(this);
        follow(made);
    }
    return m_appearance;
}

void ThemeManager::setMode(ThemeMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

bool ThemeManager::systemIsDark()
{
    const SystemAppearance* source = appearance();
    // A missing source and an empty preference both count as light.
    return source && source->prefersDark().value_or(false);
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
        // The pointer is switched before the signal, so listeners that read palette() or isDark()
        // already see the new values.
        m_palette = &Palette::forDark(dark);
        emit paletteChanged();
    }
    if (m_windowHook)
        m_windowHook(dark);
}

} // namespace zelvo::app
