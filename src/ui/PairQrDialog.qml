// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// A QR code for the phone's "Pair device with QR code"; the dialog waits for
// the phone, pairs it and connects it, one status line telling each step.
// Closing it ends its wait.
BasicDialog {
    id: root
    objectName: "pairQrDialog"
    property alias pageState: qrState
    signal devicesChanged()
    titleText: "Pair with QR code"

    PairQrState {
        id: qrState
        objectName: "pairQrState"
        onDevicesChanged: root.devicesChanged()
    }

    Component.onCompleted: qrState.start()

    QrCodeItem {
        objectName: "qrCode"
        // Gone once the code can pair nothing (expired, used, or adb cannot pair).
        visible: qrState.payload.length > 0
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: Math.max(implicitWidth, modules * 6)
        Layout.preferredHeight: Layout.preferredWidth
        text: qrState.payload
        darkColor: Theme.onSurface
        lightColor: Theme.surfaceContainerLowest
    }
    Label {
        objectName: "qrStatus"
        Layout.fillWidth: true
        Layout.topMargin: 12
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: qrState.status
        color: qrState.failed ? Theme.error : Theme.onSurface
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: 12
        TextButton {
            objectName: "qrTryAgain"
            visible: qrState.failed && !qrState.paired
            text: "Try again"
            highlighted: true
            onClicked: qrState.start()
        }
        // The phone is paired already: only the connecting is tried again.
        TextButton {
            objectName: "qrConnect"
            visible: qrState.failed && qrState.paired
            text: "Connect"
            highlighted: true
            onClicked: qrState.startConnectAgain()
        }
        TextButton {
            objectName: "qrClose"
            flat: true
            text: qrState.done ? "Done" : "Cancel"
            onClicked: root.close()
        }
    }
}
