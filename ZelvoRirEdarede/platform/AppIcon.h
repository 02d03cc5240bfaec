#pragma once

#include <QIcon>

#include <vector>

namespace zelvo::app::AppIcon {

// The application's icon in the sizes it gives its windows and its tray item (the desktop's icon
// theme has every size, installed with the program).
QIcon icon();
const std::vector<int>& sizes();
// The themed name the desktop entry and the installed icons use.
inline constexpr char name[] = "com.zelvo.riredarede";

} // namespace zelvo::app::AppIcon
