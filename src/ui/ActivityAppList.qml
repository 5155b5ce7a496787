import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Brindle

Page {
    id: page
    objectName: "appListPage"
    required property string serial
    property alias pageState: listState

    ActivityAppListState {
        id: listState
        serial: page.serial
        onTransientMessage: (text) => Messages.show(text)
        onAppInfoReady: (name, info) => page.showAppInfo(name, info)
    }

    function showAppInfo(name: string, info: var) {
        if (!ApplicationWindow.window)
            return
        const dialog = appInfoComponent.createObject(ApplicationWindow.window.contentItem,
                                                     { packageName: name, info: info }) as PackageInfoDialog
        dialog.uninstallRequested.connect((packageName) => listState.startUninstall(packageName, dialog))
        dialog.disableUserRequested.connect((packageName) => listState.startDisableUser(packageName, dialog))
        dialog.open()
    }

    // Qt 6.4's qmllint takes callLater for a property.
    Component.onCompleted: Qt.callLater(listState.startLoadApps) // qmllint disable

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
            id: row
            objectName: "packageRow"
            required property string packageName
            width: ListView.view.width
            // Qt 6.4's qmllint flags every id under a deferred contentItem.
            contentItem: Label { // qmllint disable deferred-property-id

                text: row.packageName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
            // Qt 6.4's qmllint does not follow ids into a component.
            onClicked: listState.startShowAppInfo(row.packageName) // qmllint disable unqualified
        }
    }

    Component {
        id: appInfoComponent
        PackageInfoDialog {}
    }
}
