import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// The ready devices, one button each; choosing one closes the dialog.
BasicDialog {
    id: root
    objectName: "devicePicker"
    required property list<string> serials
    signal chosen(string serial)
    titleText: "Select Adb Device"

    Repeater {
        model: root.serials
        delegate: Button {
            id: serialButton
            required property string modelData
            required property int index
            objectName: "pickSerial_" + index
            flat: true
            text: modelData
            Material.foreground: Theme.primary
            font.capitalization: Font.MixedCase
            Layout.fillWidth: true
            // The serial comes from adb: shown as plain text.
            // Qt 6.4's qmllint flags every id under a deferred contentItem.
            contentItem: Label { // qmllint disable deferred-property-id
                text: serialButton.text
                textFormat: Text.PlainText
                color: Theme.primary
                font: serialButton.font
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: {
                const serial = modelData
                root.close()
                root.chosen(serial)
            }
        }
    }
}
