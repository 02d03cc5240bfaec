import QtQuick
import Zelvo

// The network: live rates, and the speed test with its progress, result or error and its button.
SubCard {
    id: card

    required property TrayModel tray

    implicitHeight: 2 * card.padding + top.implicitHeight + 6 + button.implicitHeight

    Column {
        id: top
        width: parent.width

        CardHeader {
            symbol: "network"
            iconColor: P.aqua
            fill: "#22D3EE"
            stroke: "#67E8F9"
            title: card.tray.networkTitle
            titleWidth: top.width - 32
        }

        Item { width: 1; height: 6 + 6 }

        Column {
            spacing: 3

            Row {
                spacing: 7
                KitText { text: "↑"; size: 10.5; color: P.lavender }
                KitText { text: card.tray.uploadRate; size: 10.5; color: P.ink(P.text, 0.5) }
            }

            Row {
                spacing: 7
                KitText { text: "↓"; size: 10.5; color: P.aqua }
                KitText { text: card.tray.downloadRate; size: 10.5; color: P.ink(P.text, 0.5) }
            }
        }

        Item { width: 1; height: 4 }

        // Progress of the running test.
        Column {
            visible: card.tray.speedView === TrayModel.SpeedProgress
            width: parent.width
            topPadding: 4
            bottomPadding: 4
            spacing: 4

            KitProgressBar {
                width: parent.width
                fraction: card.tray.speedFraction
                barHeight: 4
                tone: Kit.BarTone.purple
            }

            KitText {
                width: parent.width
                text: card.tray.speedMessage
                size: 10.5
                color: P.ink(P.text, 0.5)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }

        // The last result.
        Column {
            visible: card.tray.speedView === TrayModel.SpeedResult
            width: parent.width
            topPadding: 2
            bottomPadding: 2
            spacing: 2

            KitText {
                width: parent.width
                text: card.tray.speedResultLine
                size: 10.5
                weight: Font.DemiBold
                color: P.mint
                wrapMode: Text.Wrap
            }

            KitText {
                width: parent.width
                text: card.tray.speedDetailLine
                size: 10.5
                color: P.ink(P.text, 0.5)
                wrapMode: Text.Wrap
            }
        }

        // The last failure.
        KitText {
            id: failure
            visible: card.tray.speedView === TrayModel.SpeedFailed
            width: parent.width
            topPadding: 2
            bottomPadding: 2
            text: card.tray.speedError
            size: 10.5
            color: P.coral
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight

            HoverHandler {
                id: failureHover
            }

            // Below the reason and no wider than this card: the card beside it stays readable.
            KitToolTip {
                objectName: "traySpeedErrorTip"
                text: card.tray.speedErrorDetail
                shown: failureHover.hovered
                x: 0
                y: failure.height + 4
                width: failure.width
            }
        }
    }

    KitText {
        id: button
        objectName: "traySpeedButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        text: card.tray.speedButtonTitle
        size: 10.5
        weight: Font.DemiBold
        color: P.lavender

        MouseArea {
            id: buttonMouse
            anchors.fill: parent
            anchors.margins: -4
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: card.tray.startSpeedToggle()
        }

        KitToolTip {
            text: card.tray.speedButtonTip
            shown: buttonMouse.containsMouse
        }
    }
}
