import QtQuick
import Zelvo

// One startup item: name and program, where it comes from, whether it runs, and its switch (or why
// it has none).
HoverHighlight {
    id: row

    property string label
    property string program
    property string scope
    property string loadedText
    property bool canToggle: false
    property string toggleText
    property bool busy: false
    property string lockText
    signal toggle()

    implicitHeight: Math.max(toggleColumn.height, nameColumn.implicitHeight) + 24

    Column {
        id: nameColumn
        // Both edges anchored: its texts take the column's width, so it needs one of its own.
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: scopeText.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        KitText {
            width: parent.width
            text: row.label
            size: 13.5
            weight: Font.DemiBold
            elide: Text.ElideRight
        }
        KitText {
            width: parent.width
            text: row.program
            size: 11
            color: P.ink(P.text, 0.45)
            maximumLineCount: 1
            // A command line: its middle may give way, its program and last argument stay.
            property bool elideMeant: true
            elide: Text.ElideMiddle
        }
    }
    KitText {
        id: scopeText
        width: 150
        anchors.right: stateCell.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: row.scope
        size: 11.5
        color: P.textDim
        // Two lines rather than a cut word.
        wrapMode: Text.Wrap
    }
    Item {
        id: stateCell
        width: 88
        height: stateTag.height
        anchors.right: toggleColumn.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter

        Tag {
            id: stateTag
            anchors.right: parent.right
            text: row.loadedText
            tone: Kit.TagTone.neutral
        }
    }
    Item {
        id: toggleColumn
        width: 96
        height: Math.max(toggleButton.height, adminText.implicitHeight)
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter

        ZelvoButton {
            id: toggleButton
            anchors.centerIn: parent
            visible: row.canToggle
            kind: Kit.ButtonKind.ghost
            size: 12
            padH: 10
            padV: 6
            radius: 10
            text: row.toggleText
            enabled: !row.busy
            onClicked: row.toggle()
        }
        KitText {
            id: adminText
            anchors.centerIn: parent
            width: parent.width
            visible: !row.canToggle
            horizontalAlignment: Text.AlignHCenter
            text: row.lockText
            size: 11.5
            color: P.textDim
            wrapMode: Text.Wrap
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: P.rowDivider
    }
}
