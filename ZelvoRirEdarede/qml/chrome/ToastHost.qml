pragma ComponentBehavior: Bound
import QtQuick
import Zelvo

// The toasts over every layer: oldest on top, newest at the bottom, 68 px above the window's
// bottom edge. They never take a click; what is beneath stays usable.
Item {
    id: host

    objectName: "toastHost"
    enabled: false

    ListView {
        id: list
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 68
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(620, host.width - 40)
        height: Math.min(list.contentHeight, host.height - 68)
        interactive: false
        spacing: 10
        model: AppModel.toasts

        add: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 250; easing.type: Easing.OutQuad }
            NumberAnimation { property: "y"; from: list.height; duration: 250; easing.type: Easing.OutQuad }
        }
        remove: Transition {
            NumberAnimation { property: "opacity"; to: 0; duration: 250; easing.type: Easing.InQuad }
        }
        displaced: Transition {
            NumberAnimation { property: "y"; duration: 250; easing.type: Easing.OutQuad }
        }

        delegate: Item {
            id: row

            required property string text
            required property int kind

            readonly property bool isSuccess: row.kind === Ui.ToastKind.success
            readonly property bool isError: row.kind === Ui.ToastKind.error

            width: list.width
            height: content.height + 22

            PaintedEffect {
                id: bubble
                readonly property real inner: Math.min(list.width, content.implicitWidth + 40)
                x: (row.width - bubble.inner) / 2 - 40
                y: -40
                width: bubble.inner + 80
                height: row.height + 80
                margin: 40
                radius: 14
                color: P.isDark ? Qt.rgba(38 / 255, 24 / 255, 70 / 255, 0.95) : Qt.rgba(1, 1, 1, 0.97)
                borderColor: row.isSuccess ? P.alpha(P.green, 0.45) : row.isError ? P.alpha(P.rose, 0.5) : P.strokeStrong
                borderWidth: 1
                shadowColor: Qt.rgba(0, 0, 0, P.isDark ? 0.5 : 0.15)
                shadowRadius: 20
                shadowOffset: Qt.point(0, 8)
            }

            Row {
                id: content
                readonly property real textRoom: list.width - 40 - icon.width - content.spacing
                x: bubble.x + 40 + 20
                y: 11
                spacing: 9

                Icon {
                    id: icon
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: row.isSuccess ? "checkmark.circle" : row.isError ? "exclamationmark.triangle" : "info.circle"
                    size: 15
                    color: row.isSuccess ? P.green : row.isError ? P.coral : Qt.rgba(167 / 255, 139 / 255, 250 / 255, 1)
                }
                KitText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, content.textRoom)
                    text: row.text
                    size: 13
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
