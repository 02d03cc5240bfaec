pragma ComponentBehavior: Bound

import QtQuick
import Zelvo

// Three segments for the appearance: dark, light, follow the system. `segments` comes from the
// settings presenter; a click reports the segment's `Ui.ThemeChoice`, also for the selected one.
Item {
    id: picker

    objectName: "themePicker"
    property var segments: []
    signal picked(int mode)

    implicitWidth: row.implicitWidth + 6
    implicitHeight: row.implicitHeight + 6

    Rectangle {
        anchors.fill: parent
        radius: 11
        color: P.subtleFill
        border.width: 1
        border.color: P.stroke
    }

    Row {
        id: row
        x: 3
        y: 3
        spacing: 2

        Repeater {
            model: picker.segments
            delegate: Item {
                id: segment
                required property var modelData
                objectName: "themeSegment-" + modelData.mode
                implicitWidth: label.implicitWidth + 20
                implicitHeight: label.implicitHeight + 12

                PaintedEffect {
                    anchors.fill: parent
                    visible: segment.modelData.selected
                    radius: 8
                    gradient: [P.primary, P.primaryDeep]
                    start: Qt.point(0, 0)
                    end: Qt.point(1, 1)
                }
                Row {
                    id: label
                    anchors.centerIn: parent
                    spacing: 5
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: segment.modelData.symbol
                        size: 11
                        color: segment.modelData.selected ? "#FFFFFF" : P.textDim
                    }
                    KitText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: segment.modelData.label
                        size: 12
                        weight: Font.DemiBold
                        color: segment.modelData.selected ? "#FFFFFF" : P.textDim
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: picker.picked(segment.modelData.mode)
                }
            }
        }
    }
}
