#include "kit/GradientRaster.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelvo::app {

namespace {

constexpr int kSteps = 4096;
// Work (pixels times layers) below which a picture is painted on one thread, and the most bands.
constexpr qint64 kPixelsPerBand = 400000;
constexpr int kMaxBands = 4;

using Texel = std::array<quint16, 4>;

std::vector<Texel> tableOf(std::vector<std::pair<qreal, QColor>> stops)
{
    std::vector<Texel> table(kSteps, Texel{0, 0, 0, 0});
    if (stops.empty())
        return table;
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each stop's channels once, not once per step.
    std::vector<std::array<double, 4>> channels;
    channels.reserve(stops.size());
    for (const auto& stop : stops) {
        const QColor rgb = stop.second.toRgb();
        channels.push_back({rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()});
    }
    size_t k = 1;
    for (int i = 0; i < kSteps; ++i) {
        const double f = static_cast<double>(i) / (kSteps - 1);
        std::array<double, 4> c;
        if (f <= stops.front().first) {
            c = channels.front();
        } else if (f >= stops.back().first) {
            c = channels.back();
        } else {
            // The steps rise, so the stop after them only moves on.
            while (stops[k].first < f)
                ++k;
            const auto& lo = channels[k - 1];
            const auto& hi = channels[k];
            const double span = stops[k].first - stops[k - 1].first;
            const double w = span > 0 ? (f - stops[k - 1].first) / span : 1.0;
            for (size_t j = 0; j < 4; ++j)
                c[j] = lo[j] + (hi[j] - lo[j]) * w;
        }
        auto fixed = [](double v) { return static_cast<quint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)); };
        table[static_cast<size_t>(i)] = {fixed(c[0] * c[3]), fixed(c[1] * c[3]), fixed(c[2] * c[3]), fixed(c[3])};
    }
    return table;
}

// Per layer: table position = a * x + b * y + c for linear, scale * distance for radial.
struct Geometry {
    const Texel* table;
    bool radial;
    float fx, fy, ux, uy, scale;
};

// The layer's table positions along row `py`. The vector loop does the very arithmetic of the
// plain one, four pixels at a time; clamping before truncating gives the same positions.
void positionsOf(const Geometry& g, float py, int* index, int width)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 low = _mm_setzero_ps();
    const __m128 high = _mm_set1_ps(static_cast<float>(kSteps - 1));
    const __m128 fx = _mm_set1_ps(g.fx);
    const __m128 four = _mm_set1_ps(4.0f);
    __m128 vx = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    if (g.radial) {
        const __m128 py2 = _mm_set1_ps(py * py);
        const __m128 scale = _mm_set1_ps(g.scale);
        for (; x + 4 <= width; x += 4, vx = _mm_add_ps(vx, four)) {
            const __m128 px = _mm_sub_ps(_mm_add_ps(vx, half), fx);
            const __m128 t = _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(px, px), py2)), scale);
            const __m128 at = _mm_min_ps(_mm_max_ps(_mm_add_ps(t, half), low), high);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(index + x), _mm_cvttps_epi32(at));
        }
    } else {
        const __m128 ux = _mm_set1_ps(g.ux);
        const __m128 pyuy = _mm_set1_ps(py * g.uy);
        for (; x + 4 <= width; x += 4, vx = _mm_add_ps(vx, four)) {
            const __m128 px = _mm_sub_ps(_mm_add_ps(vx, half), fx);
            const __m128 t = _mm_add_ps(_mm_mul_ps(px, ux), pyuy);
            const __m128 at = _mm_min_ps(_mm_max_ps(_mm_add_ps(t, half), low), high);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(index + x), _mm_cvttps_epi32(at));
        }
    }
#endif
    for (; x < width; ++x) {
        const float px = static_cast<float>(x) + 0.5f - g.fx;
        const float t = g.radial ? std::sqrt(px * px + py * py) * g.scale : px * g.ux + py * g.uy;
        index[x] = std::clamp(static_cast<int>(t + 0.5f), 0, kSteps - 1);
    }
}

// Source over, premultiplied, 16 bits per channel: c + round(under * (65535 - alpha) / 65535),
// the rounding as (v + 32767) / 65535.
void blendRow(const Texel* table, const int* index, quint16* c4, int width)
{
    int x = 0;
#if defined(__SSE2__)
    // Two pixels at a time in 16-bit lanes. With v = hi * 65536 + lo the 32-bit product plus
    // 32767, v / 65535 = hi + (hi + lo + 1 >= 65536) exactly for every v below 65535 * 65537.
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i round = _mm_set1_epi16(32767);
    const __m128i ones = _mm_set1_epi16(-1);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 2 <= width; x += 2) {
        const __m128i c = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&table[index[x]])),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&table[index[x + 1]])));
        const __m128i keep = _mm_xor_si128(_mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF), ones);
        auto* at = reinterpret_cast<__m128i*>(c4 + 4 * x);
        const __m128i under = _mm_loadu_si128(at);
        const __m128i lo = _mm_mullo_epi16(under, keep);
        // The carry of lo + 32767 (lo > 32768) goes into the high half.
        const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(lo, bias), zero);
        const __m128i hi = _mm_sub_epi16(_mm_mulhi_epu16(under, keep), carry);
        const __m128i rest = _mm_add_epi16(lo, round);
        // hi + rest + 1 carries unless ~hi > rest (unsigned).
        const __m128i noCarry = _mm_cmpgt_epi16(_mm_xor_si128(_mm_xor_si128(hi, ones), bias), _mm_xor_si128(rest, bias));
        const __m128i quotient = _mm_add_epi16(_mm_sub_epi16(hi, ones), noCarry);
        _mm_storeu_si128(at, _mm_add_epi16(c, quotient));
    }
#endif
    for (; x < width; ++x) {
        const Texel& c = table[index[x]];
        const quint32 keep = 65535u - c[3];
        quint16* under = c4 + 4 * x;
        for (size_t k = 0; k < 4; ++k)
            under[k] = static_cast<quint16>(c[k] + (under[k] * keep + 32767u) / 65535u);
    }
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
        std::vector<quint16> channels(static_cast<size_t>(width) * 4);
        std::vector<int> index(static_cast<size_t>(width));
        for (int y = firstRow; y < endRow; ++y) {
            const float py = static_cast<float>(y) + 0.5f;
            if (geometry.empty())
                std::fill(channels.begin(), channels.end(), quint16(0));
            for (size_t layer = 0; layer < geometry.size(); ++layer) {
                const Geometry& g = geometry[layer];
                positionsOf(g, py - g.fy, index.data(), width);
                if (layer == 0) {
                    // Over nothing, source over is the source itself.
                    for (int x = 0; x < width; ++x)
                        std::memcpy(channels.data() + 4 * x, g.table[index[static_cast<size_t>(x)]].data(), sizeof(Texel));
                } else {
                    blendRow(g.table, index.data(), channels.data(), width);
                }
            }
            auto* out = reinterpret_cast<QRgb*>(bits + y * stride);
            const uchar* cover = coverBits ? coverBits + y * coverStride : nullptr;
            const quint16* c4 = channels.data();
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
