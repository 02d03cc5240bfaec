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
    // How far the glyphs sit below where the box's font would put them: text in a face with other line metrics
    // than the base face's (Devanagari) sits in its box as Latin and Han text do. Zero for text
    // whose first face is the base face.
    readonly property real scriptShift: Fonts.baselineShift(label.font, label.text, label.textFormat !== Text.PlainText)

    color: P.text
    textFormat: Text.PlainText
    font: label.localizedBold ? Fonts.bold(label.size, label.weight, label.tracking)
                              : Fonts.system(label.size, label.weight, label.tracking)
    lineHeightMode: label.lineSpacing > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: label.lineSpacing > 0 ? metrics.height + label.lineSpacing : 1.0
    // The shift moves the glyphs and the baseline, not the box; an item that sets its own padding
    // adds the shift to it.
    topPadding: label.scriptShift
    bottomPadding: -label.scriptShift

    FontMetrics {
        id: metrics
        font: label.font
    }
}
