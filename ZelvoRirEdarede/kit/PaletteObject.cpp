/*
 * A theme change arrives at follow(), which either copies the new palette at once or starts an
 * animation from the colours now shown. Each animation step mixes all the fields into m_shown and
 * emits changed(); the end of the animation replaces the mix with the exact target.
 */
#include "kit/PaletteObject.h"

#include "kit/ThemeManager.h"

#include <QEasingCurve>

#include <algorithm>

namespace zelvo::app {

namespace {

// Linear blend of each channel, alpha included: at t = 0.5, glowA's opacity going from 0.34 to
// 0.16 becomes 0.25. Both colours are first converted to RGB so that their channels can be
// compared.
QColor mix(const QColor& a, const QColor& b, double t)
{
    auto lerp = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
    const QColor ca = a.toRgb();
    const QColor cb = b.toRgb();
    return QColor::fromRgbF(lerp(ca.redF(), cb.redF()), lerp(ca.greenF(), cb.greenF()), lerp(ca.blueF(), cb.blueF()),
                            lerp(ca.alphaF(), cb.alphaF()));
}

} // namespace

PaletteObject& PaletteObject::shared()
{
    static PaletteObject* instance = new PaletteObject(ThemeManager::shared());
    return *instance;
}

PaletteObject::PaletteObject(ThemeManager& theme, QObject* parent)
    : QObject(parent), m_theme(theme), m_target(&theme.palette()), m_shown(theme.palette())
{
    m_blend.setStartValue(0.0);
    m_blend.setEndValue(1.0);
    // The eased value, not the elapsed share, reaches the lambda: a quarter of the way through the
    // time, t is 2 × 0.25² = 0.125.
    m_blend.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_blend, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        for (const auto& field : Palette::fields())
            m_shown.*field.member = mix(m_from.*field.member, m_target->*field.member, t);
        emit changed();
    });
    // Copying the whole target removes any rounding left by the mixing, so m_shown compares equal
    // to it.
    connect(&m_blend, &QVariantAnimation::finished, this, [this] {
        m_shown = *m_target;
        emit changed();
    });
    connect(&m_theme, &ThemeManager::paletteChanged, this, &PaletteObject::follow);
}

// Replaces the alpha instead of scaling it, with textFaint's alpha as the floor: in the dark
// palette, 0.3 becomes 0.64 while 0.9 stays 0.9.
QColor PaletteObject::inkOf(const Palette& palette, qreal opacity)
{
    QColor c = palette.text;
    c.setAlphaF(static_cast<float>(std::clamp(std::max(opacity, qreal(palette.textFaint.alphaF())), 0.0, 1.0)));
    return c;
}

QColor PaletteObject::ink(const QColor& text, qreal opacity) const
{
    // Works on a copy, so the caller's text colour is combined with the textFaint floor of the
    // colours now shown, which itself moves during a blend.
    Palette palette = m_shown;
    palette.text = text;
    return inkOf(palette, opacity);
}

QColor PaletteObject::alpha(const QColor& color, qreal opacity) const
{
    QColor c = color;
    c.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return c;
}

void PaletteObject::follow()
{
    const Palette& next = m_theme.palette();
    // Compares addresses, not colours: a signal that leaves the same palette in force neither
    // restarts the blend nor emits changed().
    if (&next == m_target)
        return;
    m_target = &next;
    m_blend.stop();
    if (m_blendMs <= 0) {
        m_shown = next;
        emit changed();
        return;
    }
    // Starting from what is shown, perhaps half blended, keeps a switch in mid-blend from jumping.
    m_from = m_shown;
    // The blend loop covers only colours, so without this line the flag would stay old until the
    // end.
    m_shown.isDark = next.isDark;
    m_blend.setDuration(m_blendMs);
    m_blend.start();
}

} // namespace zelvo::app
