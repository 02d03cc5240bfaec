import QtQuick
import QtQuick.Controls
import Zelvo

// The settings: appearance and language, the tray and login, automatic update checks with the
// version and update actions, full disk access, and quitting. Every change is stored at once.
ModalShell {
    id: modal

    objectName: "settingsModal"
    maxWidth: 580
    dismissible: true
    onDismiss: modal.presenter.close()

    readonly property SettingsPresenter presenter: SettingsPresenter {}

    readonly property UpdatePresenter updates: UpdatePresenter {}

    Component.onCompleted: modal.presenter.appeared()

    component SectionCard: Item {
        id: card
        property string title
        default property alias content: body.data
        width: parent ? parent.width : 0
        height: body.implicitHeight + 32 + heading.implicitHeight

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: P.isDark ? Qt.rgba(1, 1, 1, 0.035) : Qt.rgba(1, 1, 1, 0.6)
            border.width: 1
            border.color: P.isDark ? Qt.rgba(1, 1, 1, 0.07) : P.stroke
        }
        SectionTitle {
            id: heading
            x: 18
            y: 16
            text: card.title
        }
        Column {
            id: body
            x: 18
            y: 16 + heading.implicitHeight
            width: card.width - 36
        }
    }

    component SettingRow: Item {
        id: settingRow
        property string title
        property string detail
        property bool divider: false
        default property alias control: controlHolder.data
        width: parent ? parent.width : 0
        implicitHeight: Math.max(labels.implicitHeight, controlHolder.childrenRect.height) + 20 + (settingRow.divider ? 1 : 0)

        Column {
            id: labels
            anchors.left: parent.left
            anchors.right: controlHolder.left
            anchors.rightMargin: 16
            y: 10
            spacing: 4
            KitText {
                width: labels.width
                text: settingRow.title
                size: 13.5
                weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            KitText {
                width: labels.width
                text: settingRow.detail
                size: 11.5
                color: P.ink(P.text, 0.5)
                wrapMode: Text.Wrap
            }
        }
        Item {
            id: controlHolder
            anchors.right: parent.right
            y: 10 + (labels.implicitHeight - height) / 2
            width: childrenRect.width
            height: childrenRect.height
        }
        Rectangle {
            visible: settingRow.divider
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: P.rowDivider
        }
    }

    ModalHeader {
        symbol: "gearshape"
        title: qsTr("设置")

        IconButton {
            objectName: "settingsClose"
            symbol: "xmark"
            size: 14
            onClicked: modal.presenter.close()
        }
    }

    KitText {
        id: localNote
        topPadding: 4 + localNote.scriptShift
        width: modal.contentWidth
        text: qsTr("所有配置仅保存在本机，不会上传云端。")
        size: 12.5
        color: P.textDim
        wrapMode: Text.Wrap
    }

    Flickable {
        id: scroll
        objectName: "settingsScroll"
        width: modal.contentWidth
        height: Math.min(560, sections.implicitHeight + 18, modal.height - 190)
        contentWidth: width
        contentHeight: sections.implicitHeight + 18
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: ScrollBar {
            id: bar
            policy: ScrollBar.AsNeeded
            contentItem: Rectangle {
                implicitWidth: 6
                radius: 3
                color: P.alpha(P.text, 0.24)
                opacity: bar.size < 1.0 ? 1 : 0
            }
        }

        Column {
            id: sections
            y: 18
            width: scroll.width - 10
            spacing: 18

            SectionCard {
                title: qsTr("外观")

                SettingRow {
                    title: qsTr("界面主题")
                    detail: qsTr("深色为原版紫调风格；浅色适合白天与明亮环境；跟随系统会随桌面的外观设置自动切换。")
                    divider: true
                    ThemePicker {
                        segments: modal.presenter.themeSegments
                        onPicked: mode => modal.presenter.selectTheme(mode)
                    }
                }
                SettingRow {
                    title: qsTr("界面语言")
                    detail: qsTr("切换后立即生效；跟随系统会按系统的语言设置显示，不支持的语言显示英语。")
                    LanguagePicker {}
                }
            }

            SectionCard {
                title: qsTr("托盘图标")

                SettingRow {
                    title: qsTr("关闭主窗口之后，保留托盘图标")
                    detail: qsTr("取消勾选后，关闭主窗口将直接退出整个应用进程，托盘图标消失。")
                    divider: true
                    ToggleSwitch {
                        objectName: "trayKeepAliveSwitch"
                        on: modal.presenter.trayKeepAlive
                        onClicked: modal.presenter.toggleTrayKeepAlive()
                    }
                }
                SettingRow {
                    title: qsTr("登录时自动运行本应用")
                    detail: qsTr("在自动启动项中加入本应用，登录桌面后自动运行。")
                    ToggleSwitch {
                        objectName: "autoLaunchSwitch"
                        on: modal.presenter.autoLaunch
                        onClicked: modal.presenter.toggleAutoLaunch()
                    }
                }
            }

            SectionCard {
                title: qsTr("更新")

                SettingRow {
                    visible: modal.updates.updaterOn
                    title: qsTr("自动检查更新")
                    detail: qsTr("每天最多一次，只下载官网上的版本信息文件（含重要公告），不发送任何设备或用户信息。发现新版只在「关于」和托盘面板提示，不弹窗。")
                    divider: true
                    ToggleSwitch {
                        objectName: "autoCheckSwitch"
                        on: modal.presenter.autoCheckUpdates
                        onClicked: modal.presenter.toggleAutoCheckUpdates()
                    }
                }
                Column {
                    width: parent.width
                    spacing: 4
                    topPadding: 10
                    bottomPadding: 10
                    KitText {
                        text: Tr.fill(qsTr("当前版本 V{0}"), [modal.updates.version])
                        size: 13.5
                        weight: Font.DemiBold
                    }
                    KitText {
                        objectName: "settingsVersionStatus"
                        visible: modal.updates.updaterOn
                        width: parent.width
                        text: modal.updates.settingsStatus
                        size: 11.5
                        color: modal.updates.settingsStatusColor === "gold" ? P.gold : P.ink(P.text, 0.5)
                        wrapMode: Text.Wrap
                    }
                    Item {
                        width: 1
                        height: 4
                    }
                    UpdateActions {
                        width: parent.width
                    }
                }
            }

            SectionCard {
                visible: modal.presenter.accessCardVisible
                title: qsTr("系统权限")

                Column {
                    width: parent.width
                    spacing: 12
                    topPadding: 10
                    bottomPadding: 10

                    // Where this system grants access to other applications' data: the grant.
                    Column {
                        visible: modal.presenter.accessRowVisible
                        width: parent.width
                        spacing: 12
                        Column {
                            width: parent.width
                            spacing: 4
                            Row {
                                spacing: 7
                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: "checkmark.shield"
                                    size: 13.5
                                    color: modal.presenter.accessGranted ? P.green : P.amber
                                }
                                KitText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: qsTr("文件访问权限")
                                    size: 13.5
                                    weight: Font.DemiBold
                                }
                                Tag {
                                    objectName: "accessTag"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modal.presenter.accessTag
                                    tone: modal.presenter.accessGranted ? Kit.TagTone.green : Kit.TagTone.amber
                                }
                            }
                            KitText {
                                objectName: "accessDetail"
                                width: parent.width
                                text: modal.presenter.accessDetail
                                size: 11.5
                                color: P.ink(P.text, 0.5)
                                wrapMode: Text.Wrap
                            }
                        }

                        Item {
                            width: parent.width
                            height: accessButtons.height
                            Row {
                                id: accessButtons
                                anchors.right: parent.right
                                spacing: 10
                                ZelvoButton {
                                    objectName: "recheckButton"
                                    kind: Kit.ButtonKind.ghost
                                    text: qsTr("重新检测")
                                    symbol: "arrow.clockwise"
                                    busy: modal.presenter.rechecking
                                    enabled: !modal.presenter.rechecking
                                    size: 13; padH: 16; padV: 9; radius: 12
                                    onClicked: modal.presenter.recheckPermissions()
                                }
                                Rectangle {
                                    visible: modal.presenter.accessGranted
                                    width: 30
                                    height: 30
                                    radius: 10
                                    color: P.alpha(P.green, 0.16)
                                    Icon {
                                        anchors.centerIn: parent
                                        symbol: "checkmark"
                                        size: 13
                                        color: P.mint
                                    }
                                }
                                ZelvoButton {
                                    objectName: "grantButton"
                                    visible: modal.presenter.showGrantButton
                                    enabled: modal.presenter.grantEnabled
                                    help: modal.presenter.grantDisabledReason
                                    kind: Kit.ButtonKind.ghost
                                    text: qsTr("去授权")
                                    symbol: "arrow.up.right.square"
                                    size: 13; padH: 16; padV: 9; radius: 12
                                    onClicked: modal.presenter.openFullDiskAccessSettings()
                                }
                            }
                        }
                        KitText {
                            visible: modal.presenter.showGrantButton && !modal.presenter.grantEnabled
                            width: parent.width
                            horizontalAlignment: Text.AlignRight
                            text: modal.presenter.grantDisabledReason
                            size: 11
                            color: P.textFaint
                            wrapMode: Text.Wrap
                        }
                    }

                    // The places the scans visit that only an administrator may clean.
                    Column {
                        objectName: "lockedPlaces"
                        visible: modal.presenter.lockedPlaces.length > 0
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: modal.presenter.lockedPlaces
                            delegate: Column {
                                id: place
                                required property var modelData
                                width: parent.width
                                spacing: 2
                                Row {
                                    spacing: 7
                                    Icon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        symbol: "lock.shield"
                                        size: 13.5
                                        color: P.amber
                                    }
                                    KitText {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: place.modelData.name
                                        size: 13.5
                                        weight: Font.DemiBold
                                    }
                                    Tag {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: qsTr("需管理员权限")
                                        tone: Kit.TagTone.amber
                                    }
                                }
                                KitText {
                                    x: 20
                                    width: place.width - 20
                                    text: place.modelData.path
                                    size: 11.5
                                    color: P.ink(P.text, 0.5)
                                    elide: Text.ElideMiddle
                                    property bool elideMeant: true
                                }
                            }
                        }
                        KitText {
                            objectName: "lockedNote"
                            width: parent.width
                            text: modal.presenter.lockedNote
                            size: 11.5
                            color: P.ink(P.text, 0.5)
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            SectionCard {
                title: qsTr("关于")

                KitText {
                    width: parent.width
                    text: Tr.fill(qsTr("钧禾 Zov iz V{0}"), [modal.updates.version])
                    size: 12
                    color: P.ink(P.text, 0.6)
                }
                Item {
                    width: parent.width
                    height: 14
                }
                Item {
                    width: parent.width
                    height: Math.max(quitLabels.implicitHeight, quitButton.height)
                    Column {
                        id: quitLabels
                        anchors.left: parent.left
                        anchors.right: quitButton.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        KitText {
                            width: quitLabels.width
                            text: qsTr("退出钧禾 Zov iz")
                            size: 13.5
                            weight: Font.DemiBold
                            wrapMode: Text.Wrap
                        }
                        KitText {
                            width: quitLabels.width
                            text: qsTr("完全结束应用进程并移除托盘图标。")
                            size: 11.5
                            color: P.ink(P.text, 0.5)
                            wrapMode: Text.Wrap
                        }
                    }
                    ZelvoButton {
                        id: quitButton
                        objectName: "quitButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        kind: Kit.ButtonKind.danger
                        text: qsTr("退出应用")
                        size: 13; padH: 16; padV: 9; radius: 12
                        onClicked: modal.presenter.quit()
                    }
                }
            }
        }
    }
}
