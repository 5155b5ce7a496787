import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// App info of one package, with the actions that fit the list it came from.
BasicDialog {
    id: root
    objectName: "appInfoDialog"
    required property string packageName
    required property var info
    // The list the package was opened from (ActivityAppListState.Kind).
    property int listKind: ActivityAppListState.AllPackages
    readonly property bool removed: listKind === ActivityAppListState.RemovedForUser
    signal uninstallRequested(string packageName)
    signal disableUserRequested(string packageName)
    signal restoreRequested(string packageName)
    signal enableRequested(string packageName)
    titleText: "App info"

    SelectableRow {
        objectName: "infoName"
        text: root.packageName
        Layout.fillWidth: true
    }
    SelectableRow {
        objectName: "infoVersion"
        text: "Version: " + root.info.versionName + " | " + root.info.versionCode
        Layout.fillWidth: true
    }
    PlainRow {
        objectName: "infoSdk"
        text: "Min " + root.info.minSdk + ". Target " + root.info.targetSdk
        Layout.fillWidth: true
    }
    PlainRow {
        objectName: "infoCodePath"
        text: root.info.codePath
        Layout.fillWidth: true
    }
    PlainRow {
        objectName: "infoFlags"
        text: root.info.flags
        Layout.fillWidth: true
    }
    Flow {
        Layout.fillWidth: true
        spacing: 8
        Button {
            objectName: "uninstallButton"
            visible: !root.removed
            text: "Uninstall"
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.primary
            onClicked: root.uninstallRequested(root.packageName)
        }
        Button {
            objectName: "disableUserButton"
            visible: !root.removed
            text: "Disable User"
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.primary
            onClicked: root.disableUserRequested(root.packageName)
        }
        Button {
            objectName: "restoreButton"
            visible: root.removed
            text: "Restore"
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.primary
            onClicked: root.restoreRequested(root.packageName)
        }
        Button {
            objectName: "enableButton"
            visible: root.listKind === ActivityAppListState.Disabled
            text: "Enable"
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.primary
            onClicked: root.enableRequested(root.packageName)
        }
    }
}
