// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Brindle

ApplicationWindow {
    id: window
    objectName: "window"
    title: "Brindle"
    width: 960
    height: 640
    minimumWidth: 720
    minimumHeight: 480
    visible: true

    Material.theme: Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface
    color: Theme.surface

    // One transient message at the bottom of the window.
    Connections {
        target: Messages
        function onShown(text, details) { snackbar.show(text, details) }
    }

    // Leaves a screen for the one below. A text field being typed in keeps
    // its Esc (a search closes first) and its Backspace.
    readonly property bool typing: activeFocusItem instanceof TextInput
                                   || (activeFocusItem instanceof TextEdit && !(activeFocusItem as TextEdit).readOnly)
    Shortcut {
        sequences: ["Esc", "Alt+Left", "Backspace"]
        enabled: stack.depth > 1 && !stack.busy && !window.typing
        onActivated: stack.pop()
    }
    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: window.close()
    }

    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        initialItem: MyHomePage {}
    }

    Snackbar {
        id: snackbar
        objectName: "snackbar"
        // The window's own root, beside the dialogs' overlay.
        parent: window.Overlay.overlay.parent
    }
}
