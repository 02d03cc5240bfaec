import QtQuick
import QtQuick.Layouts
import Zelvo

// The note that running applications hold part of the junk, with the offer to quit them and scan
// again. Nothing at all while no running application holds any.
GlassCard {
    id: card

    required property InUseAppsHintPresenter hint

    objectName: "inUseAppsHint"
    visible: card.hint.visible
    radius: 16
    borderColor: P.alpha(P.gold, 0.25)
    implicitHeight: row.implicitHeight + 24

    RowLayout {
        id: row
        x: 18
        width: card.width - 36
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Icon {
            symbol: "app.badge"
            size: 15
            color: P.gold
        }
        RunsText {
            Layout.fillWidth: true
            runs: card.hint.message
            size: 12.5
            color: P.textDim
            wrapMode: Text.Wrap
        }
        Item {
            Layout.preferredWidth: 8
        }
        ZelvoButton {
            kind: Kit.ButtonKind.ghost
            busy: card.hint.working
            symbol: "arrow.clockwise"
            text: qsTr("退出这些应用并重新扫描")
            enabled: !card.hint.working
            onClicked: card.hint.confirmQuitAndRescan()
        }
    }
}
