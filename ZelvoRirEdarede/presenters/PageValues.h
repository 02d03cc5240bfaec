#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelvo::app {

// States the pages show, compared in QML by name: `Pages.ScanButton.stop`, `Pages.StatusLook.spinner`.
namespace Pages {
Q_NAMESPACE
QML_NAMED_ELEMENT(Pages)
// Case names repeat across the enumerations (none, text): only the scoped form is registered.
Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")

// The file page's scan button: start (primary), scan again, or stop the running scan.
enum class ScanButton { start, rescan, stop };
Q_ENUM_NS(ScanButton)

// How the update actions show the update flow's phase.
enum class StatusLook { none, progress, spinner, text };
Q_ENUM_NS(StatusLook)

// The cleanup wizard's outcome: the orb's colour and glyph.
enum class OrbTone { ok, warn, bad };
Q_ENUM_NS(OrbTone)

// One application's line on the uninstall result card.
enum class AppOutcome { complete, partial, failed };
Q_ENUM_NS(AppOutcome)
} // namespace Pages

} // namespace zelvo::app
