/*
 * Paints a gradient disc with glow, ring, pale centre and icon into the top-right corner of a
 * card, cut to the card's rounded shape. Setters store a value and emit changed only when it
 * differs, and the constructor ties that signal to a repaint. The paint order matters, as every
 * layer covers part of the one before.
 */
#include "presenters/CornerOrbItem.h"

#include "kit/Fonts.h"
#include "kit/Icons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace zelvo::app {

namespace {
// The glow's reach beyond the disc, like a shadow of radius 20.
constexpr qreal kGlowReach = 20;
} // namespace

CornerOrbItem::CornerOrbItem(QQuickItem* parent) : RasterItem(parent)
{
    setAntialiasing(true);
    connect(this, &CornerOrbItem::changed, this, [this] { update(); });
}

QRectF CornerOrbItem::discRect(qreal width)
{
    // For a width of 300 the disc spans x from 166 to 342 and y from -42 to 134, so 42 px lie
    // outside at the top and right.
    return QRectF(width - kSize + kReach, -kReach, kSize, kSize);
}

void CornerOrbItem::paint(QPainter* p)
{
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, width(), height()), m_cardRadius, m_cardRadius);
    // Set before the translation and scaling, so the clip stays at the card's edge while the orb
    // grows.
    p->setClipPath(card);

    const QRectF box = discRect(width());
    // Moves the origin to the disc's centre, so scaling leaves the centre in place and the shapes
    // below can use coordinates around 0.
    p->translate(box.center());
    p->scale(m_scale, m_scale);
    const QRectF disc(-kSize / 2, -kSize / 2, kSize, kSize);
    const qreal r = kSize / 2;

    // Glow: the disc's colour fading out over the reach of a soft shadow.
    if (m_glow.alpha() > 0) {
        QRadialGradient halo(QPointF(0, 0), r + kGlowReach);
        // The disc's edge as a share of the halo's radius: 88 / 108, about 0.81. Full colour holds
        // to 0.85 of that, about 75 px, so the fade begins beneath the disc and ends at 108 px.
        const qreal edge = r / (r + kGlowReach);
        QColor clear = m_glow;
        clear.setAlpha(0);
        halo.setColorAt(0, m_glow);
        halo.setColorAt(edge * 0.85, m_glow);
        halo.setColorAt(1, clear);
        p->setPen(Qt::NoPen);
        p->setBrush(halo);
        p->drawEllipse(QPointF(0, 0), r + kGlowReach, r + kGlowReach);
    }

    QLinearGradient fill(disc.topLeft(), disc.bottomRight());
    // Only the first and last colours are used: one entry gives a flat disc, an empty list a
    // transparent one.
    const QColor first = m_colors.isEmpty() ? QColor(Qt::transparent) : m_colors.first().value<QColor>();
    const QColor last = m_colors.isEmpty() ? first : m_colors.last().value<QColor>();
    fill.setColorAt(0, first);
    fill.setColorAt(1, last);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawEllipse(disc);

    // Ring of width 4 inside the disc's edge.
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(m_ring, 4));
    // A pen is centred on its outline, so insetting by half its width puts the ring's outer side
    // on the disc's edge.
    p->drawEllipse(disc.adjusted(2, 2, -2, -2));

    p->setPen(Qt::NoPen);
    p->setBrush(QColor(255, 255, 255, qRound(255 * 0.28)));
    p->drawEllipse(QPointF(0, 0), kInner / 2, kInner / 2);

    if (!m_symbol.isEmpty()) {
        // The icon family has to be available before a font is created from its name.
        Icons::ensureFont();
        QFont font(QString::fromLatin1(Fonts::iconFamily));
        // The icon font draws a symbol about as large as the system font would at this size.
        font.setPixelSize(qRound(42 * 1.22));
        p->setFont(font);
        p->setPen(m_iconColor);
        p->drawText(QRectF(-kInner / 2, -kInner / 2, kInner, kInner), Qt::AlignCenter, Icons::glyph(m_symbol));
    }
}

namespace {

// Takes a new property value; true when it changed.
template <class T>
bool store(T& member, const T& value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

void CornerOrbItem::setColors(const QVariantList& colors)
{
    if (store(m_colors, colors))
        emit changed();
}

void CornerOrbItem::setGlow(const QColor& color)
{
    if (store(m_glow, color))
        emit changed();
}

void CornerOrbItem::setRing(const QColor& color)
{
    if (store(m_ring, color))
        emit changed();
}

void CornerOrbItem::setSymbol(const QString& symbol)
{
    if (store(m_symbol, symbol))
        emit changed();
}

void CornerOrbItem::setIconColor(const QColor& color)
{
    if (store(m_iconColor, color))
        emit changed();
}

void CornerOrbItem::setOrbScale(qreal scale)
{
    // Tolerates floating-point noise, so an animation step that changes nothing visible causes no
    // repaint.
    if (!qFuzzyCompare(scale, m_scale)) {
        m_scale = scale;
        emit changed();
    }
}

void CornerOrbItem::setCardRadius(qreal radius)
{
    if (!qFuzzyCompare(radius, m_cardRadius)) {
        m_cardRadius = radius;
        emit changed();
    }
}

} // namespace zelvo::app
