#pragma once

#include <QString>

#include <string_view>

namespace zelvo::app {

// The text of a key in the interface language, for Qt's own widgets (menus, tray tooltip).
QString localized(std::string_view key);

} // namespace zelvo::app
