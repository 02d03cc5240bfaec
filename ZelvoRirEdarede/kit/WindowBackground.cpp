#include "kit/WindowBackground.h"

#include "kit/GradientRaster.h"

#include <QPainter>
#include <QVariantMap>

#include <cmath>

namespace zelvo::app {

WindowBackground::WindowBackground(QQuickItem* parent) : QQuickPaintedItem(parent)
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

void WindowBackground::paint(QPainter* painter)
{
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize size(std::max(1, static_cast<int>(std::ceil(width() * dpr))),
                     std::max(1, static_cast<int>(std::ceil(height() * dpr))));
    if (m_picture.size() != size || m_picture.format() != QImage::Format_ARGB32_Premultiplied)
        m_picture = QImage(size, QImage::Format_ARGB32_Premultiplied);

    std::vector<GradientLayer> layers;
    layers.push_back(GradientLayer::linear({{0.0, m_top}, {1.0, m_bottom}}, QPointF(0, 0), QPointF(size.width(), size.height())));
    for (const QVariant& entry : m_glows) {
        const QVariantMap glow = entry.toMap();
        const QColor colour = glow.value(QStringLiteral("color")).value<QColor>();
        QColor clear = colour;
        clear.setAlphaF(0);
        const QPointF centre(glow.value(QStringLiteral("x")).toReal() * size.width(), glow.value(QStringLiteral("y")).toReal() * size.height());
        layers.push_back(GradientLayer::circle({{0.0, colour}, {1.0, clear}}, centre, glow.value(QStringLiteral("radius")).toReal() * dpr));
    }
    paintGradients(m_picture, layers);
    m_picture.setDevicePixelRatio(dpr);
    painter->drawImage(QPointF(0, 0), m_picture);
}

} // namespace zelvo::app
