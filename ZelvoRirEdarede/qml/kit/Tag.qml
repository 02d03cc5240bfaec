import QtQuick
import Zelvo

// A capsule label: optional icon and text, coloured by `tone` (a `Kit.TagTone`).
Item {
    id: tag

    property string text
    property int tone: Kit.TagTone.neutral
    property string symbol

    readonly property color accent: tag.tone === Kit.TagTone.green ? P.green
        : tag.tone === Kit.TagTone.amber ? P.amber : P.rose
    // Light tints on dark surfaces (a card's glow may lie behind), deep ones on light: 4.5:1 either way.
    readonly property color textColor: tag.tone === Kit.TagTone.neutral ? P.textDim
        : tag.tone === Kit.TagTone.green ? (P.isDark ? "#A7F3D0" : P.mint)
        : tag.tone === Kit.TagTone.amber ? (P.isDark ? "#FDE68A" : P.gold)
        : (P.isDark ? "#FECDD3" : P.coral)

    implicitWidth: row.implicitWidth + 18
    implicitHeight: row.implicitHeight + 4

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: tag.tone === Kit.TagTone.neutral ? P.subtleFill : P.alpha(tag.accent, 0.12)
        border.width: 1
        border.color: tag.tone === Kit.TagTone.neutral ? P.stroke : P.alpha(tag.accent, 0.35)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: tag.symbol !== ""
            symbol: tag.symbol
            size: 9
            color: tag.textColor
        }
        KitText {
            anchors.verticalCenter: parent.verticalCenter
            text: tag.text
            size: 11
            weight: Font.DemiBold
            color: tag.textColor
        }
    }
}
