// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// The devices adb knows, and what can be done with the selected one. The
// runs' status takes the drop hint's place beside the cards, so that no card
// moves when a run starts or ends.
RowLayout {
    id: desk
    objectName: "deviceDesk"
    required property MyHomePageState homeState
    signal resultsWanted()
    spacing: 24

    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: 8

        RowLayout {
            objectName: "trackingProblem"
            Layout.fillWidth: true
            visible: desk.homeState.desk.trackingProblem.length > 0
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: desk.homeState.desk.trackingProblem.length > 0
                      ? desk.homeState.desk.trackingProblem.charAt(0).toUpperCase()
                        + desk.homeState.desk.trackingProblem.slice(1) : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.error
            }
            TextButton {
                objectName: "retryTrackingButton"
                flat: true
                text: "Retry"
                Material.foreground: Theme.primary
                onClicked: desk.homeState.desk.retryTracking()
            }
        }

        KeyboardList {
            id: deviceList
            objectName: "deviceList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            model: desk.homeState.devices
            // Each card rings itself.
            focusRingShown: false
            ScrollBar.vertical: ScrollBar {}
            // The ring and the selection are one: the keys move both.
            onCurrentIndexChanged: {
                const card = deviceList.currentItem as DeviceCard
                if (card && deviceList.activeFocus && card.ready && !card.selected)
                    desk.homeState.selectedSerial = card.serial
            }
            delegate: DeviceCard {
                id: card
                width: ListView.view.width
                focusShown: ListView.isCurrentItem && deviceList.activeFocus
                onPicked: {
                    deviceList.currentIndex = card.index
                    if (card.ready)
                        desk.homeState.selectedSerial = card.serial
                }
                // The ring starts on the selected card.
                onSelectedChanged: {
                    if (card.selected)
                        deviceList.currentIndex = card.index
                }
                Component.onCompleted: {
                    if (card.selected)
                        deviceList.currentIndex = card.index
                }
            }
        }
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignTop
        // A layout fills its width unless told otherwise: the list takes the rest.
        Layout.fillWidth: false
        Layout.preferredWidth: Math.max(200, Math.min(300, desk.width * 0.3))
        Layout.fillHeight: true
        spacing: 8
        TextButton {
            objectName: "installButton"
            Layout.fillWidth: true
            text: "Install APKs\u2026"
            highlighted: true
            enabled: desk.homeState.selectedReady
            onClicked: desk.homeState.startInstall()
        }
        TextButton {
            objectName: "runScriptButton"
            Layout.fillWidth: true
            text: "Run script\u2026"
            flat: true
            enabled: desk.homeState.selectedReady
            Material.foreground: Theme.primary
            onClicked: desk.homeState.startLoadShell()
        }
        BatchStatusRow {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            Layout.minimumHeight: 120
            visible: desk.homeState.statusText.length > 0 || desk.homeState.busy
            homeState: desk.homeState
            stacked: true
            onResultsWanted: desk.resultsWanted()
        }
        Rectangle {
            objectName: "dropHint"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            Layout.minimumHeight: 120
            visible: desk.homeState.statusText.length === 0 && !desk.homeState.busy
            radius: 12
            color: "transparent"
            border.width: 1
            border.color: Theme.outlineVariant
            Column {
                anchors.centerIn: parent
                width: parent.width - 24
                spacing: 8
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Icons.fileUpload
                    font.family: Icons.family
                    font.pixelSize: 32
                    color: Theme.onSurfaceVariant
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Drop APK files or sets (.apk, .apks, .xapk, .apkm) on the window to install them on the selected device."
                    color: Theme.onSurfaceVariant
                }
            }
        }
    }
}
