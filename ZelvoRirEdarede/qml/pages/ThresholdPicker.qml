pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as QQC
import Zelvo

// The large-file threshold: the built-in sizes and the current one. Choosing only stores it; the
// next large-file scan uses it.
QQC.ComboBox {
    id: picker

    required property FileCleanPresenter presenter

    // Wide enough for "≥ 500 MB" beside the arrow in every font the languages use.
    width: 124
    implicitHeight: 34
    enabled: !picker.presenter.scanning
    model: picker.presenter.thresholdOptions
    textRole: "label"
    currentIndex: picker.presenter.thresholdIndex
    font: Fonts.system(12.5)
    onActivated: index => picker.presenter.setThreshold(index)

    KitToolTip {
        text: qsTr("只列出不小于这个大小的文件")
        shown: picker.hovered && !picker.popup.visible
    }

    background: Rectangle {
        radius: 10
        color: picker.hovered ? P.subtleFillHover : P.subtleFill
        border.width: 1
        border.color: P.stroke
        opacity: picker.enabled ? 1 : 0.45
    }
    contentItem: KitText {
        leftPadding: 12
        rightPadding: 24
        verticalAlignment: Text.AlignVCenter
        text: picker.displayText
        size: 12.5
        elide: Text.ElideRight
    }
    indicator: Icon {
        x: picker.width - width - 10
        anchors.verticalCenter: parent.verticalCenter
        symbol: "chevron.down"
        size: 10
        color: P.textDim
    }
    delegate: QQC.ItemDelegate {
        id: option
        required property string label
        required property int index
        width: picker.width
        highlighted: picker.highlightedIndex === option.index
        contentItem: KitText {
            text: option.label
            size: 12.5
            color: option.highlighted ? P.textStrong : P.text
        }
        background: Rectangle {
            color: option.highlighted ? P.alpha(P.primary, 0.22) : "transparent"
        }
    }
    popup: QQC.Popup {
        y: picker.height + 4
        width: picker.width
        padding: 4
        implicitHeight: contentItem.implicitHeight + 8
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: picker.popup.visible ? picker.delegateModel : null
            currentIndex: picker.highlightedIndex
        }
        background: Rectangle {
            radius: 10
            color: P.modalTop
            border.width: 1
            border.color: P.stroke
        }
    }
}
