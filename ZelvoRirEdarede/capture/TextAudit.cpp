/*
 * Judges how the texts under a Qt Quick item are really drawn. A recursive walk over the visible
 * items measures each text for elision, clipping, overflow, missing glyphs and contrast, and notes
 * where it lies; the noted places are then compared in pairs for overlaps. Geometry comes from the
 * items' properties and contrast partly from the pixels, so the image must be a grab of the same
 * window in the same state. Nothing is kept between calls.
 */
#include "capture/TextAudit.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zelvo::app {

namespace text_audit {

// Qt Quick's Text enumerations, as QML writes them.
constexpr int kPlainText = 0;
// Not zero: 0 is Text.ElideLeft.
constexpr int kElideNone = 3;
constexpr int kNoWrap = 0;

// Turns an sRGB component of 0 to 255 into linear light of 0 to 1, as the WCAG contrast formula
// needs. 10 takes the straight part and gives about 0.003; 128 takes the curve and gives about
// 0.216.
double channel(double c)
{
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Black gives 0 and white 1, as the weights add up to 1. Alpha is ignored, so translucent colours
// have to be blended first.
double luminance(const QColor& c)
{
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The text as a reader sees it: "<b>5</b> GB" becomes "5 GB". Plain-format text keeps its "<"
// untouched.
QString plainText(const QQuickItem* item)
{
    QString text = item->property("text").toString();
    if (item->property("textFormat").toInt() != kPlainText && text.contains(u'<'))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    return text;
}

QString describeItem(const QQuickItem* item)
{
    QString name = QString::fromLatin1(item->metaObject()->className());
    // QML types get a generated suffix on their class name; "Icon_QMLTYPE_12" is shortened to
    // "Icon".
    if (const int cut = name.indexOf(QLatin1String("_QML")); cut > 0)
        name.truncate(cut);
    if (!item->objectName().isEmpty())
        name += u'#' + item->objectName();
    for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->objectName().isEmpty()) {
            name += QStringLiteral(" in ") + up->objectName();
            break;
        }
    }
    return name;
}

// Compares only the start of the class name because of the generated suffix, so a type whose name
// merely begins with the prefix matches too.
bool isKind(const QQuickItem* item, const char* prefix)
{
    return QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(prefix));
}

// A property set on the item or on any ancestor.
QVariant inherited(const QQuickItem* item, const char* name)
{
    // The nearest value wins: false on the item itself overrides true on an ancestor. An
    // undeclared property is invalid and the search goes on upwards.
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        const QVariant value = at->property(name);
        if (value.isValid() && !value.isNull())
            return value;
    }
    return {};
}

double effectiveOpacity(const QQuickItem* item)
{
    double opacity = 1.0;
    for (const QQuickItem* at = item; at; at = at->parentItem())
        opacity *= at->opacity();
    return opacity;
}

// The box the glyphs take inside the item, in the item's coordinates.
QRectF contentBox(const QQuickItem* item)
{
    const qreal left = item->property("leftPadding").toReal();
    const qreal right = item->property("rightPadding").toReal();
    const qreal top = item->property("topPadding").toReal();
    const qreal bottom = item->property("bottomPadding").toReal();
    const qreal w = item->property("contentWidth").toReal();
    const qreal h = item->property("contentHeight").toReal();
    const qreal availW = item->width() - left - right;
    const qreal availH = item->height() - top - bottom;
    // The effective alignment takes mirroring for right-to-left layouts into account, so it goes
    // before the declared one.
    const int hAlign = item->property("effectiveHorizontalAlignment").isValid()
        ? item->property("effectiveHorizontalAlignment").toInt()
        : item->property("horizontalAlignment").toInt();
    const int vAlign = item->property("verticalAlignment").toInt();
    qreal x = left;
    // Alignments are tested as flag bits. Content wider than the room gets a start left of the
    // padding: 120 units right-aligned in 100 start at -20, so the spill is measured on the side
    // where it happens.
    if (hAlign & Qt::AlignRight)
        x = left + availW - w;
    else if (hAlign & Qt::AlignHCenter)
        x = left + (availW - w) / 2;
    qreal y = top;
    if (vAlign & Qt::AlignBottom)
        y = top + availH - h;
    else if (vAlign & Qt::AlignVCenter)
        y = top + (availH - h) / 2;
    return {x, y, w, h};
}

// Whole also covers text partly scrolled out of view; hidden text is not judged at all.
enum class Seen { whole, cut, hidden };

// How much of a scene rectangle the window and the clipping ancestors let through. A scrolling
// view's edge is no cut: what lies beyond it is scrolled away, not lost.
Seen visibility(const QQuickItem* item, const QRectF& scene, QRectF& shown)
{
    shown = scene;
    bool scrolled = false;
    for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->clip())
            continue;
        const QRectF bounds = up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
        // Also matches list and grid views, which derive from it. The shown part still shrinks to
        // the view's bounds, because the overlap and contrast checks must use only what is on
        // screen.
        if (up->inherits("QQuickFlickable")) {
            if (!bounds.intersects(shown))
                return Seen::hidden;
            scrolled = scrolled || !bounds.contains(shown);
            shown &= bounds;
            continue;
        }
        shown &= bounds;
        if (shown.isEmpty())
            return Seen::hidden;
    }
    if (const QQuickWindow* window = item->window()) {
        shown &= QRectF(0, 0, window->width(), window->height());
        if (shown.isEmpty())
            return Seen::hidden;
    }
    // Absorbs rounding: of a text 100 wide, 99 shown counts as whole and 98 as cut.
    constexpr qreal kSlack = 1.5;
    const bool cut = shown.width() < scene.width() - kSlack || shown.height() < scene.height() - kSlack;
    return cut && !scrolled ? Seen::cut : Seen::whole;
}

// Lays the text out as Qt would, with font fallback, and looks for glyph index 0, which fonts
// reserve for characters they lack. Returns the family of the first run holding one, or an empty
// string when there is none. The huge line width keeps wrapping out of it.
QString missingGlyphs(const QString& text, const QFont& font)
{
    QString flat = text;
    flat.replace(u'\n', u' ');
    QTextLayout layout(flat, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(1e6);
    layout.endLayout();
    QString missing;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const auto indexes = run.glyphIndexes();
        if (std::find(indexes.begin(), indexes.end(), 0u) != indexes.end()) {
            missing = run.rawFont().familyName();
            break;
        }
    }
    return missing;
}

// The contrast the glyphs reach as drawn: of the pixels that differ from the background, the
// strongest but for a few strays. Text drawn through a gradient or a layer has no single colour
// property to go by.
double drawnContrast(const QImage& image, const QRect& region, const QColor& background)
{
    const QRect area = region & image.rect();
    std::vector<double> ratios;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const double r = contrastRatio(QColor(image.pixel(x, y)), background);
            if (r > 1.05)
                ratios.push_back(r);
        }
    // Too few differing pixels to judge; 1.0 is the lowest possible ratio, so the declared colour
    // decides alone.
    if (ratios.size() < 4)
        return 1.0;
    std::sort(ratios.begin(), ratios.end());
    // Skips the top fiftieth: of 200 ratios the highest four are passed over and index 195 is
    // taken. Below 50 ratios nothing is skipped.
    return ratios[ratios.size() - 1 - ratios.size() / 50];
}

// A text and the visible part of its content box in scene coordinates, kept for the overlap pass.
// The pointer does not own the item.
struct Placed {
    QQuickItem* item;
    QRectF scene;
};

// Adds at most one layout problem per text, but a missing glyph and low contrast can come on top
// of it. Blank, sizeless, nearly transparent and hidden texts are left out.
void auditItem(QQuickItem* item, const QImage& image, std::vector<TextProblem>& out, std::vector<Placed>& placed)
{
    if (!item->inherits("QQuickText"))
        return;
    const QString text = plainText(item);
    if (text.trimmed().isEmpty() || item->width() <= 0 || item->height() <= 0)
        return;
    const double opacity = effectiveOpacity(item);
    if (opacity < 0.05)
        return;
    const QRectF box = contentBox(item);
    const QRectF scene = item->mapRectToScene(box);
    QRectF shown;
    const Seen seen = visibility(item, scene, shown);
    if (seen == Seen::hidden)
        return;
    // Noted before any judgement, so icons and texts whose elision is meant still take part in the
    // overlap search.
    placed.push_back({item, shown});
    TextProblem problem;
    problem.text = text.left(80);
    problem.where = describeItem(item);
    const bool meant = inherited(item, "elideMeant").toBool();

    // The order matters: an elided text is not reported again as clipped or overflowing. Where
    // elideMeant holds, all three are waived.
    if (item->property("truncated").toBool() && !meant) {
        problem.kind = TextProblem::Kind::elided;
        out.push_back(problem);
    } else if (seen == Seen::cut && !meant) {
        problem.kind = TextProblem::Kind::clipped;
        out.push_back(problem);
    } else if (item->property("elide").toInt() == kElideNone && item->property("wrapMode").toInt() == kNoWrap
               && box.width() > item->width() + 1.5 && !meant) {
        // Spills over its own box: whatever lies next to it is drawn over it or under it.
        problem.kind = TextProblem::Kind::overflowing;
        out.push_back(problem);
    }

    const QFont font = item->property("font").value<QFont>();
    if (const QString family = missingGlyphs(text, font); !family.isEmpty()) {
        problem.kind = TextProblem::Kind::missingGlyph;
        problem.where = describeItem(item) + QStringLiteral(" (") + family + u')';
        out.push_back(problem);
        // The same problem object may be reported again for contrast, which must not carry the
        // font's name.
        problem.where = describeItem(item);
    }

    // Icons carry no words; their colour is the designer's.
    if (isKind(item, "Icon") || inherited(item, "contrastExempt").isValid() || image.isNull())
        return;
    // The image counts device pixels and the scene logical ones. At a ratio of 2, a box at (10,
    // 20) sized 100 by 16 becomes (20, 40) sized 200 by 32.
    const qreal ratio = image.devicePixelRatio();
    const QRect pixels = QRectF(shown.topLeft() * ratio, shown.size() * ratio).toAlignedRect() & image.rect();
    if (pixels.width() < 2 || pixels.height() < 2)
        return;
    const QColor color = item->property("color").value<QColor>();
    // Taken from the text's own box, on the premise that glyphs cover less of it than what lies
    // behind them.
    const QColor background = dominantColor(image, pixels);
    const QColor laid = blend(color, opacity, background);
    // The WCAG minimum for normal text; disabled text gets the looser 3:1. An item also counts as
    // disabled when an ancestor is.
    const double required = item->isEnabled() ? 4.5 : 3.0;
    // Declared colour and drawn pixels: the higher is what the eye gets (a gradient's text has a
    // placeholder colour; antialiasing makes thin glyphs look fainter than their colour).
    const double contrast = std::max(contrastRatio(laid, background), drawnContrast(image, pixels, background));
    // The tolerance keeps a ratio such as 4.497, which would print as 4.50, from being reported as
    // below 4.5.
    if (contrast + 0.005 < required) {
        problem.kind = TextProblem::Kind::lowContrast;
        problem.contrast = contrast;
        problem.required = required;
        problem.foreground = laid;
        problem.background = background;
        out.push_back(problem);
    }
}

// A hidden or fully transparent item ends its branch, since its children cannot be seen either.
// Parents are noted before their children.
void walk(QQuickItem* item, const QImage& image, std::vector<TextProblem>& out, std::vector<Placed>& placed)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    auditItem(item, image, out, placed);
    for (QQuickItem* child : item->childItems())
        walk(child, image, out, placed);
}

bool within(const QQuickItem* item, const QQuickItem* ancestor)
{
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (at == ancestor)
            return true;
    return false;
}

// Two texts drawn over each other: a layout that ran out of room.
void findOverlaps(const std::vector<Placed>& placed, std::vector<TextProblem>& out)
{
    // Content boxes include line spacing, so neighbours may share up to 3 units in either
    // direction without their glyphs touching.
    constexpr qreal kSlack = 3;
    for (size_t i = 0; i < placed.size(); ++i) {
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const Placed& a = placed[i];
            const Placed& b = placed[j];
            const QRectF both = a.scene & b.scene;
            // A text nested inside another is not counted as a collision with it.
            if (both.width() <= kSlack || both.height() <= kSlack || within(a.item, b.item) || within(b.item, a.item))
                continue;
            TextProblem problem;
            problem.kind = TextProblem::Kind::overlapping;
            // The later of the two in walk order is the one reported, with the earlier one named
            // as what it covers.
            problem.text = plainText(b.item).left(80);
            problem.where = describeItem(b.item);
            problem.other = plainText(a.item).left(40);
            out.push_back(problem);
        }
    }
}

} // namespace text_audit


QString TextProblem::describe() const
{
    QString what;
    switch (kind) {
    case Kind::elided: what = QStringLiteral("elided"); break;
    case Kind::clipped: what = QStringLiteral("clipped"); break;
    case Kind::overflowing: what = QStringLiteral("overflows its box"); break;
    case Kind::overlapping: what = QStringLiteral("drawn over “") + other + QStringLiteral("”"); break;
    case Kind::missingGlyph: what = QStringLiteral("missing glyph"); break;
    case Kind::lowContrast:
        what = QStringLiteral("contrast %1:1 < %2:1 (%3 on %4)")
                   .arg(contrast, 0, 'f', 2)
                   .arg(required, 0, 'f', 1)
                   .arg(foreground.name(), background.name());
        break;
    }
    return what + QStringLiteral(" [") + where + QStringLiteral("] “") + text + u'”';
}

// The WCAG ratio, the same in either order: from 1 for equal luminance to 21 for black and white
// (1.05 / 0.05).
double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = text_audit::luminance(a);
    const double lb = text_audit::luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The opaque colour that results from laying one over the other, with the colour's own alpha
// multiplied by the item's opacity. White at 0.5 over black gives 128 in each channel.
QColor blend(const QColor& over, double opacity, const QColor& under)
{
    const double a = std::clamp(over.alphaF() * opacity, 0.0, 1.0);
    auto mix = [a](int top, int bottom) { return int(std::lround(top * a + bottom * (1.0 - a))); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

// The most frequent colour of the region, to within 4 steps per channel. An empty region gives (4,
// 4, 4), the middle of the darkest bucket, so callers should pass one that overlaps the image.
QColor dominantColor(const QImage& image, const QRect& region)
{
    // Colours within a few steps of each other count together: gradients and noise stay one.
    QHash<quint32, int> counts;
    const QRect area = region & image.rect();
    // The scan lines are read as 32-bit pixels below, so any other format is converted first.
    const QImage rgb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
                           || image.format() == QImage::Format_RGB32
                       ? image
                       : image.convertToFormat(QImage::Format_RGB32);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = line[x];
            // Keeps the top five bits of each channel, packed into 15 bits. Red 200 falls into
            // bucket 25, which is turned back into 204 at the end.
            const quint32 key = (quint32(qRed(p)) >> 3) << 10 | (quint32(qGreen(p)) >> 3) << 5 | (quint32(qBlue(p)) >> 3);
            ++counts[key];
        }
    }
    quint32 best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    // The middle of the bucket.
    return QColor(int((best >> 10) & 31) * 8 + 4, int((best >> 5) & 31) * 8 + 4, int(best & 31) * 8 + 4);
}

// A null root gives an empty list. A null image still allows the layout and glyph checks, but
// contrast is skipped. Overlaps are sought only among the texts under this root.
std::vector<TextProblem> auditTexts(QQuickItem* root, const QImage& image)
{
    std::vector<TextProblem> out;
    std::vector<text_audit::Placed> placed;
    if (root)
        text_audit::walk(root, image, out, placed);
    // Needs the complete list of places, so it runs after the walk, and its findings come last.
    text_audit::findOverlaps(placed, out);
    return out;
}

} // namespace zelvo::app
