import QtQuick
import QtQuick.Controls
import Zelvo

// The About page: what the application is, what it keeps and when it goes online, and the running
// and latest versions with the update actions. It brings its own scroll view.
Flickable {
    id: page

    objectName: "page-about"
    clip: true
    contentWidth: width
    contentHeight: Math.max(content.implicitHeight + 42, height)
    boundsBehavior: Flickable.StopAtBounds

    ScrollBar.vertical: ScrollBar {
        policy: ScrollBar.AsNeeded
    }

    readonly property UpdatePresenter presenter: UpdatePresenter {}

    Column {
        id: content
        x: 32
        y: 26
        width: page.width - 64
        spacing: 18

        PageHead {
            width: content.width
            bottomPadding: 2
            title: qsTr("关于钧禾 Zov iz")
            subtitle: qsTr("精简、轻量的系统维护工具：系统清理、应用卸载以及托盘里的硬件状态面板。")
        }

        GlassCard {
            objectName: "aboutPrivacyCard"
            width: content.width
            height: privacy.implicitHeight + 40
            radius: 16

            Column {
                id: privacy
                x: 22
                y: 20
                width: parent.width - 44

                SectionTitle {
                    text: qsTr("隐私与数据")
                }
                Row {
                    spacing: 9
                    bottomPadding: 10
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "checkmark.shield"
                        size: 12.5
                        color: P.mint
                    }
                    KitText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("全部数据仅保存在本机")
                        size: 12.5
                    }
                }
                KitText {
                    width: privacy.width
                    text: qsTr("清理日志、应用设置均存放于本机应用数据目录；无云端同步、无账号登录、无后台上报、无遥测。联网只有三种情况：你主动点「测试速度」；检查更新（每天最多一次，只下载官网上的版本信息文件，不发送任何设备或用户信息，可在设置中关闭）；你主动点「下载并安装」时从官网下载新版本安装包。")
                    size: 12.5
                    lineSpacing: 8
                    color: P.ink(P.text, 0.72)
                    wrapMode: Text.Wrap
                }
            }
        }

        GlassCard {
            objectName: "aboutVersionCard"
            width: content.width
            height: version.implicitHeight + 40
            radius: 16

            Column {
                id: version
                x: 22
                y: 20
                width: parent.width - 44

                Row {
                    spacing: 9
                    bottomPadding: 12
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "arrow.triangle.2.circlepath"
                        size: 12
                        color: page.presenter.updateOffered ? P.gold : P.mint
                    }
                    SectionTitle {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("版本与更新")
                        bottomPadding: 0
                    }
                }
                KV {
                    width: version.width
                    key: qsTr("当前版本")
                    last: !page.presenter.updaterOn
                    value: "V" + page.presenter.version
                }
                KV {
                    objectName: "aboutLatestVersion"
                    visible: page.presenter.updaterOn
                    width: version.width
                    key: qsTr("最新版本")
                    last: true
                    value: page.presenter.latestText
                    valueColor: P[page.presenter.latestColor]
                }
                KitText {
                    visible: page.presenter.notes !== ""
                    topPadding: 10
                    width: version.width
                    text: page.presenter.notes
                    size: 12
                    color: P.ink(P.text, 0.72)
                    wrapMode: Text.Wrap
                }
                KitText {
                    visible: page.presenter.lastCheck !== ""
                    topPadding: 8
                    text: page.presenter.lastCheck
                    size: 11
                    color: P.textFaint
                }
                Item {
                    width: 1
                    height: 14
                }
                UpdateActions {
                    width: version.width
                }
            }
        }
    }
}
