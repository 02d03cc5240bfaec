#pragma once

#include "Settings.h"

#include <QObject>

namespace zelvo::app {

// The one theme state: the chosen mode and whether the dark palette is current.
class ThemeManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDark READ isDark NOTIFY paletteChanged)

public:
    static ThemeManager& shared();

    ThemeMode mode() const { return m_mode; }
    void setMode(ThemeMode mode) { m_mode = mode; }
    // Publishes the palette the mode asks for ("system" follows the desktop's preference).
    void apply();
    bool isDark() const { return m_dark; }

signals:
    void paletteChanged();

private:
    ThemeManager() = default;
    ThemeMode m_mode = ThemeMode::dark;
    bool m_dark = true;
};

} // namespace zelvo::app
