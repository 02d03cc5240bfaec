#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelvo::app {

// Enumerations of the widget kit, compared in QML as `Kit.ButtonKind.primary`.
namespace Kit {
Q_NAMESPACE
QML_NAMED_ELEMENT(Kit)
// Several enumerations share case names (green, rose, amber): only the scoped form is registered.
Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")

enum class ButtonKind { primary, green, ghost, danger };
Q_ENUM_NS(ButtonKind)

enum class TagTone { neutral, green, amber, rose };
Q_ENUM_NS(TagTone)

enum class CheckState { off, on, partial };
Q_ENUM_NS(CheckState)

enum class BarTone { rose, amber, green, purple, scan };
Q_ENUM_NS(BarTone)
} // namespace Kit

} // namespace zelvo::app
