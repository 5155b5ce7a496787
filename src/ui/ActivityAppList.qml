import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

Page {
    id: page
    objectName: "appListPage"
    property string serial
    property alias state: listState

    ActivityAppListState {
        id: listState
        serial: page.serial
        onTransientMessage: (text) => page.showMessage(text)
        onAppInfoReady: (name, info) => page.showAppInfo(name, info)
    }

    function showMessage(text) {
        if (ApplicationWindow.window)
            ApplicationWindow.window.showMessage(text)
    }

    function showAppInfo(name, info) {
        if (!ApplicationWindow.window)
            return
        const dialog = appInfoComponent.createObject(ApplicationWindow.window.contentItem,
                                                     { packageName: name, info: info })
        dialog.open()
    }

    Component.onCompleted: Qt.callLater(listState.startLoadApps)

    header: AppBar {
        title: "Installed Apps"
        backButton: true
        onBackRequested: page.StackView.view.pop()
        IconAction {
            objectName: "reloadAction"
            glyph: Icons.restartAlt
            tip: "ReloadList"
            onClicked: listState.startLoadApps()
        }
    }

    ListView {
        id: list
        objectName: "packageList"
        anchors.fill: parent
        clip: true
        model: listState.appTiles
        reuseItems: true
        ScrollBar.vertical: ScrollBar {}
        delegate: ItemDelegate {
            objectName: "packageRow"
            width: ListView.view.width
            property string packageName: model.display
            contentItem: Label {
                text: packageName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: listState.startShowAppInfo(packageName)
        }
    }

    Component {
        id: appInfoComponent
        BasicDialog {
            id: dialog
            objectName: "appInfoDialog"
            property string packageName
            property var info: ({})
            titleText: "App info"

            SelectableRow {
                objectName: "infoName"
                text: dialog.packageName
                Layout.fillWidth: true
            }
            SelectableRow {
                objectName: "infoVersion"
                text: "Version: " + dialog.info.versionName + " | " + dialog.info.versionCode
                Layout.fillWidth: true
            }
            PlainRow {
                objectName: "infoSdk"
                text: "Min " + dialog.info.minSdk + ". Target " + dialog.info.targetSdk
                Layout.fillWidth: true
            }
            PlainRow {
                objectName: "infoCodePath"
                text: dialog.info.codePath
                Layout.fillWidth: true
            }
            PlainRow {
                objectName: "infoFlags"
                text: dialog.info.flags
                Layout.fillWidth: true
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "uninstallButton"
                    text: "Uninstall"
                    flat: true
                    font.capitalization: Font.MixedCase
                    Material.foreground: Theme.primary
                    onClicked: listState.startUninstall(dialog.packageName, dialog)
                }
                Button {
                    objectName: "disableUserButton"
                    text: "Disable User"
                    flat: true
                    font.capitalization: Font.MixedCase
                    Material.foreground: Theme.primary
                    onClicked: listState.startDisableUser(dialog.packageName, dialog)
                }
            }
        }
    }
}
