#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QQuickItemGrabResult>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "kit/RasterItem.h"

#include <utility>
#include <vector>

namespace zelvo::app {

// The effects the scene graph's software renderer cannot draw, painted with QPainter so they
// look the same on screen and in offscreen screenshots: glows and soft shadows, diagonal and
// off-centre radial gradients, borders faded by a gradient mask, gradient text, arcs, a blurred
// backdrop, and clipping to rounded corners.
//
// The shape fills the item inset by `margin` (room for a glow or shadow). Painting order: shadow,
// fill, border, then the text or arc. With `clipRadius` >= 0 everything is clipped to the item's
// own rectangle with that corner radius.
class PaintedEffect : public zelvo::app::RasterItem { // qualified: the QML type registrar matches base classes by full name
    Q_OBJECT
    QML_ELEMENT

public:
    enum Shape { RoundedRect, Ellipse, Arc, Text, Backdrop, NoShape };
    Q_ENUM(Shape)

private:
    Q_PROPERTY(Shape shape READ shape WRITE setShape NOTIFY changed)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY changed)
    // Corner radius of the rounded rectangle; at least half the shorter side makes a capsule.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    // A flat fill, used when `gradient` is empty.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    // Colours of a gradient fill, spread evenly unless `stops` gives their positions.
    Q_PROPERTY(QVariantList gradient READ gradient WRITE setGradient NOTIFY changed)
    Q_PROPERTY(QVariantList stops READ stops WRITE setStops NOTIFY changed)
    // Radial instead of linear. Linear runs from `start` to `end`; radial is centred at `start`
    // and reaches `radialRadius` pixels. Both points are unit points of the shape's rectangle.
    Q_PROPERTY(bool radial READ radial WRITE setRadial NOTIFY changed)
    Q_PROPERTY(QPointF start READ start WRITE setStart NOTIFY changed)
    Q_PROPERTY(QPointF end READ end WRITE setEnd NOTIFY changed)
    Q_PROPERTY(qreal radialRadius READ radialRadius WRITE setRadialRadius NOTIFY changed)
    // Border (drawn inside the edge unless `borderCentered`), or the arc's line.
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY changed)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY changed)
    Q_PROPERTY(bool borderCentered READ borderCentered WRITE setBorderCentered NOTIFY changed)
    // With `borderFade`, the border is opaque at `borderFadeFrom` and clear from `borderFadeTo` on
    // (unit points of the shape's rectangle), so only part of the edge shows.
    Q_PROPERTY(bool borderFade READ borderFade WRITE setBorderFade NOTIFY changed)
    Q_PROPERTY(QPointF borderFadeFrom READ borderFadeFrom WRITE setBorderFadeFrom NOTIFY changed)
    Q_PROPERTY(QPointF borderFadeTo READ borderFadeTo WRITE setBorderFadeTo NOTIFY changed)
    // Soft shadow or glow of the shape: blur radius and offset in pixels; clear draws none.
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor NOTIFY changed)
    Q_PROPERTY(qreal shadowRadius READ shadowRadius WRITE setShadowRadius NOTIFY changed)
    Q_PROPERTY(QPointF shadowOffset READ shadowOffset WRITE setShadowOffset NOTIFY changed)
    // Arc: the part of the circle from `arcFrom` to `arcTo` (fractions of a turn from the top,
    // clockwise), stroked with `borderColor` at `borderWidth` with round caps.
    Q_PROPERTY(qreal arcFrom READ arcFrom WRITE setArcFrom NOTIFY changed)
    Q_PROPERTY(qreal arcTo READ arcTo WRITE setArcTo NOTIFY changed)
    // Text filled with the gradient (or `color`), aligned by `alignment` in the shape's rectangle.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY changed)
    Q_PROPERTY(int alignment READ alignment WRITE setAlignment NOTIFY changed)
    // Backdrop: a blurred picture of `source` (taken when `refresh` is called or the source
    // resizes) drawn where this item lies over it.
    Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY changed)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(qreal clipRadius READ clipRadius WRITE setClipRadius NOTIFY changed)
    // Composes the fill at 16 bits per channel and dithers it down, so wide, faint gradients show
    // no bands.
    Q_PROPERTY(bool dither READ dither WRITE setDither NOTIFY changed)
    Q_PROPERTY(qreal implicitTextWidth READ implicitTextWidth NOTIFY changed)
    Q_PROPERTY(qreal implicitTextHeight READ implicitTextHeight NOTIFY changed)

public:
    explicit PaintedEffect(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    // Takes a new picture of the backdrop's source.
    Q_INVOKABLE void refresh();

    Shape shape() const { return m_shape; }
    void setShape(Shape v);
    qreal margin() const { return m_margin; }
    void setMargin(qreal v);
    qreal radius() const { return m_radius; }
    void setRadius(qreal v);
    QColor color() const { return m_color; }
    void setColor(const QColor& v);
    QVariantList gradient() const { return m_gradient; }
    void setGradient(const QVariantList& v);
    QVariantList stops() const { return m_stops; }
    void setStops(const QVariantList& v);
    bool radial() const { return m_radial; }
    void setRadial(bool v);
    QPointF start() const { return m_start; }
    void setStart(QPointF v);
    QPointF end() const { return m_end; }
    void setEnd(QPointF v);
    qreal radialRadius() const { return m_radialRadius; }
    void setRadialRadius(qreal v);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& v);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal v);
    bool borderCentered() const { return m_borderCentered; }
    void setBorderCentered(bool v);
    bool borderFade() const { return m_borderFade; }
    void setBorderFade(bool v);
    QPointF borderFadeFrom() const { return m_borderFadeFrom; }
    void setBorderFadeFrom(QPointF v);
    QPointF borderFadeTo() const { return m_borderFadeTo; }
    void setBorderFadeTo(QPointF v);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor& v);
    qreal shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(qreal v);
    QPointF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(QPointF v);
    qreal arcFrom() const { return m_arcFrom; }
    void setArcFrom(qreal v);
    qreal arcTo() const { return m_arcTo; }
    void setArcTo(qreal v);
    QString text() const { return m_text; }
    void setText(const QString& v);
    QFont font() const { return m_font; }
    void setFont(const QFont& v);
    int alignment() const { return m_alignment; }
    void setAlignment(int v);
    QQuickItem* source() const { return m_source; }
    void setSource(QQuickItem* v);
    qreal blur() const { return m_blur; }
    void setBlur(qreal v);
    qreal clipRadius() const { return m_clipRadius; }
    void setClipRadius(qreal v);
    bool dither() const { return m_dither; }
    void setDither(bool v);
    qreal implicitTextWidth() const;
    qreal implicitTextHeight() const;

    // A soft copy of an alpha mask: Gaussian-like blur of `sigma` pixels (three box passes).
    static void blurAlpha(QImage& alpha8, qreal sigma);

signals:
    void changed();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QRectF shapeRect() const;
    QPainterPath shapePath(const QRectF& rect) const;
    // The gradient's colours with their positions: `stops` when it gives one per colour, else evenly.
    std::vector<std::pair<qreal, QColor>> gradientStops() const;
    QBrush fillBrush(const QRectF& rect) const;
    QFont pixelFont(const QPaintDevice* device) const;
    void paintShadow(QPainter* p, const QRectF& rect);
    void paintBorder(QPainter* p, const QRectF& rect);
    void paintText(QPainter* p, const QRectF& rect);
    void paintArc(QPainter* p, const QRectF& rect);
    void paintBackdrop(QPainter* p);
    void paintFill(QPainter* p, const QRectF& rect);
    void touch();

    Shape m_shape = RoundedRect;
    qreal m_margin = 0;
    qreal m_radius = 0;
    QColor m_color = Qt::transparent;
    QVariantList m_gradient;
    QVariantList m_stops;
    bool m_radial = false;
    QPointF m_start{0, 0};
    QPointF m_end{1, 1};
    qreal m_radialRadius = 100;
    QColor m_borderColor = Qt::transparent;
    qreal m_borderWidth = 0;
    bool m_borderCentered = false;
    bool m_borderFade = false;
    QPointF m_borderFadeFrom{0.5, 0};
    QPointF m_borderFadeTo{0.5, 0.08};
    QColor m_shadowColor = Qt::transparent;
    qreal m_shadowRadius = 0;
    QPointF m_shadowOffset{0, 0};
    qreal m_arcFrom = 0;
    qreal m_arcTo = 1;
    QString m_text;
    QFont m_font;
    int m_alignment = Qt::AlignCenter;
    QPointer<QQuickItem> m_source;
    qreal m_blur = 20;
    qreal m_clipRadius = -1;
    bool m_dither = false;

    // The blurred shadow of the last paint, reused while nothing it depends on changed.
    QImage m_shadowCache;
    QString m_shadowKey;
    QImage m_backdrop;
    // The newest grab asked for, until it reports.
    QPointer<QQuickItemGrabResult> m_grab;
};

} // namespace zelvo::app
