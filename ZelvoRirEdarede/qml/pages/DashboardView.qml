import QtQuick
import QtQuick.Layouts
import Zelvo

// The dashboard: readiness heading, status strip, the two summary cards and a footer. It scrolls
// by itself; on a tall window the cards grow and the footer sits at the bottom.
Flickable {
    id: page

    objectName: "page-dashboard"
    clip: true
    contentWidth: page.width
    contentHeight: body.height + 48
    boundsBehavior: Flickable.StopAtBounds

    readonly property DashboardPresenter presenter: DashboardPresenter {
        id: dashboard
    }

    Component.onCompleted: dashboard.start()

    ColumnLayout {
        id: body
        x: 32
        y: 26
        width: page.width - 64
        height: Math.max(page.height - 48, implicitHeight)
        spacing: 0

        PageHead {
            Layout.fillWidth: true
            title: dashboard.title
            subtitle: dashboard.subtitle
        }
        StatusStrip {
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 320
            Layout.topMargin: 22
            spacing: 20

            CleanBizCard {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                presenter: dashboard
            }
            UninstallBizCard {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                presenter: dashboard
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 28

            Row {
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "cpu"
                    size: 12
                    color: P.lavender
                }
                KitText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: dashboard.footer
                    size: 11.5
                    color: P.textFaint
                }
            }
            Item {
                Layout.fillWidth: true
            }
            ZelvoButton {
                objectName: "cleanLogButton"
                kind: Kit.ButtonKind.ghost
                text: qsTr("清理日志")
                symbol: "doc.text"
                onClicked: dashboard.openLogs()
            }
        }
    }
}
