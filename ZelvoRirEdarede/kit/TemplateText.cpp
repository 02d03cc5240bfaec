/*
 * Builds styled text by escaping plain pieces and putting tags around them. templateText() walks
 * the template once from left to right, copying literal stretches through styledPlain() and
 * inserting arguments unescaped. Inserted text is not scanned again, so an argument containing
 * "{0}" is not expanded.
 */
#include "kit/TemplateText.h"

#include <limits>
#include <optional>

namespace zelvo::app {

namespace {

// The argument index a placeholder body names, if it is one.
std::optional<qsizetype> placeholderIndex(QStringView body, qsizetype count)
{
    if (body.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (body[0] == QLatin1Char('+') || body[0] == QLatin1Char('-')) {
        negative = body[0] == QLatin1Char('-');
        i = 1;
    }
    // A sign with no digit after it is not a number.
    if (i == body.size())
        return std::nullopt;
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    bool tooLarge = false;
    for (; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Past the 64-bit range the text is no number at all (a negative one would not qualify either).
        if (tooLarge || value > (max - digit) / 10)
            tooLarge = true;
        else
            value = value * 10 + digit;
    }
    // "-0" counts as index 0, while "-1" is refused.
    if (tooLarge || (negative && value != 0))
        return std::nullopt;
    if (value >= count)
        return std::nullopt;
    return static_cast<qsizetype>(value);
}

} // namespace

QString styledPlain(const QString& text)
{
    // Escaping has to come first, or the brackets of the inserted <br> would be escaped too.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return escaped;
}

QString styledBold(const QString& text)
{
    return QLatin1String("<b>") + styledPlain(text) + QLatin1String("</b>");
}

QString styledColored(const QString& text, const QColor& color, bool bold)
{
    const QString inner = bold ? styledBold(text) : styledPlain(text);
    // The alpha part is written only for a translucent colour, giving #AARRGGBB instead of
    // #RRGGBB.
    return QLatin1String("<font color=\"") + color.name(color.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb)
        + QLatin1String("\">") + inner + QLatin1String("</font>");
}

QString templateText(const QString& tmpl, const QStringList& styledArgs)
{
    QString out;
    QStringView rest(tmpl);
    while (!rest.isEmpty()) {
        const qsizetype open = rest.indexOf(QLatin1Char('{'));
        if (open < 0) {
            out += styledPlain(rest.toString());
            break;
        }
        const qsizetype close = rest.indexOf(QLatin1Char('}'), open + 1);
        if (close >= 0) {
            if (const auto index = placeholderIndex(rest.sliced(open + 1, close - open - 1), styledArgs.size())) {
                out += styledPlain(rest.first(open).toString());
                out += styledArgs.at(*index);
                rest = rest.sliced(close + 1);
                continue;
            }
        }
        // Only the text up to and including this brace is consumed, so a placeholder further
        // inside is still found. With one argument, "{a{0}" puts out "{", then "a" and the
        // argument.
        out += styledPlain(rest.first(open + 1).toString());
        rest = rest.sliced(open + 1);
    }
    return out;
}

} // namespace zelvo::app
