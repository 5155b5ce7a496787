// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// A modal dialog with a title row and the given content, both scrolling
// together when they do not fit. A tap on the dimmed barrier closes it.
Dialog {
    id: root
    property string titleText
    default property alias content: body.data

    parent: Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 480, 560)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : 640)
    padding: 24
    topPadding: 20
    Material.background: Theme.surfaceContainerHigh
    background: Rectangle {
        color: Theme.surfaceContainerHigh
        radius: 28
    }

    onClosed: destroy()

    // Ids inside are used from outside it, so it is made at once, not deferred:
    // harmless for a dialog's one content item.
    contentItem: Flickable { // qmllint disable deferred-property-id
        id: flick
        objectName: "dialogFlickable"
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        implicitHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        // A hidden scroll bar would still take the clicks at the right edge,
        // where the close button sits.
        ScrollBar.vertical: ScrollBar {
            policy: flick.contentHeight > flick.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        ColumnLayout {
            id: column
            width: flick.width - (flick.contentHeight > flick.height + 1 ? 14 : 0)
            spacing: 8

            BasicDialogTitle {
                title: root.titleText
                Layout.fillWidth: true
                onCloseRequested: root.close()
            }
            ColumnLayout {
                id: body
                objectName: "dialogBody"
                Layout.fillWidth: true
                spacing: 0
            }
        }
    }
}
