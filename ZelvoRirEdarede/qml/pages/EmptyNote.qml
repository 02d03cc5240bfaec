import QtQuick
import Zelvo

// A centred grey message for an empty or loading list.
Item {
    id: note

    property string text

    implicitHeight: label.implicitHeight + 68

    KitText {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, note.width)
        text: note.text
        size: 12.5
        color: P.textFaint
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
