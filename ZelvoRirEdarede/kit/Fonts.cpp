/*
 * Picks font families by interface language, converts pixel sizes to points for the display and
 * builds fonts from the two. The language is read from I18n at each call, so a font fetched before
 * a language switch keeps its old families and has to be fetched again, and the application font
 * applied again. The QML object's methods add letter spacing on top, while the baseline
 * measurement works on whatever font it is handed.
 */
#include "kit/Fonts.h"

#include "kit/Icons.h"
#include "text/I18n.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QScreen>
#include <QTextLayout>
#include <QThreadPool>

#include <memory>
#include <mutex>

namespace zelvo::app {

namespace Fonts {

QString cjkFamily(AppLanguage language)
{
    switch (language) {
    case AppLanguage::ko:
        return QStringLiteral("Noto Sans CJK KR");
    case AppLanguage::ja:
        return QStringLiteral("Noto Sans CJK JP");
    case AppLanguage::zhHant:
        return QStringLiteral("Noto Sans CJK TC");
    default:
        return QStringLiteral("Noto Sans CJK SC");
    }
}

QStringList interfaceFamilies(AppLanguage language)
{
    // Hindi text is mostly Devanagari: its face comes first, Latin falls through to the base.
    if (language == AppLanguage::hi)
        return {QString::fromLatin1(devanagariFamily), QString::fromLatin1(baseFamily), cjkFamily(language)};
    // The Devanagari face comes last but stays listed, so Hindi words inside another language's
    // text still find their glyphs.
    return {QString::fromLatin1(baseFamily), cjkFamily(language), QString::fromLatin1(devanagariFamily)};
}

qreal pointSizeForPixels(qreal px)
{
    qreal dpi = 96.0;
    // Screens exist only under a GUI application; without one, or with no usable screen, 96 dpi
    // stands and 13 px becomes 9.75 pt.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->logicalDotsPerInchY() > 0)
            dpi = screen->logicalDotsPerInchY();
    }
    return px * 72.0 / dpi;
}

QFont systemFont(qreal px, int weight)
{
    QFont font;
    font.setFamilies(interfaceFamilies(I18n::language()));
    font.setPointSizeF(pointSizeForPixels(px));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

const QFont& localizedBoldFont(qreal px, int weight)
{
    // Rounds down to one of three weights, with Bold as the floor: 850 gives ExtraBold, 400 gives
    // Bold.
    const QFont::Weight mapped = weight >= QFont::Black ? QFont::Black
        : weight >= QFont::ExtraBold                    ? QFont::ExtraBold
                                                        : QFont::Bold;
    const AppLanguage language = I18n::language();
    const QString key = QString::number(px) + QLatin1Char('-') + QString::number(static_cast<int>(mapped))
        + QLatin1Char('-') + QString::fromUtf8(toString(language).data(), static_cast<qsizetype>(toString(language).size()));

    static std::mutex lock;
    // The hash may move its entries as it grows, but each font lives in its own shared allocation
    // and no entry is removed, so returned references stay valid after the lock is released.
    static QHash<QString, std::shared_ptr<const QFont>> cache;
    std::lock_guard guard(lock);
    if (auto found = cache.constFind(key); found != cache.constEnd())
        return **found;
    auto font = std::make_shared<QFont>();
    font->setFamilies(interfaceFamilies(language));
    font->setPointSizeF(pointSizeForPixels(px));
    font->setWeight(mapped);
    cache.insert(key, font);
    return *font;
}

void readFontListAhead()
{
    // Tested before the once flag, so a call made too early does not use up the single run.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    static std::once_flag once;
    // The font list is shared by every thread and guarded by Qt; the faces made from it are not.
    // Reading it for the icon font reads it for everything.
    std::call_once(once, [] { QThreadPool::globalInstance()->start([] { Icons::ensureFont(); }); });
}

void applyApplicationFont()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Starts from the current default font, so only the families change and its size and weight
    // stay.
    QFont font = QGuiApplication::font();
    font.setFamilies(interfaceFamilies(I18n::language()));
    QGuiApplication::setFont(font);
}

qreal baselineShift(const QFont& font, const QString& text, bool markup)
{
    const QStringList families = font.families();
    if (families.isEmpty() || families.constFirst() == QLatin1String(baseFamily) || text.isEmpty())
        return 0;
    QString plain = text;
    if (markup) {
        // Each tag or entity becomes a space, not nothing, so text that is only markup counts as
        // blank below and gives no shift.
        static const QRegularExpression tags(QStringLiteral("<[^>]*>|&[#a-zA-Z0-9]+;"));
        plain.replace(tags, QStringLiteral(" "));
    }
    plain.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (plain.trimmed().isEmpty())
        return 0;
    // The line's own ascent and descent: a Latin word among Devanagari raises the ascent.
    QTextLayout layout(plain, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return 0;
    }
    // Wide enough that the text does not wrap: words pushed to a second line would be missing from
    // the measured ascent and descent.
    line.setLineWidth(1e6);
    layout.endLayout();
    QFont base = font;
    base.setFamilies({QString::fromLatin1(baseFamily)});
    const QFontMetricsF baseMetrics(base);
    // A line centred in its box has its baseline (ascent - descent) / 2 below the middle, so the
    // shift is the difference of the two halves. With a base of 14 and 4 and a line of 12 and 6,
    // (10 - 6) / 2 moves the text down 2.
    return ((baseMetrics.ascent() - baseMetrics.descent()) - (line.ascent() - line.descent())) / 2;
}

} // namespace Fonts

QFont FontsObject::system(qreal px, int weight, qreal tracking) const
{
    QFont font = Fonts::systemFont(px, weight);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

QFont FontsObject::bold(qreal px, int weight, qreal tracking) const
{
    // A copy, so the letter spacing set below does not reach the cached font that other callers
    // share.
    QFont font = Fonts::localizedBoldFont(px, weight);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

} // namespace zelvo::app
