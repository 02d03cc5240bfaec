#include "kit/RasterItem.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace zelvo::app {

RasterItem::RasterItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void RasterItem::update()
{
    m_dirty = true;
    QQuickItem::update();
}

void RasterItem::setOpaquePainting(bool opaque)
{
    if (opaque != m_opaque) {
        m_opaque = opaque;
        update();
    }
}

void RasterItem::setFillColor(const QColor& color)
{
    if (color != m_fill) {
        m_fill = color;
        update();
    }
}

void RasterItem::render(QImage& picture)
{
    picture.fill(m_opaque ? m_fill.rgba() : qPremultiply(m_fill.rgba()));
    QPainter painter(&picture);
    if (antialiasing())
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    paint(&painter);
}

QSGNode* RasterItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(old);
    QQuickWindow* win = window();
    const qreal dpr = win ? win->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(static_cast<int>(std::ceil(width() * dpr)), static_cast<int>(std::ceil(height() * dpr)));
    if (!win || pixels.isEmpty()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = win->createImageNode();
        node->setOwnsTexture(true);
        m_dirty = true;
    }
    if (m_dirty || !node->texture() || node->texture()->textureSize() != pixels) {
        QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(dpr);
        render(picture);
        // The window copies the picture into its texture; ours goes when this scope ends.
        node->setTexture(win->createTextureFromImage(
            picture, m_opaque ? QQuickWindow::CreateTextureOptions() : QQuickWindow::TextureHasAlphaChannel));
        m_dirty = false;
    }
    node->setRect(boundingRect());
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}

void RasterItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void RasterItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        update();
}

} // namespace zelvo::app
