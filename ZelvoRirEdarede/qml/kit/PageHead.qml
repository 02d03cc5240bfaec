import QtQuick
import Zelvo

// The centred heading at the top of a page.
Column {
    id: head

    property string title
    property string subtitle

    width: parent ? parent.width : implicitWidth
    spacing: 8
    bottomPadding: 20

    KitText {
        width: head.width
        text: head.title
        size: 30
        weight: Font.ExtraBold
        localizedBold: true
        tracking: -0.6
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    KitText {
        width: head.width
        visible: head.subtitle !== ""
        text: head.subtitle
        size: 13
        color: P.textDim
        lineSpacing: 3
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
