import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Brindle

// A transient message at the bottom of the window; a new one replaces the old.
Popup {
    id: root
    property alias text: label.text
    // What the "Details" action runs; null when the message has none.
    property var details: null

    function show(message: string, detailsAction: var) {
        // Tool output can be huge; the console has all of it.
        label.text = message.length > 4000 ? message.substring(0, 4000) + "…" : message
        details = detailsAction ?? null
        if (opened)
            hideTimer.restart()
        else
            open()
    }

    parent: Overlay.overlay
    x: 16
    y: parent ? parent.height - height - 16 : 0
    width: parent ? Math.min(parent.width - 32, 640) : 400
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 14
    Material.elevation: 6

    background: Rectangle {
        color: Theme.inverseSurface
        radius: 4
    }

    // Qt 6.4's qmllint flags every id under a deferred contentItem.
    contentItem: Row { // qmllint disable deferred-property-id
        spacing: 8
        Label {
            id: label
            objectName: "snackbarText"
            width: root.availableWidth - (detailsButton.visible ? detailsButton.width + 8 : 0)
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.inverseOnSurface
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 12
            elide: Text.ElideRight
        }
        Button {
            id: detailsButton
            objectName: "snackbarDetails"
            visible: root.details !== null
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            text: "Details"
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.inversePrimary
            onClicked: {
                const action = root.details
                root.close()
                if (action)
                    action()
            }
        }
    }

    onOpened: hideTimer.restart()

    Timer {
        id: hideTimer
        // Long enough to read: 4 s, and more for longer texts, up to 10 s.
        interval: Math.min(10000, 4000 + 50 * label.text.length)
        onTriggered: root.close()
    }
}
