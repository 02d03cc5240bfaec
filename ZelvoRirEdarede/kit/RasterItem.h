#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace zelvo::app {

class RasterBatch;

// An item drawn with QPainter into a picture that becomes its texture, as QQuickPaintedItem does,
// but holding one picture instead of two: the software renderer's painted node keeps a blank copy
// of every painted item's picture besides the painted one. The picture is made afresh for each
// repaint and handed to the scene graph, so the item keeps nothing of its own between paints.
class RasterItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit RasterItem(QQuickItem* parent = nullptr);
    ~RasterItem() override;

    // Paints the item in logical pixels; the painter is scaled to the device pixel ratio. Items that
    // draw their picture themselves override render() instead.
    virtual void paint(QPainter*) {}

    // Asks for a repaint at the next frame.
    void update();

    bool opaquePainting() const { return m_opaque; }
    void setOpaquePainting(bool opaque);
    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor& color);

protected:
    // Draws the whole picture, sized in device pixels with its device pixel ratio set. The default
    // fills it with the fill colour and hands a painter to paint().
    virtual void render(QImage& picture);

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    friend class RasterBatch;
    // The picture's size in device pixels and its ratio; empty without a window.
    QSize pixelSize(qreal* dpr = nullptr) const;
    // Paints the picture the next updatePaintNode() takes, on whichever thread calls it.
    void paintAhead();

    QPointer<RasterBatch> m_batch;
    QImage m_ahead;
    bool m_dirty = true;
    bool m_opaque = false;
    QColor m_fill = Qt::transparent;
};

} // namespace zelvo::app
