import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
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
        function onShown(text) { snackbar.show(text) }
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
    }

    // Answers the program's open-file requests with the platform's dialog.
    Component {
        id: fileDialogComponent
        FileDialog {
            objectName: "fileDialog"
            property int request
            property bool answered: false
            onAccepted: {
                answered = true
                FileChooser.accept(request, fileMode === FileDialog.OpenFiles ? selectedFiles : [selectedFile])
                destroy()
            }
            onRejected: {
                if (!answered)
                    FileChooser.reject(request)
                destroy()
            }
        }
    }

    Connections {
        target: FileChooser
        function onRequested(request, extension, multiple) {
            const dialog = fileDialogComponent.createObject(window, {
                request: request,
                fileMode: multiple ? FileDialog.OpenFiles : FileDialog.OpenFile,
                nameFilters: [extension.toUpperCase() + " files (*." + extension + ")"]
            }) as FileDialog
            dialog.open()
        }
    }
}
