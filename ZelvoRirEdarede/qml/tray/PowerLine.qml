import QtQuick
import Zelvo

// The bottom line: battery or mains power, the network address and the system version.
Row {
    id: line

    required property TrayModel tray
    // The widest the line may be: past it the system version ends in an ellipsis first, then the
    // power text, so a long translation never runs off the popup's edges.
    property real maxWidth: Infinity

    readonly property real overflow: Math.max(0, power.naturalWidth + system.naturalWidth
        + (address.visible ? address.naturalWidth + line.spacing : 0) + line.spacing - line.maxWidth)
    readonly property real systemCut: Math.min(line.overflow, Math.max(0, system.textNatural - 60))

    spacing: 14

    component Label: Row {
        id: label
        property string symbol
        property string text
        property real cut: 0
        readonly property real textNatural: labelText.implicitWidth
        readonly property real naturalWidth: labelIcon.implicitWidth + label.spacing + labelText.implicitWidth
        spacing: 4

        Icon {
            id: labelIcon
            anchors.verticalCenter: parent.verticalCenter
            symbol: label.symbol
            size: 10.5
            color: P.ink(P.text, 0.5)
        }

        KitText {
            id: labelText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(24, label.textNatural - label.cut)
            text: label.text
            size: 10.5
            color: P.ink(P.text, 0.5)
            elide: Text.ElideRight
        }
    }

    Label {
        id: power
        symbol: "battery.100.bolt"
        text: line.tray.batteryText
        cut: line.overflow - line.systemCut
    }

    Label {
        id: address
        visible: line.tray.ipv4 !== ""
        symbol: "wifi"
        text: line.tray.ipv4
    }

    Label {
        id: system
        symbol: "bolt"
        text: line.tray.osVersion
        cut: line.systemCut
    }
}
