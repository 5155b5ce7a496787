// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// The ready devices, one button each with the device's model under its
// serial; choosing one closes the dialog. Below them, the batch for all.
BasicDialog {
    id: root
    objectName: "devicePicker"
    required property list<string> serials
    // Model by serial, filled in when `adb devices -l` has answered.
    property var models: ({})
    function modelOf(serial: string): string {
        const model = models[serial]
        return model === undefined ? "" : String(model)
    }
    signal chosen(string serial)
    signal installOnAll()
    titleText: "Select Adb Device"

    Repeater {
        model: root.serials
        delegate: TextButton {
            id: serialButton
            required property string modelData
            required property int index
            readonly property string deviceModel: root.modelOf(modelData)
            objectName: "pickSerial_" + index
            flat: true
            text: modelData
            Material.foreground: Theme.primary
            Layout.fillWidth: true
            implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
            // Serial and model come from adb: shown as plain text.
            contentItem: Column {
                Label {
                    width: parent.width
                    text: serialButton.text
                    textFormat: Text.PlainText
                    color: Theme.primary
                    font: serialButton.font
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "pickModel_" + serialButton.index
                    width: parent.width
                    visible: text.length > 0
                    text: serialButton.deviceModel
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
            }
            onClicked: {
                const serial = modelData
                root.close()
                root.chosen(serial)
            }
        }
    }

    TextButton {
        objectName: "installOnAllButton"
        visible: root.serials.length > 0
        flat: true
        text: "Install on all devices"
        Material.foreground: Theme.primary
        Layout.topMargin: 8
        Layout.alignment: Qt.AlignLeft
        onClicked: {
            root.close()
            root.installOnAll()
        }
    }
}
