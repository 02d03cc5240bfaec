#pragma once

#include "support/Task.h"

#include <QRect>
#include <QString>

namespace zelvo::app {

class CaptureRunner;

// Group "tray": the popup stays put once shown, a second click on the status item closes it, a
// click right after closing does not reopen it, and the hide operation closes it.
Task<> runTrayChecks(CaptureRunner& runner);

// A rectangle as the warm-up check's detail writes it: "(x, y, width, height)".
QString rectText(const QRect& rect);

} // namespace zelvo::app
