#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo::app {

// The large disc in the top-right corner of a dashboard card: a diagonal gradient disc with a ring,
// a soft glow, a pale inner disc and an icon. It reaches 42 px beyond the card's top and right
// edges and is cut off there along the card's rounded corner, so the item fills the card and paints
// the orb clipped to the card's shape (Qt Quick can clip only to rectangles).
class CornerOrbItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(CornerOrb)
    // Top-left and bottom-right colours of the disc.
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY changed)
    Q_PROPERTY(QColor glow READ glow WRITE setGlow NOTIFY changed)
    Q_PROPERTY(QColor ring READ ring WRITE setRing NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY changed)
    Q_PROPERTY(QColor iconColor READ iconColor WRITE setIconColor NOTIFY changed)
    // 1.06 while the card is hovered; the view animates it.
    Q_PROPERTY(qreal orbScale READ orbScale WRITE setOrbScale NOTIFY changed)
    Q_PROPERTY(qreal cardRadius READ cardRadius WRITE setCardRadius NOTIFY changed)

public:
    static constexpr qreal kSize = 176;
    static constexpr qreal kReach = 42;
    static constexpr qreal kInner = 92;

    explicit CornerOrbItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QVariantList colors() const { return m_colors; }
    void setColors(const QVariantList& colors);
    QColor glow() const { return m_glow; }
    void setGlow(const QColor& color);
    QColor ring() const { return m_ring; }
    void setRing(const QColor& color);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    QColor iconColor() const { return m_iconColor; }
    void setIconColor(const QColor& color);
    qreal orbScale() const { return m_scale; }
    void setOrbScale(qreal scale);
    qreal cardRadius() const { return m_cardRadius; }
    void setCardRadius(qreal radius);

    // Where the disc lies in an item of this width (before scaling).
    static QRectF discRect(qreal width);

signals:
    void changed();

private:
    QVariantList m_colors;
    QColor m_glow;
    QColor m_ring;
    QString m_symbol;
    QColor m_iconColor;
    qreal m_scale = 1;
    qreal m_cardRadius = 16;
};

} // namespace zelvo::app
