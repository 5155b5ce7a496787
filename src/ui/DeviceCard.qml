// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brindle

// One device on the desk: its name, Android version, serial and connection,
// why it is not ready, and whether it is the selected one.
ItemDelegate {
    id: card
    objectName: "deviceCard"
    required property int index
    required property string serial
    required property string model
    required property string androidVersion
    required property string apiLevel
    required property bool wireless
    required property bool ready
    required property string stateText
    required property bool selected
    required property string connection // "USB", "Wi-Fi" or "Emulator"
    // The list's keyboard focus is on this card.
    property bool focusShown: false
    // The user picked this card.
    signal picked()

    padding: 16
    background: Rectangle {
        radius: 12
        color: card.selected ? Theme.secondaryContainer
                             : card.hovered ? Theme.surfaceContainerHigh : Theme.surfaceContainerLow
        border.width: card.focusShown ? 2 : card.selected ? 1 : 0
        border.color: card.focusShown ? Theme.primary : Theme.outline
    }
    contentItem: RowLayout {
        spacing: 16
        Label {
            text: card.wireless ? Icons.wifi : Icons.usb
            font.family: Icons.family
            font.pixelSize: 24
            color: card.ready ? Theme.primary : Theme.onSurfaceVariant
            Accessible.name: card.connection
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "deviceName"
                Layout.fillWidth: true
                // As the phone names itself; the serial until it is known.
                text: card.model.length > 0 ? card.model : card.serial
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 16
                font.weight: Font.Medium
                color: Theme.onSurface
            }
            Label {
                objectName: "deviceDetails"
                Layout.fillWidth: true
                // A device that is not ready says its serial in its state line.
                text: (card.androidVersion.length > 0
                       ? "Android " + card.androidVersion + " (API " + card.apiLevel + ") \u00b7 " : "")
                      + (card.ready ? card.serial + " \u00b7 " : "") + card.connection
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurfaceVariant
            }
            Label {
                objectName: "deviceState"
                Layout.fillWidth: true
                visible: !card.ready
                text: card.stateText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.error
            }
        }
        Label {
            visible: card.selected
            text: Icons.checkCircle
            font.family: Icons.family
            font.pixelSize: 24
            color: Theme.primary
            Accessible.name: "Selected"
        }
    }
    onClicked: card.picked()
    Keys.onReturnPressed: card.picked()
    Keys.onEnterPressed: card.picked()
    Keys.onSpacePressed: card.picked()
}
