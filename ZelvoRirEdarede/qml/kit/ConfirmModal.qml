import QtQuick
import Zelvo

// The confirmation dialog. The root view shows the pending `UIState` request in it; a modal may
// place its own with `hasCancelHandler`. Confirming fires once per request: a second click or
// Enter finds the request already taken.
ModalShell {
    id: modal

    property string requestId
    property string title
    // Styled text (`Tr.styled`).
    property string message
    property string confirmText
    property bool danger: false
    property bool busy: false
    signal confirmed(string requestId)
    signal cancelled()

    property bool fired: false
    onRequestIdChanged: modal.fired = false

    function confirm() {
        if (modal.busy || modal.fired)
            return
        modal.fired = true
        modal.confirmed(modal.requestId)
    }

    maxWidth: 520
    dismissible: true
    onDismiss: if (!modal.busy) modal.cancelled()

    onAccept: modal.confirm()

    Item {
        width: modal.contentWidth
        height: headerRow.height + 10

        Row {
            id: headerRow
            spacing: 12

            IconBadge {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "checkmark.shield"
                tint: modal.danger ? P.coral : P.lavender
                fill: modal.danger ? P.alpha(P.rose, 0.16) : P.alpha(P.primary, 0.2)
                border: modal.danger ? P.alpha(P.rose, 0.4) : P.alpha(P.lavender, 0.4)
                size: 38
                radius: 12
                iconSize: 17
            }
            KitText {
                anchors.verticalCenter: parent.verticalCenter
                width: modal.contentWidth - 50
                text: modal.title
                size: 18
                weight: Font.Bold
                localizedBold: true
                wrapMode: Text.Wrap
            }
        }
    }

    KitText {
        width: modal.contentWidth
        text: modal.message
        textFormat: Text.StyledText
        size: 12.5
        lineSpacing: 6
        color: P.textDim
        wrapMode: Text.Wrap
    }

    Item {
        width: modal.contentWidth
        height: buttons.height + 20

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: 10

            ZelvoButton {
                objectName: "confirmCancelButton"
                kind: Kit.ButtonKind.ghost
                text: qsTr("取消")
                size: 13
                padH: 16
                padV: 9
                radius: 12
                enabled: !modal.busy
                onClicked: modal.cancelled()
            }
            ZelvoButton {
                objectName: "confirmButton"
                kind: modal.danger ? Kit.ButtonKind.danger : Kit.ButtonKind.primary
                text: modal.busy ? qsTr("处理中…") : modal.confirmText
                size: 13
                padH: 16
                padV: 9
                radius: 12
                enabled: !modal.busy
                onClicked: modal.confirm()
            }
        }
    }
}
