#pragma once

#include <QColor>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "kit/RasterItem.h"

namespace zelvo::app {

// The window's background in one painted layer: a diagonal gradient from `topColor` (top left) to
// `bottomColor` (bottom right) with soft colour glows over it, dithered so the wide, faint gradients
// show no bands. Each glow is {color, x, y, radius}: its centre as a unit point of the item, its
// radius in pixels; it fades from its colour at the centre to clear at the radius.
class WindowBackground : public zelvo::app::RasterItem { // qualified for the QML type registrar
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor topColor READ topColor WRITE setTopColor NOTIFY changed)
    Q_PROPERTY(QColor bottomColor READ bottomColor WRITE setBottomColor NOTIFY changed)
    Q_PROPERTY(QVariantList glows READ glows WRITE setGlows NOTIFY changed)

public:
    explicit WindowBackground(QQuickItem* parent = nullptr);

    QColor topColor() const { return m_top; }
    void setTopColor(const QColor& v);
    QColor bottomColor() const { return m_bottom; }
    void setBottomColor(const QColor& v);
    QVariantList glows() const { return m_glows; }
    void setGlows(const QVariantList& v);

protected:
    // Composes the gradients straight into the picture, with no painter between.
    void render(QImage& picture) override;

signals:
    void changed();

private:
    QColor m_top;
    QColor m_bottom;
    QVariantList m_glows;
};

} // namespace zelvo::app
