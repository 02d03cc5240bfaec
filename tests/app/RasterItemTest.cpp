// Items painted into a picture that becomes their texture: they repaint when asked or resized,
// keep painting at the device pixel ratio, and draw nothing while they have no size.
#include "kit/RasterItem.h"

#include <QPainter>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace zelvo::app;

namespace {

// Fills itself with one colour and counts its paints.
class SolidItem : public RasterItem {
public:
    using RasterItem::RasterItem;
    void paint(QPainter* painter) override
    {
        ++paints;
        painter->fillRect(QRectF(0, 0, width(), height()), colour);
    }
    void setColour(const QColor& c)
    {
        colour = c;
        update();
    }
    QColor colour = Qt::red;
    int paints = 0;
};

struct Scene {
    QQuickWindow window;
    SolidItem* item = nullptr;
    Scene()
    {
        window.resize(120, 80);
        window.setColor(Qt::black);
        item = new SolidItem(window.contentItem());
        item->setSize(QSizeF(40, 30));
        window.show();
    }
    QColor at(int x, int y)
    {
        const QImage shot = window.grabWindow();
        const qreal dpr = shot.devicePixelRatio();
        return shot.pixelColor(int(x * dpr), int(y * dpr));
    }
};

} // namespace

TEST(RasterItem, RepaintsWhenAskedOrResizedAndOnlyThen)
{
    Scene scene;
    EXPECT_EQ(scene.at(20, 15), QColor(Qt::red));
    EXPECT_EQ(scene.at(60, 15), QColor(Qt::black));
    const int first = scene.item->paints;
    EXPECT_GE(first, 1);

    // A frame with nothing changed reuses the texture.
    scene.window.update();
    EXPECT_EQ(scene.at(20, 15), QColor(Qt::red));
    EXPECT_EQ(scene.item->paints, first);

    scene.item->setColour(Qt::blue);
    EXPECT_EQ(scene.at(20, 15), QColor(Qt::blue));
    EXPECT_EQ(scene.item->paints, first + 1);

    // The grown item is painted over its whole new size, not stretched from the old picture.
    scene.item->setSize(QSizeF(100, 60));
    EXPECT_EQ(scene.at(90, 55), QColor(Qt::blue));
    EXPECT_EQ(scene.item->paints, first + 2);
}

TEST(RasterItem, NoSizeMeansNothingDrawnAndNoPaint)
{
    Scene scene;
    scene.item->setSize(QSizeF(0, 0));
    const int before = scene.item->paints;
    EXPECT_EQ(scene.at(5, 5), QColor(Qt::black));
    EXPECT_EQ(scene.item->paints, before);
    scene.item->setSize(QSizeF(10, 10));
    EXPECT_EQ(scene.at(5, 5), QColor(Qt::red));
}

TEST(RasterItem, OpaqueItemsStartFromTheirFillColour)
{
    Scene scene;
    // Paints only half of itself: the rest shows the fill colour, opaque, not the window behind.
    struct Half : SolidItem {
        using SolidItem::SolidItem;
        void paint(QPainter* painter) override { painter->fillRect(QRectF(0, 0, width() / 2, height()), colour); }
    };
    auto* half = new Half(scene.window.contentItem());
    half->setPosition(QPointF(60, 0));
    half->setSize(QSizeF(40, 30));
    half->setOpaquePainting(true);
    half->setFillColor(Qt::green);
    EXPECT_EQ(scene.at(65, 10), QColor(Qt::red));
    EXPECT_EQ(scene.at(95, 10), QColor(Qt::green));
    // Not opaque with a clear fill: the window shows through the unpainted half.
    half->setOpaquePainting(false);
    half->setFillColor(Qt::transparent);
    EXPECT_EQ(scene.at(95, 10), QColor(Qt::black));
}
