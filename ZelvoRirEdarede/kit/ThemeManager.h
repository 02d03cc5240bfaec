#pragma once

#include "kit/Palette.h"

#include "store/Settings.h"

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <functional>

namespace zelvo::app {

class SystemAppearance;

// The one theme state: the user's choice (dark, light or following the desktop) and the palette in
// force. Main thread only.
class ThemeManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDark READ isDark NOTIFY paletteChanged)

public:
    // Follows the desktop portal's preference; created on first use.
    static ThemeManager& shared();

    // `appearance` may be null (no system preference: light). Not owned.
    explicit ThemeManager(SystemAppearance* appearance, QObject* parent = nullptr);
    explicit ThemeManager(std::nullptr_t, QObject* parent = nullptr) : ThemeManager(static_cast<SystemAppearance*>(nullptr), parent) {}
    // The appearance comes from `makeAppearance`, called once, when the system mode first needs
    // it: asking the desktop (over the session bus) is no part of a start in the dark or light
    // theme. What it makes may be null; owned by the manager.
    explicit ThemeManager(std::function<SystemAppearance*()> makeAppearance, QObject* parent = nullptr);

    ThemeMode mode() const { return m_mode; }
    void setMode(ThemeMode mode);

    const Palette& palette() const { return *m_palette; }
    bool isDark() const { return m_palette->isDark; }

    // Recomputes the palette from the mode; publishes only when the dark flag changes. The
    // window hook runs every time.
    Q_INVOKABLE void apply();
    // Whether the desktop prefers dark; false with no preference or no way to ask.
    Q_INVOKABLE bool systemIsDark();

    // What the windows do with the outcome of every apply (the shell installs it).
    void setWindowAppearanceHook(std::function<void(bool dark)> hook) { m_windowHook = std::move(hook); }

signals:
    void paletteChanged();
    void modeChanged();

private:
    SystemAppearance* appearance();
    void follow(SystemAppearance* appearance);

    std::function<SystemAppearance*()> m_makeAppearance;
    QPointer<SystemAppearance> m_appearance;
    ThemeMode m_mode = ThemeMode::dark;
    const Palette* m_palette = &Palette::dark();
    std::function<void(bool)> m_windowHook;
};

} // namespace zelvo::app
