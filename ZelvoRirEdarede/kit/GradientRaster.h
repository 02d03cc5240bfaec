#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

#include <array>
#include <utility>
#include <vector>

namespace zelvo::app {

// A linear or radial gradient prepared for painting pixel by pixel: its colours as a table of
// premultiplied 16-bit values, its geometry in device pixels.
struct GradientLayer {
    std::vector<std::array<quint16, 4>> table; // red, green, blue, alpha, each 0..65535
    bool radial = false;
    QPointF from; // start of a linear gradient, centre of a radial one
    QPointF to;   // end of a linear gradient
    qreal radius = 1;

    // `stops` are positions 0..1 with their colours; colours between them are interpolated
    // unpremultiplied, as QGradient does. Ends pad.
    static GradientLayer linear(const std::vector<std::pair<qreal, QColor>>& stops, QPointF from, QPointF to);
    static GradientLayer circle(const std::vector<std::pair<qreal, QColor>>& stops, QPointF centre, qreal radius);
};

// Paints `layers` one over the other into `target` (ARGB32 premultiplied, every pixel replaced),
// composed at 16 bits per channel and dithered once down to 8, so wide, faint gradients show no
// bands. `coverage` (Alpha8, same size), when given, scales the result per pixel. A large picture is
// painted in up to `bands` horizontal bands at once on other threads (0: as many as pay off).
void paintGradients(QImage& target, const std::vector<GradientLayer>& layers, const QImage* coverage = nullptr, int bands = 0);

} // namespace zelvo::app
