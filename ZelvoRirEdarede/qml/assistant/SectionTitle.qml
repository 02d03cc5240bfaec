import QtQuick
import Zelvo

// The small upper heading of a card (About and the settings).
KitText {
    size: 12
    weight: Font.Bold
    localizedBold: true
    tracking: 0.7
    color: P.ink(P.text, 0.5)
    bottomPadding: 12
}
