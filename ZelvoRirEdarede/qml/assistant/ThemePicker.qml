pragma ComponentBehavior: Bound

import QtQuick
import Zelvo

// Three segments for the appearance: dark, light, follow the system. `segments` is the settings
// presenter's list model; a click reports the segment's `Ui.ThemeChoice`, also for the selected one.
Item {
    id: picker

    objectName: "themePicker"
    property GadgetList segments: null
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
                required property int mode
                required property string label
                required property string symbol
                required property bool selected
                objectName: "themeSegment-" + segment.mode
                implicitWidth: content.implicitWidth + 20
                implicitHeight: content.implicitHeight + 12

                PaintedEffect {
                    anchors.fill: parent
                    visible: segment.selected
                    radius: 8
                    gradient: [P.primary, P.primaryDeep]
                    start: Qt.point(0, 0)
                    end: Qt.point(1, 1)
                }
                Row {
                    id: content
                    anchors.centerIn: parent
                    spacing: 5
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: segment.symbol
                        size: 11
                        color: segment.selected ? "#FFFFFF" : P.textDim
                    }
                    KitText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: segment.label
                        size: 12
                        weight: Font.DemiBold
                        color: segment.selected ? "#FFFFFF" : P.textDim
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: picker.picked(segment.mode)
                }
            }
        }
    }
}
