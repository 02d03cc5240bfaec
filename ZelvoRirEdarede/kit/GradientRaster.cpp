#include "kit/GradientRaster.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <thread>

namespace zelvo::app {

namespace {

constexpr int kSteps = 4096;
// Work (pixels times layers) below which a picture is painted on one thread, and the most bands.
constexpr qint64 kPixelsPerBand = 400000;
constexpr int kMaxBands = 4;

std::vector<std::array<quint32, 4>> tableOf(std::vector<std::pair<qreal, QColor>> stops)
{
    std::vector<std::array<quint32, 4>> table(kSteps, std::array<quint32, 4>{0, 0, 0, 0});
    if (stops.empty())
        return table;
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto channels = [](const QColor& c) {
        const QColor rgb = c.toRgb();
        return std::array<double, 4>{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
    };
    for (int i = 0; i < kSteps; ++i) {
        const double f = static_cast<double>(i) / (kSteps - 1);
        std::array<double, 4> c;
        if (f <= stops.front().first) {
            c = channels(stops.front().second);
        } else if (f >= stops.back().first) {
            c = channels(stops.back().second);
        } else {
            size_t k = 1;
            while (stops[k].first < f)
                ++k;
            const auto lo = channels(stops[k - 1].second);
            const auto hi = channels(stops[k].second);
            const double span = stops[k].first - stops[k - 1].first;
            const double w = span > 0 ? (f - stops[k - 1].first) / span : 1.0;
            for (int j = 0; j < 4; ++j)
                c[static_cast<size_t>(j)] = lo[static_cast<size_t>(j)] + (hi[static_cast<size_t>(j)] - lo[static_cast<size_t>(j)]) * w;
        }
        auto fixed = [](double v) { return static_cast<quint32>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)); };
        table[static_cast<size_t>(i)] = {fixed(c[0] * c[3]), fixed(c[1] * c[3]), fixed(c[2] * c[3]), fixed(c[3])};
    }
    return table;
}

} // namespace

GradientLayer GradientLayer::linear(const std::vector<std::pair<qreal, QColor>>& stops, QPointF from, QPointF to)
{
    GradientLayer layer;
    layer.table = tableOf(stops);
    layer.from = from;
    layer.to = to;
    return layer;
}

GradientLayer GradientLayer::circle(const std::vector<std::pair<qreal, QColor>>& stops, QPointF centre, qreal radius)
{
    GradientLayer layer;
    layer.table = tableOf(stops);
    layer.radial = true;
    layer.from = centre;
    layer.radius = std::max<qreal>(radius, 0.01);
    return layer;
}

void paintGradients(QImage& target, const std::vector<GradientLayer>& layers, const QImage* coverage, int bands)
{
    if (target.isNull() || target.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const int width = target.width();
    const int height = target.height();
    if (coverage && (coverage->size() != target.size() || coverage->format() != QImage::Format_Alpha8))
        coverage = nullptr;

    // Per layer: table position = a * x + b * y + c for linear, scale * distance for radial.
    struct Geometry {
        const std::array<quint32, 4>* table;
        bool radial;
        float fx, fy, ux, uy, scale;
    };
    std::vector<Geometry> geometry;
    for (const GradientLayer& layer : layers) {
        if (layer.table.size() != static_cast<size_t>(kSteps))
            continue;
        Geometry g{layer.table.data(), layer.radial, static_cast<float>(layer.from.x()), static_cast<float>(layer.from.y()), 0, 0, 0};
        if (layer.radial) {
            g.scale = static_cast<float>((kSteps - 1) / layer.radius);
        } else {
            const double dx = layer.to.x() - layer.from.x();
            const double dy = layer.to.y() - layer.from.y();
            const double length2 = dx * dx + dy * dy;
            g.ux = length2 > 0 ? static_cast<float>(dx / length2 * (kSteps - 1)) : 0.0f;
            g.uy = length2 > 0 ? static_cast<float>(dy / length2 * (kSteps - 1)) : 0.0f;
        }
        geometry.push_back(g);
    }

    // Ordered (4 x 4 Bayer) dithering.
    static constexpr quint32 kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Taken once here: scanLine() on a shared image may copy it, which no band may do.
    uchar* const bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const uchar* const coverBits = coverage ? coverage->constBits() : nullptr;
    const qsizetype coverStride = coverage ? coverage->bytesPerLine() : 0;
    // Row by row, each layer over the whole row in turn: the pixels of a row are independent, so
    // the processor works on many at once, where pixel by pixel each layer waited for the one
    // under it. The arithmetic per pixel is the same, and so is the picture.
    auto paintRows = [&](int firstRow, int endRow) {
        std::vector<quint32> channels(static_cast<size_t>(width) * 4);
        std::vector<int> index(static_cast<size_t>(width));
        for (int y = firstRow; y < endRow; ++y) {
            std::fill(channels.begin(), channels.end(), 0u);
            const float py0 = static_cast<float>(y) + 0.5f;
            for (const Geometry& g : geometry) {
                // Each layer's table positions for the row first: a loop of float arithmetic alone,
                // which the compiler does several pixels at a time.
                const float py = py0 - g.fy;
                if (g.radial) {
                    for (int x = 0; x < width; ++x) {
                        const float px = static_cast<float>(x) + 0.5f - g.fx;
                        const float t = std::sqrt(px * px + py * py) * g.scale;
                        index[static_cast<size_t>(x)] = std::clamp(static_cast<int>(t + 0.5f), 0, kSteps - 1);
                    }
                } else {
                    for (int x = 0; x < width; ++x) {
                        const float px = static_cast<float>(x) + 0.5f - g.fx;
                        const float t = px * g.ux + py * g.uy;
                        index[static_cast<size_t>(x)] = std::clamp(static_cast<int>(t + 0.5f), 0, kSteps - 1);
                    }
                }
                quint32* c4 = channels.data();
                for (int x = 0; x < width; ++x, c4 += 4) {
                    const auto& c = g.table[static_cast<size_t>(index[static_cast<size_t>(x)])];
                    // Source over, premultiplied.
                    const quint32 keep = 65535 - c[3];
                    for (int k = 0; k < 4; ++k)
                        c4[k] = c[static_cast<size_t>(k)] + (c4[k] * keep + 32767) / 65535;
                }
            }
            auto* out = reinterpret_cast<QRgb*>(bits + y * stride);
            const uchar* cover = coverBits ? coverBits + y * coverStride : nullptr;
            const quint32* c4 = channels.data();
            for (int x = 0; x < width; ++x, c4 += 4) {
                const quint32 weight = cover ? cover[x] : 255;
                const quint32 threshold = kBayer[y & 3][x & 3] * 4096 + 2048;
                auto q = [weight, threshold](quint32 v) { return std::min<quint32>(255, (v * weight + threshold) >> 16); };
                const quint32 a8 = q(c4[3]);
                out[x] = qRgba(static_cast<int>(std::min(a8, q(c4[0]))), static_cast<int>(std::min(a8, q(c4[1]))),
                               static_cast<int>(std::min(a8, q(c4[2]))), static_cast<int>(a8));
            }
        }
    };
    // A window-sized picture is a million pixels, each through every layer: painted in bands on
    // several cores, the frame that needs it (on the main thread) waits a fraction as long. Each
    // pixel depends on nothing but its place, so the bands give the very same picture.
    const qint64 work = static_cast<qint64>(width) * height * static_cast<qint64>(std::max<size_t>(geometry.size(), 1));
    if (bands <= 0)
        bands = static_cast<int>(std::clamp<qint64>(work / kPixelsPerBand, 1,
                                                    std::clamp(QThread::idealThreadCount(), 1, kMaxBands)));
    bands = std::clamp(bands, 1, std::max(height, 1));
    std::vector<std::thread> helpers;
    for (int i = 1; i < bands; ++i)
        helpers.emplace_back(paintRows, height * i / bands, height * (i + 1) / bands);
    paintRows(0, height / bands);
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace zelvo::app
