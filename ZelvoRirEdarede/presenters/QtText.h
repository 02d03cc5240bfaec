#pragma once

// The core's UTF-8 texts as the views take them.

#include <QString>

#include <string>

namespace zelvo::app {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

} // namespace zelvo::app
