pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Zelvo

// The outcome of the last junk clean: one summary line and, when items failed, the first failures
// with their reasons.
GlassCard {
    id: card

    required property SystemCleanPresenter page

    objectName: "cleanResultCard"
    radius: 16
    implicitHeight: column.implicitHeight + 32

    Column {
        id: column
        x: 20
        y: 16
        width: card.width - 40

        RowLayout {
            width: parent.width
            Icon {
                symbol: "checkmark.shield"
                size: 13
                color: card.page.resultShieldColor === "green" ? P.green : P.gold
            }
            RunsText {
                Layout.fillWidth: true
                runs: card.page.resultSummary
                size: 13.5
                weight: Font.Bold
                localizedBold: true
                wrapMode: Text.Wrap
            }
            KitText {
                text: card.page.resultDuration
                size: 11.5
                color: P.textFaint
            }
        }
        KitText {
            width: parent.width
            visible: card.page.failureHeading !== ""
            topPadding: 10
            bottomPadding: 6
            text: card.page.failureHeading
            size: 11.5
            color: P.textFaint
            wrapMode: Text.Wrap
        }
        Repeater {
            model: card.page.failures
            delegate: RowLayout {
                id: failure
                required property string path
                required property string shortPath
                required property string reason
                width: column.width
                spacing: 12
                KitText {
                    Layout.fillWidth: true
                    topPadding: 5
                    bottomPadding: 5
                    text: failure.shortPath
                    size: 11.5
                    color: P.ink(P.text, 0.6)
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    HoverHandler {
                        id: failureHover
                    }
                    KitToolTip {
                        text: failure.path
                        shown: failureHover.hovered
                    }
                }
                KitText {
                    text: failure.reason
                    size: 11.5
                    color: P.textFaint
                    maximumLineCount: 1
                }
            }
        }
    }
}
