/*
 * Draws one decorative shape per item: a filled, bordered and shadowed rectangle or ellipse, an
 * arc, text filled with a colour or gradient, or a blurred picture of another item. A changed
 * property emits `changed`, which schedules a repaint, and paint() then picks the painter for the
 * current shape. Shadows are blurred on first use and kept both in the item and in a cache shared
 * by all items. The backdrop works differently: refresh() has to be called to ask for a picture,
 * which arrives later and is blurred and stored, and painting only copies from it.
 */
#include "kit/PaintedEffect.h"

#include "kit/GradientRaster.h"

#include <QFontMetricsF>
#include <QCache>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace zelvo::app {

namespace {

// Shadows of one size, shape and colour are alike: a list of like cards blurs and scales one
// picture. Painting may run on the scene graph's render thread, hence the lock.
template <class Make>
QImage sharedShadow(const QString& key, Make make)
{
    // Guards the cache only. It is not held while make() runs, so a slow blur does not hold up
    // other threads; two of them may then make the same picture, and the later insert replaces the
    // earlier one.
    static std::mutex lock;
    // Cost in KiB: a few dozen card-sized shadows.
    static QCache<QString, QImage> cache(32 * 1024);
    {
        std::lock_guard guard(lock);
        if (const QImage* found = cache.object(key))
            return *found;
    }
    QImage made = make();
    std::lock_guard guard(lock);
    // The cache owns the heap copy and may delete it at once if it is too costly, so the caller
    // gets `made` and not the cached object.
    cache.insert(key, new QImage(made), std::max<qsizetype>(1, made.sizeInBytes() / 1024));
    return made;
}

QColor colorOf(const QVariant& v)
{
    // A colour may come as a QColor or as text such as "#80ff0000"; text that cannot be parsed
    // gives an invalid QColor.
    if (v.metaType() == QMetaType::fromType<QColor>())
        return v.value<QColor>();
    return QColor::fromString(v.toString());
}

qreal screenDpi()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->logicalDotsPerInchY() > 0)
        return screen->logicalDotsPerInchY();
    return 96.0;
}

// One pass of a moving-average blur along rows (`horizontal`) or columns of one byte channel.
void boxPass(uchar* data, int width, int height, qsizetype stride, int step, int channel, int radius, bool horizontal)
{
    // `step` is the distance in bytes between neighbouring pixels and `channel` the byte within a
    // pixel. The sum slides along the line, so the cost does not grow with the radius.
    if (radius <= 0)
        return;
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    // The results overwrite the picture in place, while the sliding sum still has to subtract
    // original values, so each line is copied first.
    std::vector<uchar> line(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar& {
            return horizontal ? data[l * stride + static_cast<qsizetype>(i) * step + channel]
                              : data[static_cast<qsizetype>(i) * stride + static_cast<qsizetype>(l) * step + channel];
        };
        for (int i = 0; i < length; ++i)
            line[static_cast<size_t>(i)] = at(i);
        // Outside the picture counts as empty.
        int sum = 0;
        for (int i = 0; i <= std::min(radius, length - 1); ++i)
            sum += line[static_cast<size_t>(i)];
        for (int i = 0; i < length; ++i) {
            // Dividing by the full window even at the ends is what makes the outside count as
            // empty: edges fade out there.
            at(i) = static_cast<uchar>(sum / window);
            const int add = i + radius + 1;
            const int drop = i - radius;
            if (add < length)
                sum += line[static_cast<size_t>(add)];
            if (drop >= 0)
                sum -= line[static_cast<size_t>(drop)];
        }
    }
}

// Three box passes per direction approximate a Gaussian of `sigma`.
void blurChannels(QImage& image, qreal sigma, int step, int channels)
{
    if (sigma <= 0.2 || image.isNull())
        return;
    // The box width whose three passes have the variance of the Gaussian. Sigma 3 gives sqrt(37),
    // about 6.08, so the radius is lround(2.54) = 3 and the window 7 pixels wide.
    const qreal ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    const int radius = std::max(1, static_cast<int>(std::lround((ideal - 1.0) / 2.0)));
    uchar* data = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int pass = 0; pass < 3; ++pass) {
        for (int c = 0; c < channels; ++c) {
            boxPass(data, image.width(), image.height(), stride, step, c, radius, true);
            boxPass(data, image.width(), image.height(), stride, step, c, radius, false);
        }
    }
}

// Holds a grab from the moment it is asked for until it reports. The scene graph fills it during
// the next frame, on the render thread where there is one, and deletes nothing it writes to; so
// whoever asked for it (an effect whose modal closed in the same click, a newer grab replacing it)
// must not be its last owner before then. A child of the window: a window that goes away before
// its next frame takes its unfinished grabs along.
class PendingGrab : public QObject {
public:
    PendingGrab(QSharedPointer<QQuickItemGrabResult> grab, QObject* window) : QObject(window), m_grab(std::move(grab))
    {
        // deleteLater() waits for the event loop, so the other slot connected to `ready`, in
        // refresh(), can still read the picture.
        connect(m_grab.data(), &QQuickItemGrabResult::ready, this, &QObject::deleteLater);
    }

private:
    QSharedPointer<QQuickItemGrabResult> m_grab;
};

} // namespace

PaintedEffect::PaintedEffect(QQuickItem* parent) : RasterItem(parent)
{
    setAntialiasing(true);
    setFillColor(Qt::transparent);
    // The setters only emit `changed`; this connection is what turns that into a repaint.
    connect(this, &PaintedEffect::changed, this, [this] { update(); });
}

void PaintedEffect::blurAlpha(QImage& alpha8, qreal sigma)
{
    // One byte per pixel is assumed, so the image must be Alpha8.
    blurChannels(alpha8, sigma, 1, 1);
}

void PaintedEffect::touch()
{
    emit changed();
}

// An equal value returns early, so a binding that evaluates to the same result causes neither a
// signal nor a repaint.
#define ZELVO_SETTER(Type, name, member)                                                                             \
    void PaintedEffect::name(Type v)                                                                               \
    {                                                                                                              \
        if (member == v)                                                                                           \
            return;                                                                                                \
        member = v;                                                                                                \
        touch();                                                                                                   \
    }

ZELVO_SETTER(Shape, setShape, m_shape)
ZELVO_SETTER(qreal, setMargin, m_margin)
ZELVO_SETTER(qreal, setRadius, m_radius)
ZELVO_SETTER(const QColor&, setColor, m_color)
ZELVO_SETTER(const QVariantList&, setGradient, m_gradient)
ZELVO_SETTER(const QVariantList&, setStops, m_stops)
ZELVO_SETTER(bool, setRadial, m_radial)
ZELVO_SETTER(QPointF, setStart, m_start)
ZELVO_SETTER(QPointF, setEnd, m_end)
ZELVO_SETTER(qreal, setRadialRadius, m_radialRadius)
ZELVO_SETTER(const QColor&, setBorderColor, m_borderColor)
ZELVO_SETTER(qreal, setBorderWidth, m_borderWidth)
ZELVO_SETTER(bool, setBorderCentered, m_borderCentered)
ZELVO_SETTER(bool, setBorderFade, m_borderFade)
ZELVO_SETTER(QPointF, setBorderFadeFrom, m_borderFadeFrom)
ZELVO_SETTER(QPointF, setBorderFadeTo, m_borderFadeTo)
ZELVO_SETTER(const QColor&, setShadowColor, m_shadowColor)
ZELVO_SETTER(qreal, setShadowRadius, m_shadowRadius)
ZELVO_SETTER(QPointF, setShadowOffset, m_shadowOffset)
ZELVO_SETTER(qreal, setArcFrom, m_arcFrom)
ZELVO_SETTER(qreal, setArcTo, m_arcTo)
ZELVO_SETTER(const QString&, setText, m_text)
ZELVO_SETTER(const QFont&, setFont, m_font)
ZELVO_SETTER(int, setAlignment, m_alignment)
ZELVO_SETTER(qreal, setBlur, m_blur)
ZELVO_SETTER(qreal, setClipRadius, m_clipRadius)
ZELVO_SETTER(bool, setDither, m_dither)

#undef ZELVO_SETTER

void PaintedEffect::setSource(QQuickItem* v)
{
    if (m_source == v)
        return;
    m_source = v;
    // The old picture shows the former source. Until a refresh() delivers a new one,
    // paintBackdrop() draws nothing.
    m_backdrop = QImage();
    touch();
}

void PaintedEffect::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    RasterItem::geometryChange(newGeometry, oldGeometry);
    // Only renews a picture that already exists; the first one has to be asked for through
    // refresh(). A move alone takes no new grab, because paintBackdrop() works out the position
    // whenever it paints.
    if (m_shape == Backdrop && newGeometry.size() != oldGeometry.size() && !m_backdrop.isNull())
        refresh();
}

QRectF PaintedEffect::shapeRect() const
{
    // The margin leaves room inside the item for the shadow. An item of 100 by 40 with margin 12
    // has its shape at (12, 12), 76 by 16. Too large a margin gives a negative size, for which
    // shapePath() returns an empty path.
    return QRectF(0, 0, width(), height()).adjusted(m_margin, m_margin, -m_margin, -m_margin);
}

QPainterPath PaintedEffect::shapePath(const QRectF& rect) const
{
    QPainterPath path;
    // Besides skipping useless work, this keeps the upper bound of the clamp below from dropping
    // under its lower bound of 0.
    if (rect.width() <= 0 || rect.height() <= 0)
        return path;
    if (m_shape == Ellipse) {
        path.addEllipse(rect);
    } else {
        // At most half the shorter side: a radius of 999 on 80 by 20 becomes 10, which gives a
        // pill.
        const qreal r = std::clamp(m_radius, 0.0, std::min(rect.width(), rect.height()) / 2.0);
        path.addRoundedRect(rect, r, r);
    }
    return path;
}

// Needs at least two colours, since the even spacing divides by n - 1. fillBrush() and paintFill()
// deal with shorter lists before they call this.
std::vector<std::pair<qreal, QColor>> PaintedEffect::gradientStops() const
{
    std::vector<std::pair<qreal, QColor>> stops;
    const qsizetype n = m_gradient.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Positions count only when there is one for each colour; otherwise the colours are spread
        // evenly, three of them at 0, 0.5 and 1.
        const qreal at = m_stops.size() == n ? m_stops[i].toReal() : static_cast<qreal>(i) / static_cast<qreal>(n - 1);
        stops.emplace_back(std::clamp(at, 0.0, 1.0), colorOf(m_gradient[i]));
    }
    return stops;
}

QBrush PaintedEffect::fillBrush(const QRectF& rect) const
{
    if (m_gradient.isEmpty())
        return QBrush(m_color);
    if (m_gradient.size() == 1)
        return QBrush(colorOf(m_gradient.constFirst()));
    QGradientStops stops;
    for (const auto& [at, colour] : gradientStops())
        stops.append({at, colour});
    // Gradient points are fractions of the rectangle, so (0.5, 0) is the middle of its top edge.
    // The radial radius is not: it is a length in item units.
    auto unit = [&rect](QPointF u) { return QPointF(rect.x() + u.x() * rect.width(), rect.y() + u.y() * rect.height()); };
    if (m_radial) {
        QRadialGradient g(unit(m_start), std::max<qreal>(m_radialRadius, 0.01));
        g.setStops(stops);
        return QBrush(g);
    }
    QLinearGradient g(unit(m_start), unit(m_end));
    g.setStops(stops);
    return QBrush(g);
}

QFont PaintedEffect::pixelFont(const QPaintDevice* device) const
{
    QFont f = m_font;
    if (!device)
        return f;
    // Goes through pixels as measured on the primary screen: 12 pt at 96 dpi is 16 px, which for a
    // device of 72 dpi is written as 16 pt. A font sized in pixels reports no point size, so its
    // pixel size is taken directly.
    const qreal px = f.pointSizeF() > 0 ? f.pointSizeF() * screenDpi() / 72.0 : f.pixelSize();
    const qreal deviceDpi = device->logicalDpiY() > 0 ? device->logicalDpiY() : 96.0;
    f.setPointSizeF(px * 72.0 / deviceDpi);
    return f;
}

qreal PaintedEffect::implicitTextWidth() const
{
    return m_text.isEmpty() ? 0 : QFontMetricsF(m_font).horizontalAdvance(m_text);
}

qreal PaintedEffect::implicitTextHeight() const
{
    // Without the check an empty text would still claim the height of a line.
    return m_text.isEmpty() ? 0 : QFontMetricsF(m_font).height();
}

void PaintedEffect::paintShadow(QPainter* p, const QRectF& rect)
{
    if (m_shadowColor.alpha() == 0 || (m_shape != RoundedRect && m_shape != Ellipse) || rect.isEmpty())
        return;
    // In whole-pixel radii: an animated shadow (a card lifting under the pointer) then passes
    // through a few pictures the cache keeps, instead of being blurred anew at every frame.
    const qreal sigma = std::round(std::max<qreal>(m_shadowRadius, 0)) / 2.0;
    // Room for the blur to run out on every side. Radius 24 gives sigma 12 and a pad of 37.
    const int pad = static_cast<int>(std::ceil(3.0 * sigma)) + 1;
    // A wide blur is made on a smaller picture, so the sigma actually applied never exceeds 3.
    // With sigma 12 the scale is 0.25, and a card of 200 by 100 is blurred at 69 by 44 instead of
    // 274 by 174.
    const qreal scale = sigma > 3.0 ? 3.0 / sigma : 1.0;
    // Everything that shapes the picture must be part of the key, or items would share a wrong
    // shadow. The offset is left out because it only moves the finished picture, so cards that
    // differ in offset alone share one.
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(m_radius)
                            .arg(static_cast<int>(m_shape))
                            .arg(sigma)
                            .arg(m_shadowColor.name(QColor::HexArgb));
    if (key != m_shadowKey || m_shadowCache.isNull()) {
        m_shadowCache = sharedShadow(key, [&] {
            const QSize size(std::max(1, static_cast<int>(std::ceil((rect.width() + 2 * pad) * scale))),
                             std::max(1, static_cast<int>(std::ceil((rect.height() + 2 * pad) * scale))));
            QImage mask(size, QImage::Format_ARGB32_Premultiplied);
            mask.fill(Qt::transparent);
            {
                // The inner block ends the painter before the picture is read.
                QPainter mp(&mask);
                mp.setRenderHint(QPainter::Antialiasing);
                mp.scale(scale, scale);
                mp.fillPath(shapePath(QRectF(pad, pad, rect.width(), rect.height())), Qt::black);
            }
            QImage alpha = mask.convertToFormat(QImage::Format_Alpha8);
            blurAlpha(alpha, sigma * scale);
            QImage tinted(size, QImage::Format_ARGB32_Premultiplied);
            tinted.fill(m_shadowColor);
            {
                QPainter tp(&tinted);
                // Keeps the solid shadow colour only as far as the blurred mask is opaque, so the
                // mask's black never shows and the colour's own alpha is kept.
                tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                tp.drawImage(0, 0, alpha);
            }
            // Blurred small, kept at full size: painting it is then a plain copy, not a smooth scale.
            const QSize full(std::max(1, static_cast<int>(std::ceil(rect.width() + 2 * pad))),
                             std::max(1, static_cast<int>(std::ceil(rect.height() + 2 * pad))));
            return tinted.size() == full ? tinted : tinted.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        });
        m_shadowKey = key;
    }
    // On whole pixels, so an unscaled painter copies the picture as it is; half a pixel is nothing
    // in a blur.
    const QPointF at(std::round(rect.x() - pad + m_shadowOffset.x()), std::round(rect.y() - pad + m_shadowOffset.y()));
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->drawImage(QRectF(at, QSizeF(m_shadowCache.size())), m_shadowCache);
    p->restore();
}

void PaintedEffect::paintBorder(QPainter* p, const QRectF& rect)
{
    if (m_borderColor.alpha() == 0 || m_borderWidth <= 0)
        return;
    // A border that is not centred lies wholly inside the shape. With radius 10 and width 2 the
    // middle of the stroke runs 1 inside with radius 9, so its outer edge meets the shape's.
    const qreal inset = m_borderCentered ? 0.0 : m_borderWidth / 2.0;
    const QRectF edge = rect.adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    if (m_shape == Ellipse) {
        path.addEllipse(edge);
    } else {
        const qreal r = std::clamp(m_radius - inset, 0.0, std::min(edge.width(), edge.height()) / 2.0);
        path.addRoundedRect(edge, r, r);
    }
    QBrush brush(m_borderColor);
    if (m_borderFade) {
        // Measured on the shape and not on the inset edge, so the fade does not shift with the
        // border width.
        auto unit = [&rect](QPointF u) { return QPointF(rect.x() + u.x() * rect.width(), rect.y() + u.y() * rect.height()); };
        QLinearGradient g(unit(m_borderFadeFrom), unit(m_borderFadeTo));
        // The far end keeps the border's red, green and blue and loses only its alpha, so the fade
        // passes through no other colour.
        QColor clear = m_borderColor;
        clear.setAlpha(0);
        g.setColorAt(0, m_borderColor);
        g.setColorAt(1, clear);
        brush = QBrush(g);
    }
    p->strokePath(path, QPen(brush, m_borderWidth));
}

void PaintedEffect::paintText(QPainter* p, const QRectF& rect)
{
    if (m_text.isEmpty())
        return;
    const QFont f = pixelFont(p->device());
    const QFontMetricsF metrics(f);
    const qreal w = metrics.horizontalAdvance(m_text);
    const qreal h = metrics.height();
    // Left and top are the defaults when no other flag is set. Nothing is wrapped or shortened:
    // centred text that is too wide sticks out equally on both sides.
    qreal x = rect.x();
    if (m_alignment & Qt::AlignHCenter)
        x = rect.x() + (rect.width() - w) / 2;
    else if (m_alignment & Qt::AlignRight)
        x = rect.right() - w;
    qreal y = rect.y();
    if (m_alignment & Qt::AlignVCenter)
        y = rect.y() + (rect.height() - h) / 2;
    else if (m_alignment & Qt::AlignBottom)
        y = rect.bottom() - h;
    QPainterPath path;
    // addText() places the baseline, hence the ascent added to the top of the line. As a path the
    // letters can be filled with a gradient, which spans the text's own box and not the whole
    // item.
    path.addText(QPointF(x, y + metrics.ascent()), f, m_text);
    p->fillPath(path, fillBrush(QRectF(x, y, w, h)));
}

void PaintedEffect::paintArc(QPainter* p, const QRectF& rect)
{
    if (m_borderColor.alpha() == 0 || m_borderWidth <= 0)
        return;
    // Half the pen width, so the stroke stays inside the rectangle.
    const qreal inset = m_borderWidth / 2.0;
    const QRectF circle = rect.adjusted(inset, inset, -inset, -inset);
    QPen pen(m_borderColor, m_borderWidth);
    pen.setCapStyle(Qt::RoundCap);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // Both ends are fractions of a full turn, clockwise from three o'clock, and the end is never
    // before the start. From 0.25 to 0.75 starts at -1440 and spans -2880: from six o'clock by way
    // of nine to twelve.
    const qreal from = std::clamp(m_arcFrom, 0.0, 1.0);
    const qreal to = std::clamp(m_arcTo, from, 1.0);
    // Qt measures counter-clockwise from three o'clock in sixteenths of a degree.
    p->drawArc(circle, static_cast<int>(std::lround(-from * 360.0 * 16.0)),
               static_cast<int>(std::lround(-(to - from) * 360.0 * 16.0)));
}

void PaintedEffect::refresh()
{
    // Each early return here leaves the last picture in place.
    if (m_shape != Backdrop || !m_source || m_source->width() <= 0 || m_source->height() <= 0)
        return;
    QQuickWindow* window = m_source->window();
    // A hidden window renders no frame to take the picture from (and Qt warns about it).
    if (!window || !window->isVisible())
        return;
    // The blur becomes part of the stored picture, so a new blur value shows only after the next
    // refresh(). As with shadows, a strong blur works on a small picture: a source of 1200 by 800
    // with blur 24 is grabbed at 300 by 200 and blurred with sigma 3.
    const qreal sigma = std::max<qreal>(m_blur, 0) / 2.0;
    const qreal scale = sigma > 3.0 ? 3.0 / sigma : 1.0;
    const QSize size(std::max(1, static_cast<int>(m_source->width() * scale)),
                     std::max(1, static_cast<int>(m_source->height() * scale)));
    const QSharedPointer<QQuickItemGrabResult> grab = m_source->grabToImage(size);
    if (!grab)
        return;
    // Not a leak: the window is its parent, and it deletes itself once the grab is ready.
    new PendingGrab(grab, window);
    // Only the newest picture is wanted; the lambda holds no reference, so the effect closing
    // first never destroys the grab.
    QQuickItemGrabResult* pending = grab.data();
    m_grab = pending;
    connect(pending, &QQuickItemGrabResult::ready, this, [this, pending, sigma, scale] {
        // A newer refresh() has taken over and this result is out of date.
        if (m_grab != pending)
            return;
        m_grab = nullptr;
        // The blur below steps through four bytes per pixel, which this format guarantees. Being
        // premultiplied, it also lets each channel be averaged by itself without transparent
        // pixels tinting their neighbours.
        QImage image = pending->image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        blurChannels(image, sigma * scale, 4, 4);
        m_backdrop = image;
        update();
    });
}

void PaintedEffect::paintBackdrop(QPainter* p)
{
    if (m_backdrop.isNull() || !m_source)
        return;
    // Only the origin is mapped, so the item is taken to be neither scaled nor rotated against the
    // source.
    const QPointF origin = m_source->mapFromItem(this, QPointF(0, 0));
    // Taken from the real size of the picture, which is usually smaller than the source. With 300
    // by 200 for 1200 by 800, an item of 400 by 200 at (400, 100) copies the part at (100, 25),
    // 100 by 50.
    const qreal sx = m_backdrop.width() / m_source->width();
    const qreal sy = m_backdrop.height() / m_source->height();
    const QRectF from(origin.x() * sx, origin.y() * sy, width() * sx, height() * sy);
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->drawImage(QRectF(0, 0, width(), height()), m_backdrop, from);
    p->restore();
}

void PaintedEffect::paintFill(QPainter* p, const QRectF& rect)
{
    // A single colour has no bands to hide and gradientStops() needs two, so such fills take the
    // plain path.
    if (!m_dither || m_gradient.size() < 2) {
        p->fillPath(shapePath(rect), fillBrush(rect));
        return;
    }
    // The dithered picture is made in device pixels, one to one with the screen; scaling it
    // afterwards would smear the dither.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QSize size(std::max(1, static_cast<int>(std::ceil(width() * dpr))),
                     std::max(1, static_cast<int>(std::ceil(height() * dpr))));
    // Carries the antialiased outline of the shape, because paintGradients() itself fills the
    // whole picture.
    QImage coverage(size, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter cp(&coverage);
        cp.setRenderHint(QPainter::Antialiasing);
        cp.scale(dpr, dpr);
        cp.fillPath(shapePath(rect), Qt::black);
    }
    const auto stops = gradientStops();
    auto unit = [&rect, dpr](QPointF u) {
        return QPointF(rect.x() + u.x() * rect.width(), rect.y() + u.y() * rect.height()) * dpr;
    };
    const GradientLayer layer = m_radial ? GradientLayer::circle(stops, unit(m_start), m_radialRadius * dpr)
                                         : GradientLayer::linear(stops, unit(m_start), unit(m_end));
    // Needs no clearing first, since paintGradients() replaces every pixel.
    QImage flat(size, QImage::Format_ARGB32_Premultiplied);
    paintGradients(flat, {layer}, &coverage);
    // Makes the picture draw at its logical size: 400 pixels at a ratio of 2 cover 200 units.
    flat.setDevicePixelRatio(dpr);
    p->drawImage(QPointF(0, 0), flat);
}

void PaintedEffect::paint(QPainter* p)
{
    p->setRenderHint(QPainter::Antialiasing);
    // A negative radius means no clipping, while 0 clips to the plain bounds. The clip applies to
    // whatever shape follows, shadow included.
    if (m_clipRadius >= 0) {
        QPainterPath clip;
        const QRectF bounds(0, 0, width(), height());
        const qreal r = std::min(m_clipRadius, std::min(bounds.width(), bounds.height()) / 2.0);
        clip.addRoundedRect(bounds, r, r);
        p->setClipPath(clip);
    }
    const QRectF rect = shapeRect();
    switch (m_shape) {
    case RoundedRect:
    case Ellipse:
        // Back to front. The shadow is not cut out under the shape, so it shows through a
        // translucent fill.
        paintShadow(p, rect);
        paintFill(p, rect);
        paintBorder(p, rect);
        break;
    case Arc:
        paintArc(p, rect);
        break;
    case Text:
        paintText(p, rect);
        break;
    case Backdrop:
        paintBackdrop(p);
        break;
    case NoShape:
        break;
    }
}

} // namespace zelvo::app
