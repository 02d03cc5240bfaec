import QtQuick
import Zelvo

// A rounded, tinted notice with a symbol; its text wraps over as many lines as it needs. Tone
// "amber" or "blue". The bar keeps 12 of space above itself.
Item {
    id: bar

    property string symbol
    property string tone: "amber"
    property string text
    // Styled runs instead of plain text.
    property var runs: null

    readonly property color toneColor: bar.tone === "blue" ? Qt.rgba(96 / 255, 165 / 255, 250 / 255, 1)
                                                           : Qt.rgba(251 / 255, 191 / 255, 36 / 255, 1)
    readonly property color contentColor: bar.tone === "blue" ? P.sky
        : (P.isDark ? Qt.rgba(252 / 255, 211 / 255, 77 / 255, 1) : P.gold)

    implicitHeight: 12 + Math.max(body.implicitHeight, 14) + 18

    Rectangle {
        id: frame
        anchors.fill: parent
        anchors.topMargin: 12
        radius: 11
        color: P.alpha(bar.toneColor, 0.1)
        border.width: 1
        border.color: P.alpha(bar.toneColor, bar.tone === "blue" ? 0.3 : 0.24)
    }

    Icon {
        id: glyph
        x: 13
        y: 12 + 9 + 2
        symbol: bar.symbol
        size: 11
        color: bar.contentColor
    }

    StyledRunsText {
        id: body
        x: glyph.x + glyph.width + 7
        y: 12 + 9
        width: bar.width - x - 13
        size: 11.5
        lineSpacing: 4
        color: bar.contentColor
        runs: bar.runs !== null ? bar.runs : [{ text: bar.text, bold: false, color: "", opacity: 1 }]
    }
}
