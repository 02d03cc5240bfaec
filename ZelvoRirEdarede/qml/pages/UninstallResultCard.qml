pragma ComponentBehavior: Bound
import QtQuick
import Zelvo

// The outcome of the last uninstall or leftover clean: a summary line, one line per application
// and, when paths failed, the first ten failures.
GlassCard {
    id: card

    required property UninstallResultPresenter result

    implicitHeight: column.implicitHeight + 32

    Column {
        id: column
        x: 20
        y: 16
        width: card.width - 40
        spacing: 10

        Row {
            spacing: 8

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "checkmark.shield"
                size: 13.5
                color: card.result.allDone ? P.green : P.gold
            }
            KitText {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, column.width - 30)
                textFormat: Text.StyledText
                text: Tr.plain(card.result.summary)
                      + (card.result.failedTail !== "" ? Tr.colored(card.result.failedTail, P.gold, true) : "")
                localizedBold: true
                size: 13.5
                weight: Font.Bold
                wrapMode: Text.Wrap
            }
        }

        Repeater {
            model: card.result.apps

            Row {
                id: appLine
                required property int status
                required property string badge
                required property string name
                required property string explanation
                readonly property color badgeText: appLine.status === Pages.AppOutcome.complete ? P.mint
                    : appLine.status === Pages.AppOutcome.partial ? P.gold : P.coral
                readonly property color badgeFill: appLine.status === Pages.AppOutcome.complete ? P.green
                    : appLine.status === Pages.AppOutcome.partial ? P.amber : P.rose
                width: column.width
                spacing: 10

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeLabel.implicitWidth + 16
                    height: badgeLabel.implicitHeight + 4
                    radius: height / 2
                    color: P.alpha(appLine.badgeFill, 0.14)

                    KitText {
                        id: badgeLabel
                        anchors.centerIn: parent
                        text: appLine.badge
                        localizedBold: true
                        size: 11
                        weight: Font.Bold
                        color: appLine.badgeText
                    }
                }
                KitText {
                    id: appName
                    anchors.verticalCenter: parent.verticalCenter
                    text: appLine.name
                    size: 12.5
                    weight: Font.DemiBold
                }
                KitText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, column.width - x)
                    text: appLine.explanation
                    size: 11.5
                    color: P.textDim
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
        }

        Row {
            visible: card.result.failureHeading !== ""
            spacing: 7

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "exclamationmark.triangle"
                size: 12
                color: P.gold
            }
            KitText {
                anchors.verticalCenter: parent.verticalCenter
                text: card.result.failureHeading
                size: 12
                color: P.gold
            }
            KitText {
                anchors.verticalCenter: parent.verticalCenter
                visible: card.result.failureNote !== ""
                text: card.result.failureNote
                size: 12
                color: P.textFaint
            }
        }

        Repeater {
            model: card.result.failures
            delegate: pathRow
        }

        Row {
            visible: card.result.keptHeading !== ""
            spacing: 7

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "checkmark.shield"
                size: 12
                color: P.textDim
            }
            KitText {
                anchors.verticalCenter: parent.verticalCenter
                text: card.result.keptHeading
                size: 12
                color: P.textDim
            }
        }

        Repeater {
            model: card.result.kept
            delegate: pathRow
        }

        KitText {
            visible: card.result.rescanHint !== ""
            width: column.width
            text: card.result.rescanHint
            size: 11.5
            color: P.textFaint
            wrapMode: Text.Wrap
        }
    }

    // One path that stayed, with why.
    Component {
        id: pathRow

        Item {
            id: failure
            required property string shortPath
            required property string path
            required property string reason
            width: column.width
            height: Math.max(pathText.implicitHeight, reasonText.implicitHeight)

            KitText {
                id: pathText
                width: Math.min(implicitWidth, failure.width - reasonText.width - 12)
                text: failure.shortPath
                size: 11.5
                color: P.ink(P.text, 0.6)
                maximumLineCount: 1
                elide: Text.ElideMiddle

                HoverHandler {
                    id: pathHover
                }
                KitToolTip {
                    text: failure.path
                    shown: pathHover.hovered
                }
            }
            KitText {
                id: reasonText
                anchors.right: parent.right
                width: Math.min(implicitWidth, failure.width * 0.45)
                horizontalAlignment: Text.AlignRight
                text: failure.reason
                size: 11.5
                color: P.textFaint
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
