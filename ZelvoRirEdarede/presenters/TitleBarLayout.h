#pragma once

#include "platform/WindowButtonLayout.h"

#include <QObject>
#include <QRectF>

#include <optional>

namespace zelvo::app {

// Where the title bar puts the window's buttons and what makes room for them: the buttons the
// desktop's layout names, on its side and in its order, each 12 px wide on a 20 px pitch with the
// outermost 18 px from the window's edge; the menu button and the trailing buttons (language,
// theme, settings) keep 14 px clear of the group. Main thread only.
class TitleBarLayout : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool buttonsOnLeft READ buttonsOnLeft NOTIFY layoutChanged)
    Q_PROPERTY(qreal edgeInset READ edgeInset CONSTANT)
    Q_PROPERTY(qreal groupWidth READ groupWidth NOTIFY layoutChanged)
    // Each button's x in the group; -1 when the layout leaves it out.
    Q_PROPERTY(qreal closeX READ closeX NOTIFY layoutChanged)
    Q_PROPERTY(qreal minimizeX READ minimizeX NOTIFY layoutChanged)
    Q_PROPERTY(qreal maximizeX READ maximizeX NOTIFY layoutChanged)
    // The menu button's x in the bar, and the trailing buttons' distance from the right edge.
    Q_PROPERTY(qreal menuButtonX READ menuButtonX NOTIFY layoutChanged)
    Q_PROPERTY(qreal trailingInset READ trailingInset NOTIFY layoutChanged)

public:
    static constexpr qreal kEdgeInset = 18;
    static constexpr qreal kButtonSize = 12;
    static constexpr qreal kPitch = 20;
    static constexpr qreal kGap = 14;
    static constexpr qreal kTrailingPadding = 20;

    // The session's layout, read from the desktop on first use.
    static TitleBarLayout& shared();
    explicit TitleBarLayout(WindowButtonLayout layout, QObject* parent = nullptr);

    const WindowButtonLayout& layout() const { return m_layout; }
    void setLayout(WindowButtonLayout layout);

    bool buttonsOnLeft() const { return m_layout.onLeft; }
    qreal edgeInset() const { return kEdgeInset; }
    qreal groupWidth() const;
    qreal closeX() const { return buttonX(WindowButton::close); }
    qreal minimizeX() const { return buttonX(WindowButton::minimize); }
    qreal maximizeX() const { return buttonX(WindowButton::maximize); }
    qreal menuButtonX() const;
    qreal trailingInset() const;

    // A button's x in the group, -1 when it is not drawn.
    qreal buttonX(WindowButton button) const;
    // Where a button is drawn in a title bar of the given size; none when it is not drawn.
    std::optional<QRectF> buttonRect(WindowButton button, qreal barWidth, qreal barHeight) const;

signals:
    void layoutChanged();

private:
    WindowButtonLayout m_layout;
};

} // namespace zelvo::app
