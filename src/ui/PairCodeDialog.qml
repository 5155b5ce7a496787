// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// Asks for the six-digit code that the phone shows; Enter pairs, Esc cancels.
BasicDialog {
    id: root
    objectName: "pairCodeDialog"
    required property string endpoint
    required property ActivityConnectState connectState
    signal submitted(string code)
    titleText: "Pair with code"

    readonly property bool ready: root.connectState.isPairingCode(codeField.text)
                                  && root.connectState.pairingRefusal.length === 0
    function submit() {
        if (!root.ready)
            return
        const code = codeField.text
        root.close()
        root.submitted(code)
    }

    onOpened: {
        codeField.forceActiveFocus()
        // Said now, before the user reads the code off the phone.
        root.connectState.startCheckPairing()
    }

    Label {
        Layout.fillWidth: true
        Layout.bottomMargin: 12
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: "The code that Wireless debugging \u203a Pair device with pairing code shows for " + root.endpoint + "."
    }
    TextField {
        id: codeField
        objectName: "pairingCodeField"
        Layout.fillWidth: true
        placeholderText: "6-digit code"
        placeholderTextColor: Theme.onSurfaceVariant
        font.pixelSize: 22
        font.letterSpacing: 4
        inputMethodHints: Qt.ImhDigitsOnly
        // Six digits; blanks are taken (a pasted "12 34 56") and dropped.
        validator: RegularExpressionValidator {
            regularExpression: /\s*([0-9]\s*){0,6}/
        }
        onTextChanged: if (/\s/.test(text)) text = text.replace(/\s/g, "")
        onAccepted: root.submit()
    }
    Label {
        objectName: "pairingRefusal"
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: text.length > 0
        text: root.connectState.pairingRefusal.length > 0 ? "Error: " + root.connectState.pairingRefusal : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.error
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: 12
        TextButton {
            objectName: "pairCodeCancel"
            flat: true
            text: "Cancel"
            onClicked: root.close()
        }
        TextButton {
            objectName: "pairCodeSubmit"
            text: "Pair"
            enabled: root.ready
            highlighted: true
            onClicked: root.submit()
        }
    }
}
