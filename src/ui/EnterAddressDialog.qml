// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// An address typed by hand, for networks where discovery finds nothing;
// in pairing mode with the code as well.
BasicDialog {
    id: root
    objectName: "enterAddressDialog"
    required property bool pairing
    required property ActivityConnectState connectState
    // endpoint is "address:port"; code is "" in connect mode.
    signal submitted(string endpoint, string code)
    titleText: "Enter address"

    readonly property string problem: connectState.typedAddressProblem(addressField.text, portField.text)
    readonly property bool ready: problem.length === 0
                                  && (!pairing || (connectState.isPairingCode(codeField.text)
                                                   && connectState.pairingRefusal.length === 0))
    // The problem shows once the user has typed something or tried.
    property bool tried: false

    function splitPort() {
        const parts = /^\s*([0-9.]+):([0-9]{1,5})\s*$/.exec(addressField.text)
        if (parts === null)
            return
        portField.text = parts[2]
        addressField.text = parts[1]
    }

    function submit() {
        if (portField.text.length === 0)
            splitPort()
        tried = true
        if (!ready)
            return
        const endpoint = addressField.text.trim() + ":" + portField.text.trim()
        const code = pairing ? codeField.text : ""
        root.close()
        root.submitted(endpoint, code)
    }

    onOpened: {
        addressField.forceActiveFocus()
        if (root.pairing)
            root.connectState.startCheckPairing()
    }

    Label {
        Layout.fillWidth: true
        Layout.bottomMargin: 8
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: root.pairing
              ? "The IP address, port and code that Wireless debugging \u203a Pair device with pairing code shows."
              : "The IP address and port that Wireless debugging shows."
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        TextField {
            id: addressField
            objectName: "addressField"
            Layout.fillWidth: true
            placeholderText: "192.168.1.20"
            placeholderTextColor: Theme.onSurfaceVariant
            inputMethodHints: Qt.ImhPreferNumbers
            // "192.168.1.20:37215" pasted as Wireless debugging shows it: the port
            // goes to its field. Typed by hand it is split on Enter instead, not
            // while the port is half typed.
            property int lastLength: 0
            onTextChanged: {
                const pasted = text.length - lastLength > 1
                lastLength = text.length
                if (pasted)
                    root.splitPort()
            }
            onAccepted: root.submit()
        }
        TextField {
            id: portField
            objectName: "portField"
            Layout.preferredWidth: 110
            placeholderText: "Port"
            placeholderTextColor: Theme.onSurfaceVariant
            maximumLength: 5
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator {
                regularExpression: /[0-9]{0,5}/
            }
            onAccepted: root.submit()
        }
    }
    TextField {
        id: codeField
        objectName: "manualCodeField"
        visible: root.pairing
        Layout.fillWidth: true
        placeholderText: "6-digit code"
        placeholderTextColor: Theme.onSurfaceVariant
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
        visible: root.pairing && text.length > 0
        text: root.connectState.pairingRefusal.length > 0 ? "Error: " + root.connectState.pairingRefusal : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.error
    }
    Label {
        objectName: "addressProblem"
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: root.tried || (addressField.text.length > 0 && portField.text.length > 0)
        text: root.problem
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.error
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: 12
        TextButton {
            flat: true
            text: "Cancel"
            onClicked: root.close()
        }
        TextButton {
            objectName: "addressSubmit"
            text: root.pairing ? "Pair" : "Connect"
            enabled: root.ready
            highlighted: true
            onClicked: root.submit()
        }
    }
}
