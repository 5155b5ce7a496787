// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Brindle

// While no device is ready and nothing else is said: why, and what to do.
Column {
    id: empty
    required property MyHomePageState homeState
    spacing: 12

    Label {
        objectName: "emptyTitle"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: empty.homeState.adbMissing ? "adb was not found." : "No device ready."
        font.pixelSize: 22
        color: Theme.onSurface
    }
    Label {
        objectName: "emptyAdvice"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.onSurfaceVariant
        text: empty.homeState.adbMissing
              ? AppInfo.adbMissingAdvice
              : "Connect a phone with USB debugging turned on, or pair one over Wi-Fi with \u201cConnect or Pair new device\u201d."
    }
    Label {
        objectName: "goneDevice"
        width: parent.width
        visible: empty.homeState.selectedSerial.length > 0 && !empty.homeState.selectedReady
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: empty.homeState.selectedSerial
              + (empty.homeState.selectedWaiting ? " is not ready." : " is no longer connected.")
        textFormat: Text.PlainText
        color: Theme.error
    }
    Label {
        objectName: "waitingDevices"
        width: parent.width
        visible: empty.homeState.waitingDevices.length > 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        // One device a line, as adb names them.
        text: empty.homeState.waitingDevices.length > 0 ? empty.homeState.waitingDevicesText() : ""
        textFormat: Text.PlainText
        color: Theme.onSurface
    }
    TextButton {
        objectName: "scanAgainButton"
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Scan again"
        flat: true
        Material.foreground: Theme.primary
        onClicked: empty.homeState.startCheckDevice()
    }
}
