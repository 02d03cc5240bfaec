#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace zelvo::app {

// The views name icons as SF Symbols ("gearshape", "doc.on.doc"); here each name maps to a glyph
// of the Material Icons font (Apache License 2.0, Debian's fonts-material-design-icons-iconfont).
namespace Icons {

// The glyph of a symbol name; the question-mark glyph for a name not in the table.
QString glyph(const QString& symbol);
bool known(const QString& symbol);
QStringList knownSymbols();
// Makes the icon font available to the application (once); false when it cannot be found.
bool ensureFont();

} // namespace Icons

// `Icons` in QML: `Text { font.family: Icons.family; text: Icons.glyph("gearshape") }`; the kit's
// `Icon` item does this.
class IconsObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString family READ family CONSTANT)

public:
    explicit IconsObject(QObject* parent = nullptr);
    QString family() const;
    Q_INVOKABLE QString glyph(const QString& symbol) const { return Icons::glyph(symbol); }
    Q_INVOKABLE bool known(const QString& symbol) const { return Icons::known(symbol); }
};

} // namespace zelvo::app
