import QtQuick
import Zelvo

// The bottom line: battery or mains power, the network address and the system version.
Row {
    id: line

    required property TrayModel tray

    spacing: 14

    component Label: Row {
        id: label
        property string symbol
        property string text
        spacing: 4

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: label.symbol
            size: 10.5
            color: P.alpha(P.text, 0.5)
        }

        KitText {
            anchors.verticalCenter: parent.verticalCenter
            text: label.text
            size: 10.5
            color: P.alpha(P.text, 0.5)
        }
    }

    Label {
        symbol: "battery.100.bolt"
        text: line.tray.batteryText
    }

    Label {
        visible: line.tray.ipv4 !== ""
        symbol: "wifi"
        text: line.tray.ipv4
    }

    Label {
        symbol: "bolt"
        text: line.tray.osVersion
    }
}
