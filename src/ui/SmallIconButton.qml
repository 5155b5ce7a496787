// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brindle

// The dialogs' close button: an 18-unit close icon in a fixed 28 x 28 box.
Item {
    id: root
    signal pressed()
    implicitWidth: 28
    implicitHeight: 28
    width: 28
    height: 28

    ToolButton {
        id: button
        objectName: "smallIconButton"
        anchors.fill: parent
        padding: 0
        topPadding: 0
        bottomPadding: 0
        leftPadding: 0
        rightPadding: 0
        topInset: 0
        bottomInset: 0
        leftInset: 0
        rightInset: 0
        implicitWidth: 28
        implicitHeight: 28
        font.family: Icons.family
        font.pixelSize: 18
        text: Icons.close
        // The hover circle centred on the glyph, inside the 28 x 28 box.
        background: Rectangle {
            radius: width / 2
            color: Theme.onSurface
            opacity: button.down ? 0.12 : button.hovered ? 0.08 : 0
        }
        onClicked: root.pressed()
    }
}
