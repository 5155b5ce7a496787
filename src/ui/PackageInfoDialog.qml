import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// App info of one package, with its two actions.
BasicDialog {
    id: root
    objectName: "appInfoDialog"
    required property string packageName
    required property var info
    signal uninstallRequested(string packageName)
    signal disableUserRequested(string packageName)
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
            text: "Uninstall"
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.primary
            onClicked: root.uninstallRequested(root.packageName)
        }
        Button {
            objectName: "disableUserButton"
            text: "Disable User"
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.primary
            onClicked: root.disableUserRequested(root.packageName)
        }
    }
}
