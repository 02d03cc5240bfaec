import QtQuick
import Zelvo

// One figure of the uninstall page's overview strip: a small label over a big value.
Column {
    id: item

    property string label
    property string value
    property color valueColor: P.text
    property string extra

    spacing: 3

    KitText {
        text: item.label
        localizedBold: true
        size: 10.5
        weight: Font.Bold
        tracking: 0.6
        color: P.ink(P.text, 0.5)
    }
    Item {
        implicitWidth: valueText.implicitWidth + (extraText.visible ? extraText.implicitWidth + 2 : 0)
        implicitHeight: valueText.implicitHeight

        KitText {
            id: valueText
            text: item.value
            localizedBold: true
            size: 18
            weight: Font.ExtraBold
            color: item.valueColor
        }
        KitText {
            id: extraText
            visible: item.extra !== ""
            anchors.left: valueText.right
            anchors.leftMargin: 2
            anchors.baseline: valueText.baseline
            text: item.extra
            size: 11
            color: P.textFaint
        }
    }
}
