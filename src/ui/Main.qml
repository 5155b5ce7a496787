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
