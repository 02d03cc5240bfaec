/*
 * Turns the desktop's button layout into x positions and rectangles for the title bar. All figures
 * derive from m_layout on each call, so setLayout only swaps that value and emits layoutChanged
 * for bindings to read again. An unchanged layout emits nothing.
 */
#include "presenters/TitleBarLayout.h"

#include <algorithm>

namespace zelvo::app {

TitleBarLayout& TitleBarLayout::shared()
{
    static TitleBarLayout* instance = new TitleBarLayout(WindowButtonLayout::current());
    return *instance;
}

TitleBarLayout::TitleBarLayout(WindowButtonLayout layout, QObject* parent) : QObject(parent), m_layout(std::move(layout)) {}

void TitleBarLayout::setLayout(WindowButtonLayout layout)
{
    if (layout == m_layout)
        return;
    m_layout = std::move(layout);
    emit layoutChanged();
}

qreal TitleBarLayout::groupWidth() const
{
    const auto count = static_cast<qreal>(m_layout.buttons.size());
    // The last button adds its size, not a full pitch: three buttons give 12 + 2 * 20 = 52.
    return count > 0 ? kButtonSize + (count - 1) * kPitch : 0;
}

qreal TitleBarLayout::buttonX(WindowButton button) const
{
    const auto it = std::find(m_layout.buttons.begin(), m_layout.buttons.end(), button);
    // -1 can mark a missing button because real offsets start at 0.
    return it == m_layout.buttons.end() ? -1 : static_cast<qreal>(it - m_layout.buttons.begin()) * kPitch;
}

qreal TitleBarLayout::menuButtonX() const
{
    return m_layout.onLeft && !m_layout.buttons.empty() ? kEdgeInset + groupWidth() + kGap : kEdgeInset;
}

qreal TitleBarLayout::trailingInset() const
{
    return !m_layout.onLeft && !m_layout.buttons.empty() ? kEdgeInset + groupWidth() + kGap : kTrailingPadding;
}

std::optional<QRectF> TitleBarLayout::buttonRect(WindowButton button, qreal barWidth, qreal barHeight) const
{
    const qreal offset = buttonX(button);
    if (offset < 0)
        return std::nullopt;
    // On the right, three buttons in an 800 wide bar start at 800 - 18 - 52 = 730.
    const qreal groupX = m_layout.onLeft ? kEdgeInset : barWidth - kEdgeInset - groupWidth();
    return QRectF(groupX + offset, (barHeight - kButtonSize) / 2, kButtonSize, kButtonSize);
}

} // namespace zelvo::app
