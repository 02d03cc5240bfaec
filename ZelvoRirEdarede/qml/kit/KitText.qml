import QtQuick
import Zelvo

// Text in the interface font at a size in logical pixels (fractions kept). Plain text unless
// `textFormat` says otherwise, so names and paths never turn into markup.
Text {
    id: label

    property real size: 13
    property int weight: Font.Normal
    // The bold interface font with the language's CJK fallback (titles, headings, figures).
    property bool localizedBold: false
    property real tracking: 0
    // Extra space between lines, as a line spacing.
    property real lineSpacing: 0

    color: P.text
    textFormat: Text.PlainText
    font: label.localizedBold ? Fonts.bold(label.size, label.weight, label.tracking)
                              : Fonts.system(label.size, label.weight, label.tracking)
    lineHeightMode: label.lineSpacing > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: label.lineSpacing > 0 ? metrics.height + label.lineSpacing : 1.0

    FontMetrics {
        id: metrics
        font: label.font
    }
}
