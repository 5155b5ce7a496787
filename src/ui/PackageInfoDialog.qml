// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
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
    // Disabled for user 0, whichever list it was opened from.
    property bool disabled: false
    signal uninstallRequested(string packageName)
    signal disableUserRequested(string packageName)
    signal restoreRequested(string packageName)
    signal enableRequested(string packageName)
    // The screen's state: the dialog closes once its action has ended.
    required property ActivityAppListState appList
    titleText: "App info"

    Connections {
        target: root.appList
        // Only while open: a late end never closes what is below it.
        function onPackageCommandEnded(name: string) {
            if (name === root.packageName && root.opened)
                root.close()
        }
    }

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
        TextButton {
            objectName: "uninstallButton"
            visible: !root.removed
            text: "Uninstall"
            flat: true
            Material.foreground: Theme.primary
            onClicked: root.uninstallRequested(root.packageName)
        }
        TextButton {
            objectName: "disableUserButton"
            visible: !root.removed
            text: "Disable User"
            flat: true
            Material.foreground: Theme.primary
            onClicked: root.disableUserRequested(root.packageName)
        }
        TextButton {
            objectName: "restoreButton"
            visible: root.removed
            text: "Restore"
            flat: true
            Material.foreground: Theme.primary
            onClicked: root.restoreRequested(root.packageName)
        }
        TextButton {
            objectName: "enableButton"
            visible: root.disabled || root.listKind === ActivityAppListState.Disabled
            text: "Enable"
            flat: true
            Material.foreground: Theme.primary
            onClicked: root.enableRequested(root.packageName)
        }
    }
}
