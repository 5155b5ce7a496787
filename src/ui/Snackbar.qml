// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Brindle

// A transient message at the bottom of the window; a new one replaces the old.
// A plain item above everything rather than a popup: a popup takes every tap
// on its area, and the rows under the message must stay usable.
Item {
    id: root
    property alias text: label.text
    // What the "Details" action runs; null when the message has none.
    property var details: null
    readonly property bool opened: shown
    property bool shown: false

    function show(message: string, detailsAction: var) {
        // The states cut tool output to the display limit; the console has all of it.
        // adb ends its answers with a line break: it would make a second, empty line.
        label.text = message.replace(/[\r\n]+$/, "")
        details = detailsAction ?? null
        shown = true
        // A message with an action stays until it is used or dismissed.
        if (details === null)
            hideTimer.restart()
        else
            hideTimer.stop()
    }
    function close() {
        shown = false
    }

    // The text starts where the main screen's title does: the app bar's
    // margin and the flat title button's padding, 8 px each.
    readonly property int titleLeft: 16
    readonly property int textInset: 12
    x: titleLeft - textInset
    y: parent ? parent.height - height - 16 : 0
    // Above the dialogs' layer, so a message about a dialog's action shows.
    z: 2000000
    width: parent ? Math.min(parent.width - 2 * x, 640) : 400
    height: row.implicitHeight + 28
    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity {
        NumberAnimation {
            duration: 150
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.inverseSurface
        radius: 4
    }

    Row {
        id: row
        x: root.textInset
        y: 14
        width: root.width - 2 * root.textInset
        spacing: 8
        Label {
            id: label
            objectName: "snackbarText"
            width: row.width - (detailsButton.visible ? detailsButton.width + dismissButton.width + 16 : 0)
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.inverseOnSurface
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 12
            elide: Text.ElideRight
        }
        TextButton {
            id: detailsButton
            objectName: "snackbarDetails"
            visible: root.details !== null
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            text: "Details"
            Material.foreground: Theme.inversePrimary
            onClicked: {
                const action = root.details
                root.close()
                if (action)
                    action()
            }
        }
        SmallIconButton {
            id: dismissButton
            objectName: "snackbarDismiss"
            visible: detailsButton.visible
            anchors.verticalCenter: parent.verticalCenter
            Material.foreground: Theme.inverseOnSurface
            onPressed: root.close()
        }
    }

    Timer {
        id: hideTimer
        objectName: "snackbarTimer"
        // Long enough to read: 4 s, and more for longer texts, up to 10 s.
        interval: Math.min(10000, 4000 + 50 * label.text.length)
        onTriggered: root.close()
    }
}
