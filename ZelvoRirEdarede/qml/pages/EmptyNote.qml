import QtQuick
import Zelvo

// A centred grey message for an empty or loading list, with an optional icon before it.
Item {
    id: note

    property string text
    property string symbol

    implicitHeight: label.implicitHeight + 68

    Row {
        anchors.centerIn: parent
        spacing: 6

        Icon {
            id: mark
            anchors.verticalCenter: parent.verticalCenter
            visible: note.symbol !== ""
            symbol: note.symbol
            size: 13
            color: P.green
        }
        KitText {
            id: label
            width: Math.min(implicitWidth, note.width - (mark.visible ? mark.width + 6 : 0))
            text: note.text
            size: 12.5
            color: P.textFaint
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
