// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brindle

// A button that shows its text as written: Material's own upper-cases it.
Button {
    id: root
    font.capitalization: Font.MixedCase
    // Enter and Return press the focused button, as Space does.
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    // Filled buttons lie flat, as Material 3's do at rest: the style's raised
    // shadow is drawn through a layer (a texture of its own and its shaders),
    // and enabling the install button put some 20 ms on the software renderer's
    // frame that first names the device.
    background.layer.enabled: false

    FocusRing {
        anchors.fill: parent
        anchors.margins: -2
        visible: root.visualFocus
    }
}
