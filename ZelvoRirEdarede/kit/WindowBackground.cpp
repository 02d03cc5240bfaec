/*
 * Keeps two colours and a list of glows, and composes them into the item's picture as gradient
 * layers. A setter that receives a different value emits changed(), which the constructor ties to
 * update(), so setting an equal value causes no repaint.
 */
#include "kit/WindowBackground.h"

#include "kit/GradientRaster.h"

#include <QVariantMap>

namespace zelvo::app {

WindowBackground::WindowBackground(QQuickItem* parent) : RasterItem(parent)
{
    setOpaquePainting(true);
    connect(this, &WindowBackground::changed, this, [this] { update(); });
}

void WindowBackground::setTopColor(const QColor& v)
{
    if (v != m_top) {
        m_top = v;
        emit changed();
    }
}

void WindowBackground::setBottomColor(const QColor& v)
{
    if (v != m_bottom) {
        m_bottom = v;
        emit changed();
    }
}

void WindowBackground::setGlows(const QVariantList& v)
{
    if (v != m_glows) {
        m_glows = v;
        emit changed();
    }
}

void WindowBackground::render(QImage& picture)
{
    const qreal dpr = picture.devicePixelRatio();
    const QSize size = picture.size();
    std::vector<GradientLayer> layers;
    // Layer geometry is in device pixels, taken from the picture's real size.
    layers.push_back(GradientLayer::linear({{0.0, m_top}, {1.0, m_bottom}}, QPointF(0, 0), QPointF(size.width(), size.height())));
    for (const QVariant& entry : m_glows) {
        const QVariantMap glow = entry.toMap();
        const QColor colour = glow.value(QStringLiteral("color")).value<QColor>();
        // The outer stop keeps the glow's own colour at zero alpha, so only the opacity falls
        // towards the edge and not the hue.
        QColor clear = colour;
        clear.setAlphaF(0);
        // The centre scales with the picture, the radius only with the pixel ratio: at ratio 2 and
        // 1600 pixels wide, x 0.5 gives 800 and radius 200 gives 400.
        const QPointF centre(glow.value(QStringLiteral("x")).toReal() * size.width(), glow.value(QStringLiteral("y")).toReal() * size.height());
        layers.push_back(GradientLayer::circle({{0.0, colour}, {1.0, clear}}, centre, glow.value(QStringLiteral("radius")).toReal() * dpr));
    }
    paintGradients(picture, layers);
}

} // namespace zelvo::app
