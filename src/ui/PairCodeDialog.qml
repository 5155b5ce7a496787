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

    function submit() {
        if (!root.connectState.isPairingCode(codeField.text))
            return
        const code = codeField.text
        root.close()
        root.submitted(code)
    }

    onOpened: codeField.forceActiveFocus()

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
        font.pixelSize: 22
        font.letterSpacing: 4
        maximumLength: 6
        inputMethodHints: Qt.ImhDigitsOnly
        validator: RegularExpressionValidator {
            regularExpression: /[0-9]{0,6}/
        }
        onAccepted: root.submit()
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
            enabled: root.connectState.isPairingCode(codeField.text)
            highlighted: true
            onClicked: root.submit()
        }
    }
}
