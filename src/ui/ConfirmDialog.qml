// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// A question before something that cannot be undone: it names what and on
// which device; only the action button goes on. Esc, a tap outside and
// Cancel leave everything as it was.
BasicDialog {
    id: root
    objectName: "confirmDialog"
    required property string question
    required property string actionText
    signal confirmed()

    onOpened: cancelButton.forceActiveFocus()

    Label {
        objectName: "confirmQuestion"
        Layout.fillWidth: true
        text: root.question
        // Names and serials come from devices and files.
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurfaceVariant
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: 16
        TextButton {
            id: cancelButton
            objectName: "confirmCancel"
            flat: true
            text: "Cancel"
            onClicked: root.close()
        }
        TextButton {
            objectName: "confirmAction"
            text: root.actionText
            highlighted: true
            onClicked: {
                root.close()
                root.confirmed()
            }
        }
    }
}
