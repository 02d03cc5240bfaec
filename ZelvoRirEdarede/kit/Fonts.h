#pragma once

#include "text/AppLanguage.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace zelvo::app {

// The interface fonts: Noto Sans, with the Noto CJK face that matches the interface language so
// Han characters take that language's forms. Sizes are logical pixels and may be fractional.
namespace Fonts {

inline constexpr const char* baseFamily = "Noto Sans";
inline constexpr const char* devanagariFamily = "Noto Sans Devanagari";
inline constexpr const char* iconFamily = "Material Icons";

// "Noto Sans CJK KR" for ko, "JP" for ja, "TC" for zh-Hant, "SC" for every other language.
QString cjkFamily(AppLanguage language);
// The families of the interface font for `language`, first choice first (Hindi starts with the
// Devanagari face, every other language with the base family).
QStringList interfaceFamilies(AppLanguage language);
// The point size that draws text `px` logical pixels high on this display.
qreal pointSizeForPixels(qreal px);
// The interface font of `px` pixels and `weight` in the current interface language.
QFont systemFont(qreal px, int weight = QFont::Normal);
// The bold, heavy (ExtraBold) or black interface font of `px` pixels with the CJK fallback of the
// current interface language. Any other weight counts as bold. Built once per size, weight and
// language; the same object is returned for the same key. Safe from any thread.
const QFont& localizedBoldFont(qreal px, int weight = QFont::Bold);
// Makes the interface font of the current language the application's default font.
void applyApplicationFont();
// Starts reading the system's font list (fontconfig's set up and every face it knows) on a worker
// thread and adds the icon font to it, so the window's first texts find it read. Once per process; needs the application object.
void readFontListAhead();
// How far `text` drawn in `font` moves down so that its line box sits around the baseline as the
// base face's does. A face that comes before the base face (Devanagari) has a shorter ascent and a
// deeper descent, so its text would ride high in its box; text whose first face is the base face
// never moves. `markup` drops tags and entities before measuring.
qreal baselineShift(const QFont& font, const QString& text, bool markup = false);

} // namespace Fonts

// `Fonts` in QML: `font: Fonts.system(13, Font.DemiBold)`, `font: Fonts.bold(18, Font.Bold)`.
class FontsObject : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    Q_INVOKABLE QFont system(qreal px, int weight = QFont::Normal, qreal tracking = 0) const;
    Q_INVOKABLE QFont bold(qreal px, int weight = QFont::Bold, qreal tracking = 0) const;
    Q_INVOKABLE QString iconFamily() const { return QString::fromLatin1(Fonts::iconFamily); }
    Q_INVOKABLE qreal baselineShift(const QFont& font, const QString& text, bool markup = false) const
    {
        return Fonts::baselineShift(font, text, markup);
    }
};

} // namespace zelvo::app
