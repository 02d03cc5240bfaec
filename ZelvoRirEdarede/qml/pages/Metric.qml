import QtQuick
import Zelvo

// A small label over a value, three of them in the status strip.
Column {
    id: metric

    property string symbol
    property string label
    default property alias value: holder.data

    spacing: 3

    TightLabel {
        symbol: metric.symbol
        text: metric.label
        weight: Font.DemiBold
        color: P.ink(P.text, 0.5)
    }
    Item {
        id: holder
        width: childrenRect.width
        height: childrenRect.height
    }
}
