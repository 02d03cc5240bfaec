// Dithered gradients: on average every pixel is the exact colour, and layers compose as QPainter's
// source-over does.
#include "kit/GradientRaster.h"

#include <QPainter>
#include <QRadialGradient>

#include <gtest/gtest.h>

#include <cmath>

using namespace zelvo::app;

TEST(GradientRaster, AFaintGradientAveragesToTheExactColourWithoutBands)
{
    // Eight levels over 1,024 pixels: plain 8-bit painting shows eight bands of 128 pixels.
    QImage image(1024, 8, QImage::Format_ARGB32_Premultiplied);
    paintGradients(image, {GradientLayer::linear({{0.0, QColor(0, 0, 0)}, {1.0, QColor(8, 8, 8)}}, QPointF(0, 0), QPointF(1024, 0))});
    int changes = 0;
    for (int x = 0; x + 4 <= image.width(); x += 4) {
        double sum = 0;
        for (int dx = 0; dx < 4; ++dx)
            for (int y = 0; y < 4; ++y)
                sum += qRed(image.pixel(x + dx, y));
        const double expected = 8.0 * (x + 2) / 1024.0;
        EXPECT_NEAR(sum / 16.0, expected, 0.6) << "at x = " << x;
        if (x > 0 && qRed(image.pixel(x, 0)) != qRed(image.pixel(x - 1, 0)))
            ++changes;
        EXPECT_EQ(qAlpha(image.pixel(x, 0)), 255);
    }
    // Dithering mixes neighbouring levels everywhere instead of stepping eight times.
    EXPECT_GT(changes, 64);
}

TEST(GradientRaster, AGlowOverABaseMatchesPaintersSourceOver)
{
    const QColor base(0x22, 0x13, 0x38);
    QColor glow(0x8B, 0x5C, 0xF6);
    glow.setAlphaF(0.34f);
    QColor clear = glow;
    clear.setAlphaF(0);

    QImage ours(200, 120, QImage::Format_ARGB32_Premultiplied);
    paintGradients(ours, {GradientLayer::linear({{0.0, base}, {1.0, base}}, QPointF(0, 0), QPointF(200, 120)),
                          GradientLayer::circle({{0.0, glow}, {1.0, clear}}, QPointF(60, 40), 90)});

    QImage theirs(200, 120, QImage::Format_ARGB32_Premultiplied);
    theirs.fill(base);
    {
        QPainter p(&theirs);
        QRadialGradient g(QPointF(60, 40), 90);
        g.setColorAt(0, glow);
        g.setColorAt(1, clear);
        p.fillRect(theirs.rect(), g);
    }
    for (const QPoint at : {QPoint(60, 40), QPoint(100, 60), QPoint(150, 100), QPoint(0, 0), QPoint(199, 119)}) {
        const QRgb a = ours.pixel(at);
        const QRgb b = theirs.pixel(at);
        EXPECT_LE(std::abs(qRed(a) - qRed(b)), 2) << at.x() << "," << at.y();
        EXPECT_LE(std::abs(qGreen(a) - qGreen(b)), 2) << at.x() << "," << at.y();
        EXPECT_LE(std::abs(qBlue(a) - qBlue(b)), 2) << at.x() << "," << at.y();
        EXPECT_EQ(qAlpha(a), 255);
    }
}

TEST(GradientRaster, CoverageCutsTheShapeOut)
{
    QImage coverage(10, 10, QImage::Format_Alpha8);
    coverage.fill(0);
    for (int y = 0; y < 10; ++y)
        coverage.scanLine(y)[2] = 255;
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red); // every pixel is replaced
    paintGradients(image, {GradientLayer::linear({{0.0, Qt::white}, {1.0, Qt::white}}, QPointF(0, 0), QPointF(10, 0))}, &coverage);
    EXPECT_EQ(image.pixel(2, 5), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
    EXPECT_EQ(qRed(image.pixel(5, 5)), 0);
}

TEST(GradientRaster, AWindowSizedPictureIsTheSameInBandsAsInOne)
{
    // The window's background: a diagonal base and three glows, with a coverage mask; also a
    // picture shared with a copy, which a band must never detach.
    QColor glow(0x8B, 0x5C, 0xF6);
    glow.setAlphaF(0.3f);
    QColor clear = glow;
    clear.setAlphaF(0);
    const std::vector<GradientLayer> layers{
        GradientLayer::linear({{0.0, QColor(0x22, 0x13, 0x38)}, {1.0, QColor(0x0F, 0x0A, 0x1E)}}, QPointF(0, 0), QPointF(1221, 843)),
        GradientLayer::circle({{0.0, glow}, {1.0, clear}}, QPointF(610, 421), 850),
        GradientLayer::circle({{0.0, glow}, {1.0, clear}}, QPointF(170, 725), 700),
        GradientLayer::circle({{0.0, glow}, {1.0, clear}}, QPointF(1001, 101), 630)};
    QImage coverage(1221, 843, QImage::Format_Alpha8);
    for (int y = 0; y < coverage.height(); ++y)
        for (int x = 0; x < coverage.width(); ++x)
            coverage.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 3) & 0xFF);
    for (const QImage* cover : std::initializer_list<const QImage*>{nullptr, &coverage}) {
        QImage one(1221, 843, QImage::Format_ARGB32_Premultiplied);
        one.fill(Qt::red);
        paintGradients(one, layers, cover, 1);
        for (int bands : {0, 3, 4, 7}) {
            QImage banded(1221, 843, QImage::Format_ARGB32_Premultiplied);
            banded.fill(Qt::red);
            const QImage untouched = banded;
            paintGradients(banded, layers, cover, bands);
            EXPECT_TRUE(banded == one) << bands << " bands, coverage " << (cover != nullptr);
            EXPECT_EQ(untouched.pixel(0, 842), QColor(Qt::red).rgba()) << "a band painted into a shared copy";
        }
    }
}
