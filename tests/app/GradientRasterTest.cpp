// Dithered gradients: on average every pixel is the exact colour, and layers compose as QPainter's
// source-over does.
#include "kit/GradientRaster.h"

#include <QPainter>
#include <QRadialGradient>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace zelvo::app;

// Averaging over 4 x 4 blocks cancels the dither, because one block holds each of the sixteen
// thresholds once. What is left must follow the ramp, while single pixels have to keep switching
// between neighbouring levels.
TEST(GradientRaster, AFaintGradientAveragesToTheExactColourWithoutBands)
{
    // Eight levels over 1,024 pixels: plain 8-bit painting shows eight bands of 128 pixels.
    QImage image(1024, 8, QImage::Format_ARGB32_Premultiplied);
    paintGradients(image, {GradientLayer::linear({{0.0, QColor(0, 0, 0)}, {1.0, QColor(8, 8, 8)}}, QPointF(0, 0), QPointF(1024, 0))});
    int changes = 0;
    // The loop steps by the dither tile's width, so the blocks line up with the pattern and never
    // overlap. The condition x + 4 <= width keeps the reads inside the row.
    for (int x = 0; x + 4 <= image.width(); x += 4) {
        double sum = 0;
        for (int dx = 0; dx < 4; ++dx)
            for (int y = 0; y < 4; ++y)
                sum += qRed(image.pixel(x + dx, y));
        // The expected value is the ramp at the block's centre, two pixels in: at x = 512 it is 8
        // * 514 / 1024, about 4.02.
        const double expected = 8.0 * (x + 2) / 1024.0;
        EXPECT_NEAR(sum / 16.0, expected, 0.6) << "at x = " << x;
        // Compares the first pixel of a tile with the last one of the tile before it, where row 0
        // of the Bayer matrix falls from 10 to 0. Plain bands would give at most eight changes
        // here; the guard on x avoids reading column -1.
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
    // The outer stop keeps the glow's colour and drops just its alpha, so the hue stays put while
    // the glow fades.
    QColor clear = glow;
    clear.setAlphaF(0);

    QImage ours(200, 120, QImage::Format_ARGB32_Premultiplied);
    // Two equal stops make the linear layer a flat opaque fill, the counterpart of fill(base)
    // below. Differences can then come only from the glow and the blending.
    paintGradients(ours, {GradientLayer::linear({{0.0, base}, {1.0, base}}, QPointF(0, 0), QPointF(200, 120)),
                          GradientLayer::circle({{0.0, glow}, {1.0, clear}}, QPointF(60, 40), 90)});

    QImage theirs(200, 120, QImage::Format_ARGB32_Premultiplied);
    theirs.fill(base);
    {
        // The inner scope ends the painter before the pixels are compared.
        QPainter p(&theirs);
        QRadialGradient g(QPointF(60, 40), 90);
        g.setColorAt(0, glow);
        g.setColorAt(1, clear);
        p.fillRect(theirs.rect(), g);
    }
    // The points cover the centre, a spot about halfway out (distance 44.7 of 90), the faint rim
    // at (0, 0) (distance 72.1), and two places beyond the radius, where the last stop applies and
    // the base must show through.
    for (const QPoint at : {QPoint(60, 40), QPoint(100, 60), QPoint(150, 100), QPoint(0, 0), QPoint(199, 119)}) {
        const QRgb a = ours.pixel(at);
        const QRgb b = theirs.pixel(at);
        // Two levels of slack allow for dithering on one side and the painter's own rounding on
        // the other. Alpha gets none, since anything over an opaque base stays opaque.
        EXPECT_LE(std::abs(qRed(a) - qRed(b)), 2) << at.x() << "," << at.y();
        EXPECT_LE(std::abs(qGreen(a) - qGreen(b)), 2) << at.x() << "," << at.y();
        EXPECT_LE(std::abs(qBlue(a) - qBlue(b)), 2) << at.x() << "," << at.y();
        EXPECT_EQ(qAlpha(a), 255);
    }
}

TEST(GradientRaster, CoverageCutsTheShapeOut)
{
    QImage coverage(10, 10, QImage::Format_Alpha8);
    // A QImage made from a size starts with undefined contents, so the mask is cleared before
    // column 2 is opened. Alpha8 has one byte per pixel, which lets the column serve as the index.
    coverage.fill(0);
    for (int y = 0; y < 10; ++y)
        coverage.scanLine(y)[2] = 255;
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red); // every pixel is replaced
    paintGradients(image, {GradientLayer::linear({{0.0, Qt::white}, {1.0, Qt::white}}, QPointF(0, 0), QPointF(10, 0))}, &coverage);
    EXPECT_EQ(image.pixel(2, 5), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
    // Premultiplied channels may not exceed alpha, so a pixel cut out by the mask must have lost
    // the red of the fill as well.
    EXPECT_EQ(qRed(image.pixel(5, 5)), 0);
}

// Dither thresholds depend on y & 3, so a band that counted rows from its own start would shift
// the pattern unless it began on a multiple of four. Comparing whole images catches that along
// with any seam.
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
    // The mask runs through all 256 coverage values within 256 pixels of a row, because 7 is odd.
    // At (100, 50) it is 850 & 0xFF = 82.
    for (int y = 0; y < coverage.height(); ++y)
        for (int x = 0; x < coverage.width(); ++x)
            coverage.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 3) & 0xFF);
    // The list's type is spelled out because nullptr and &coverage have different types and could
    // not be deduced together.
    for (const QImage* cover : std::initializer_list<const QImage*>{nullptr, &coverage}) {
        QImage one(1221, 843, QImage::Format_ARGB32_Premultiplied);
        one.fill(Qt::red);
        paintGradients(one, layers, cover, 1);
        for (int bands : {0, 3, 4, 7}) {
            QImage banded(1221, 843, QImage::Format_ARGB32_Premultiplied);
            banded.fill(Qt::red);
            // QImage shares its pixels between copies until one is written to. Holding this copy
            // forces the painting to detach, and its last row is checked afterwards.
            const QImage untouched = banded;
            paintGradients(banded, layers, cover, bands);
            EXPECT_TRUE(banded == one) << bands << " bands, coverage " << (cover != nullptr);
            EXPECT_EQ(untouched.pixel(0, 842), QColor(Qt::red).rgba()) << "a band painted into a shared copy";
        }
    }
}

TEST(GradientRaster, EveryPixelIsTheDocumentedArithmetic)
{
    // The plain arithmetic, pixel by pixel: positions into 4,096-step tables, 16-bit source over
    // rounded as (v + 32767) / 65535, a 4 x 4 Bayer dither down to 8 bits. Odd widths and strong,
    // nearly opaque glows take every path of the painter, the last lone pixels of a row included.
    auto table = [](QColor from, QColor to) {
        // Each entry holds premultiplied red, green, blue and alpha, scaled to 0..65535. Colour
        // and alpha are interpolated separately and multiplied afterwards.
        std::vector<std::array<quint32, 4>> t(4096);
        for (int i = 0; i < 4096; ++i) {
            const double f = i / 4095.0;
            // Interpolating with f = 1 could still miss the end colour by a rounding error, so the
            // last entry starts from it. The parameter is a copy, which leaves the caller's colour
            // alone.
            if (i == 4095)
                from = to; // the end stop's colour itself
            const double a = from.alphaF() + (to.alphaF() - from.alphaF()) * f;
            auto ch = [&](double x, double y) { return static_cast<quint32>(std::lround(std::clamp((x + (y - x) * f) * a, 0.0, 1.0) * 65535.0)); };
            t[static_cast<size_t>(i)] = {ch(from.redF(), to.redF()), ch(from.greenF(), to.greenF()), ch(from.blueF(), to.blueF()),
                                         static_cast<quint32>(std::lround(std::clamp(a, 0.0, 1.0) * 65535.0))};
        }
        return t;
    };
    QColor strong(0xF0, 0x30, 0x90);
    strong.setAlphaF(0.97f);
    QColor faint(0x30, 0xE0, 0x60);
    faint.setAlphaF(0.2f);
    QColor clearStrong = strong;
    clearStrong.setAlphaF(0);
    QColor clearFaint = faint;
    clearFaint.setAlphaF(0);
    // The base is partly transparent at its start, so the alpha channel is really composed and not
    // just carried along at 255.
    const QColor top(0x22, 0x13, 0x38, 0xC0);
    const QColor bottom(0xFF, 0xFF, 0xFF);
    // Linear layers use ux and uy, the table steps per pixel along each axis; radial ones use the
    // centre fx, fy and scale, the table steps per pixel of distance.
    struct Layer {
        std::vector<std::array<quint32, 4>> table;
        bool radial;
        float fx, fy, ux, uy, scale;
    };
    for (const QSize size : {QSize(1, 3), QSize(7, 5), QSize(37, 23), QSize(200, 9)}) {
        const int w = size.width();
        const int h = size.height();
        // Dividing by the squared length projects a pixel onto the diagonal. For 7 x 5 this is 74,
        // so the last pixel's centre (6.5, 4.5) lands at 68 / 74 * 4095, entry 3763.
        const double length2 = double(w) * w + double(h) * h;
        const std::vector<Layer> reference{
            {table(top, bottom), false, 0, 0, static_cast<float>(w / length2 * 4095), static_cast<float>(h / length2 * 4095), 0},
            {table(strong, clearStrong), true, static_cast<float>(w * 0.3), static_cast<float>(h * 0.6), 0, 0, static_cast<float>(4095 / (w * 0.5))},
            {table(faint, clearFaint), true, static_cast<float>(w * 0.9), static_cast<float>(h * 0.1), 0, 0, static_cast<float>(4095 / (w * 0.8))}};
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        paintGradients(image, {GradientLayer::linear({{0.0, top}, {1.0, bottom}}, QPointF(0, 0), QPointF(w, h)),
                               GradientLayer::circle({{0.0, strong}, {1.0, clearStrong}}, QPointF(w * 0.3, h * 0.6), w * 0.5),
                               GradientLayer::circle({{0.0, faint}, {1.0, clearFaint}}, QPointF(w * 0.9, h * 0.1), w * 0.8)},
                       nullptr, 1);
        static constexpr quint32 bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::array<quint32, 4> c{0, 0, 0, 0};
                for (const Layer& layer : reference) {
                    // Positions are taken at pixel centres and kept in float: a double could round
                    // to a neighbouring table entry, and the comparison below is exact.
                    const float px = static_cast<float>(x) + 0.5f - layer.fx;
                    const float py = static_cast<float>(y) + 0.5f - layer.fy;
                    const float t = layer.radial ? std::sqrt(px * px + py * py) * layer.scale : px * layer.ux + py * layer.uy;
                    // Adding 0.5 before truncating picks the nearest entry. The clamp holds pixels
                    // beyond the radius at entry 4095, whose zero alpha leaves the layers beneath
                    // unchanged.
                    const auto& s = layer.table[static_cast<size_t>(std::clamp(static_cast<int>(t + 0.5f), 0, 4095))];
                    // The largest sum, 65535 * 65535 + 32767, still fits in 32 unsigned bits.
                    // Alpha goes through the same formula as the colours.
                    for (size_t k = 0; k < 4; ++k)
                        c[k] = s[k] + (c[k] * (65535 - s[3]) + 32767) / 65535;
                }
                // Thresholds run from 2048 to 63488, below one whole level of 65536, so 0 stays 0
                // and 65535 becomes 255 at every position. A value of 32768 is 127.5 levels: half
                // the tile gets 127, half 128.
                const quint32 threshold = bayer[y & 3][x & 3] * 4096 + 2048;
                auto q = [threshold](quint32 v) { return std::min<quint32>(255, (v * 255 + threshold) >> 16); };
                const quint32 a = q(c[3]);
                // Capping each colour at alpha keeps the expected pixel a valid premultiplied one.
                const QRgb expected = qRgba(static_cast<int>(std::min(a, q(c[0]))), static_cast<int>(std::min(a, q(c[1]))),
                                            static_cast<int>(std::min(a, q(c[2]))), static_cast<int>(a));
                ASSERT_EQ(image.pixel(x, y), expected) << w << "x" << h << " at " << x << "," << y;
            }
        }
    }
}
