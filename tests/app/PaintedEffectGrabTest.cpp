// The blurred backdrop of a modal takes its picture of the window with an asynchronous grab that
// the scene graph fills during the next frame. The grab must outlive whoever asked for it until
// it reports: a modal closed by the click that opened it used to destroy its pending grab, which
// a render thread could still be writing into (a crash on a desktop), and every grab that did
// report kept itself alive through its own connection.
#include "kit/PaintedEffect.h"
#include "kit/RasterItem.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

#include "OneCore.h"
#include "support/Task.h"

#include <gtest/gtest.h>

using namespace zelvo::app;

namespace {

// A window that tells how many grabs wait for its next frame: each pending grab listens to the
// window's synchronisation until it has its picture.
class CountingWindow : public QQuickWindow {
public:
    int pendingGrabs() const { return receivers(SIGNAL(beforeSynchronizing())); }
};

class Solid : public RasterItem {
public:
    Solid(QQuickItem* parent, QColor colour) : RasterItem(parent), colour(colour) {}
    void paint(QPainter* painter) override { painter->fillRect(QRectF(0, 0, width(), height()), colour); }
    QColor colour;
};

// A red source under an opaque blue cover, and the backdrop over both: only the backdrop's
// picture of the source shows red.
struct Scene {
    CountingWindow window;
    QQuickItem* source = nullptr;
    QPointer<PaintedEffect> effect;
    Scene()
    {
        window.resize(200, 120);
        window.setColor(Qt::darkBlue);
        source = new Solid(window.contentItem(), Qt::red);
        source->setSize(QSizeF(200, 120));
        (new Solid(window.contentItem(), Qt::blue))->setSize(QSizeF(200, 120));
        effect = new PaintedEffect(window.contentItem());
        effect->setSize(QSizeF(100, 60));
        effect->setShape(PaintedEffect::Backdrop);
        effect->setSource(source);
        effect->setBlur(24);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // One frame, then the events it posted (the grab's report, deferred deletions).
    void frame()
    {
        window.grabWindow();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST(PaintedEffectGrab, APendingGrabOutlivesTheEffectThatAskedForIt)
{
    Scene scene;
    const int before = scene.window.pendingGrabs();
    scene.effect->refresh();
    ASSERT_EQ(scene.window.pendingGrabs(), before + 1) << "the refresh asked for no grab";

    // The modal closes before the next frame: the grab stays for the scene graph to fill.
    delete scene.effect;
    EXPECT_EQ(scene.window.pendingGrabs(), before + 1) << "the grab was destroyed while the next frame may fill it";

    // Once it has its picture, it goes.
    scene.frame();
    EXPECT_TRUE(zelvo::app::waitUntil([&] {
        scene.frame();
        return scene.window.pendingGrabs() == before;
    }, 10000));
}

TEST(PaintedEffectGrab, ANewerGrabReplacesAPendingOneAndTheBackdropComesFromIt)
{
    Scene scene;
    const int before = scene.window.pendingGrabs();
    scene.effect->refresh();
    scene.effect->refresh();
    EXPECT_EQ(scene.window.pendingGrabs(), before + 2) << "the replaced grab was dropped while pending";
    // Both report; the effect paints the picture it took, the red source through the cover.
    EXPECT_TRUE(zelvo::app::waitUntil([&] {
        scene.frame();
        return scene.window.pendingGrabs() == before;
    }, 10000));
    const QImage shot = scene.window.grabWindow();
    const qreal dpr = shot.devicePixelRatio();
    const QColor inside = shot.pixelColor(int(50 * dpr), int(30 * dpr));
    EXPECT_GT(inside.red(), 200) << inside.name().toStdString();
    EXPECT_LT(inside.blue(), 60) << inside.name().toStdString();
}

TEST(PaintedEffectGrab, AHiddenWindowIsNotAskedForAPicture)
{
    Scene scene;
    scene.window.hide();
    const int before = scene.window.pendingGrabs();
    scene.effect->refresh();
    EXPECT_EQ(scene.window.pendingGrabs(), before);
}

TEST(PaintedEffectGrab, TheWindowClosingFirstTakesItsPendingGrabsAlong)
{
    auto scene = std::make_unique<Scene>();
    scene->effect->refresh();
    delete scene->effect;
    // No frame comes; destroying the window ends the grab without touching freed memory (ASan).
    scene.reset();
    QCoreApplication::processEvents();
    SUCCEED();
}

namespace {

// Paints one colour and tells whether that happened off the main thread.
class Recording : public RasterItem {
public:
    Recording(QQuickItem* parent, QColor colour) : RasterItem(parent), colour(colour) {}
    void paint(QPainter* painter) override
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++paintedElsewhere;
        ++paints;
        painter->fillRect(QRectF(0, 0, width(), height()), colour);
    }
    QColor colour;
    std::atomic_int paintedElsewhere = 0;
    std::atomic_int paints = 0;
};

} // namespace

// Three 300 px squares side by side, red, green and blue, in a window of their own; with
// `hidden`, under an item that hides them.
struct ThreeSquares {
    explicit ThreeSquares(bool hidden = false)
    {
        window.resize(900, 300);
        QQuickItem* parent = window.contentItem();
        if (hidden) {
            overlay = std::make_unique<QQuickItem>(window.contentItem());
            overlay->setVisible(false);
            parent = overlay.get();
        }
        for (const QColor colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
            // Parented after it is made, as QML does: a parent given to the constructor is taken
            // before the item is a raster item.
            auto* item = new Recording(nullptr, colour);
            item->setParentItem(parent);
            item->setSize(QSizeF(300, 300));
            item->setX(300.0 * static_cast<qreal>(squares.size()));
            squares.emplace_back(item);
        }
    }
    bool nextFrame()
    {
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.update();
        return swapped.wait(10000);
    }
    bool showFirstFrame()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window) && nextFrame();
    }
    Recording& operator[](size_t i) { return *squares[i]; }

    QQuickWindow window;
    std::unique_ptr<QQuickItem> overlay;
    std::vector<std::unique_ptr<Recording>> squares;
};

TEST(RasterItemBatch, AFramesPicturesArePaintedSideBySideAndAChangeIsNeverShownStale)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one processor: every picture is painted where it is asked for";
    ThreeSquares scene;
    ASSERT_TRUE(scene.showFirstFrame());
    // The first frame's three large pictures: some painted on another core.
    EXPECT_GT(scene[0].paintedElsewhere + scene[1].paintedElsewhere + scene[2].paintedElsewhere, 0);

    // A change after the pictures were made shows at the next frame, also one that leaves the
    // size as it was.
    scene[0].colour = Qt::yellow;
    scene[0].update();
    scene[2].colour = Qt::magenta;
    scene[2].setSize(QSizeF(300, 299));
    ASSERT_TRUE(scene.nextFrame());
    const QImage shown = scene.window.grabWindow();
    EXPECT_EQ(shown.pixelColor(150, 150), QColor(Qt::yellow));
    EXPECT_EQ(shown.pixelColor(450, 150), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(750, 150), QColor(Qt::magenta));
}

TEST(RasterItemBatch, HiddenItemsArePaintedSideBySideTooAndTheFrameThatShowsThemOnlyTakesThePictures)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one processor: every picture is painted where it is asked for";
    ThreeSquares scene(true);
    ASSERT_TRUE(scene.showFirstFrame());
    // Hidden under their overlay, their pictures are made all the same, some on another core.
    EXPECT_EQ(scene[0].paints + scene[1].paints + scene[2].paints, 3);
    EXPECT_GT(scene[0].paintedElsewhere + scene[1].paintedElsewhere + scene[2].paintedElsewhere, 0);

    // Shown, the frame takes those pictures and paints nothing again.
    scene.overlay->setVisible(true);
    ASSERT_TRUE(scene.nextFrame());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(scene[i].paints, 1) << i;
    const QImage shown = scene.window.grabWindow();
    EXPECT_EQ(shown.pixelColor(150, 150), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(450, 150), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(750, 150), QColor(Qt::blue));
}

TEST(RasterItemBatch, OnTheOneCoreAProcessMayUseEveryPictureIsPaintedOnTheMainThread)
{
    int painted = 0;
    int elsewhere = 0;
    {
        // The machine's other cores are there; this process may not use them.
        OneCore one;
        ASSERT_TRUE(one.held());
        ThreeSquares scene;
        const bool drawn = scene.showFirstFrame();
        for (size_t i = 0; i < 3; ++i) {
            painted += scene[i].paints;
            elsewhere += scene[i].paintedElsewhere;
        }
        one.release();
        ASSERT_TRUE(drawn);
    }
    EXPECT_EQ(painted, 3);
    EXPECT_EQ(elsewhere, 0) << "threads that could only take turns with the main thread";
}

TEST(PaintedEffectShadow, ABlurIsDrawnInWholePixelRadiiSoAnAnimationReusesItsPictures)
{
    auto picture = [](qreal radius) {
        PaintedEffect effect;
        effect.setSize(QSizeF(240, 160));
        effect.setMargin(40);
        effect.setRadius(16);
        effect.setColor(Qt::white);
        effect.setShadowColor(QColor(0, 0, 0, 120));
        effect.setShadowRadius(radius);
        QImage image(240, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        effect.paint(&painter);
        return image;
    };
    // A blur on its way from 18 to 22 px shows the whole-pixel steps; the steps themselves differ.
    EXPECT_EQ(picture(18.3), picture(18));
    EXPECT_EQ(picture(18.6), picture(19));
    EXPECT_NE(picture(18), picture(19));
    EXPECT_NE(picture(18), picture(22));
}
