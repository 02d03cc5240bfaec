pragma ComponentBehavior: Bound
import QtQuick
import Zelvo

// One group of identical files: its name, copies and what can be freed, then one row per copy,
// the oldest marked.
GlassCard {
    id: card

    required property FileCleanPresenter presenter
    required property int groupIndex
    property string name
    property string copies
    property string reclaimable
    property var files: []

    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: card.width

        Item {
            width: column.width
            height: nameText.implicitHeight + 22

            Icon {
                id: groupIcon
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                symbol: "doc.on.doc"
                size: 13
                color: P.lavender
            }
            KitText {
                id: nameText
                anchors.left: groupIcon.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, column.width - 36 - groupIcon.width - copiesText.implicitWidth - reclaimText.implicitWidth - 24)
                text: card.name
                size: 13
                weight: Font.DemiBold
                maximumLineCount: 1
                elide: Text.ElideMiddle
            }
            KitText {
                id: copiesText
                anchors.left: nameText.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: card.copies
                size: 11.5
                color: P.textFaint
            }
            KitText {
                id: reclaimText
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: card.reclaimable
                size: 12
                weight: Font.DemiBold
                color: P.mint
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: P.rowDivider
            }
        }

        Repeater {
            model: card.files

            FileRow {
                id: fileRow
                required property var modelData
                width: column.width
                path: fileRow.modelData.path
                name: fileRow.modelData.name
                folder: fileRow.modelData.folder
                date: fileRow.modelData.date
                size: fileRow.modelData.size
                kindSymbol: fileRow.modelData.kindSymbol
                earliest: fileRow.modelData.earliest
                // Read again whenever the duplicate selection changes.
                checked: card.presenter.duplicateSelectionRevision >= 0 && card.presenter.isDuplicateChecked(fileRow.path)
                onToggle: card.presenter.toggleDuplicate(card.groupIndex, fileRow.path)
                onReveal: card.presenter.reveal(fileRow.path)
            }
        }
    }
}
