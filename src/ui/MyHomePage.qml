import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

Page {
    id: page
    objectName: "homePage"
    property alias state: homeState

    MyHomePageState {
        id: homeState
        onTransientMessage: (text) => page.showMessage(text)
        onUpdateAvailable: (version, time) => page.showUpdate(version, time)
    }

    // Above whatever is on top when the manifest has been read.
    function showUpdate(version, time) {
        if (!ApplicationWindow.window)
            return null
        const dialog = updateComponent.createObject(ApplicationWindow.window.contentItem,
                                                    { version: version, time: time })
        dialog.open()
        return dialog
    }

    Component {
        id: updateComponent
        DialogAppUpdate {}
    }

    Component {
        id: aboutComponent
        DialogAppInfo {}
    }

    function showMessage(text) {
        if (ApplicationWindow.window)
            ApplicationWindow.window.showMessage(text)
    }

    // The scan and the update check start as soon as the window has shown
    // itself (nothing they do can be on the first frame anyway), or after a
    // moment if it is not shown at all.
    property bool started: false
    function startOnce() {
        if (started)
            return
        started = true
        homeState.start()
        homeState.startUpdateCheck()
    }
    Connections {
        target: page.ApplicationWindow.window
        enabled: !page.started
        function onFrameSwapped() { page.startOnce() }
    }
    Timer {
        interval: 500
        running: !page.started
        onTriggered: page.startOnce()
    }

    function showSelectDevices(onChosen) {
        const dialog = pickerComponent.createObject(ApplicationWindow.window.contentItem,
                                                    { serials: homeState.deviceSerials, onChosen: onChosen })
        dialog.open()
        return dialog
    }

    function handleAppMenu(value) {
        if (value === "info")
            page.showAbout()
    }

    function showAbout() {
        if (!ApplicationWindow.window)
            return
        aboutComponent.createObject(ApplicationWindow.window.contentItem).open()
    }

    Component {
        id: pickerComponent
        BasicDialog {
            id: picker
            objectName: "devicePicker"
            property var serials: []
            property var onChosen
            titleText: "Select Adb Device"
            Repeater {
                model: picker.serials
                delegate: Button {
                    objectName: "pickSerial_" + index
                    flat: true
                    text: modelData
                    Material.foreground: Theme.primary
                    font.capitalization: Font.MixedCase
                    Layout.fillWidth: true
                    onClicked: {
                        const chosen = modelData
                        const callback = picker.onChosen
                        picker.close()
                        if (callback)
                            callback(chosen)
                    }
                }
            }
        }
    }

    header: AppBar {
        Button {
            objectName: "titleButton"
            flat: true
            text: homeState.selectedSerial
            font.capitalization: Font.MixedCase
            font.pixelSize: 18
            Material.foreground: Theme.onSurface
            onClicked: homeState.startInstall()
        }
        Item { Layout.fillWidth: true }
        IconAction {
            objectName: "selectDeviceAction"
            visible: homeState.deviceSerials.length > 1
            glyph: Icons.phoneAndroid
            tip: "Select Device"
            onClicked: page.showSelectDevices((serial) => { homeState.selectedSerial = serial })
        }
        IconAction {
            objectName: "connectAction"
            glyph: Icons.syncAlt
            tip: "Connect or Pair new device"
            onClicked: page.openConnect()
        }
        IconAction {
            objectName: "installedAction"
            glyph: Icons.apps
            tip: "Installed"
            onClicked: page.openInstalled()
        }
        IconAction {
            objectName: "loadShellAction"
            glyph: Icons.terminal
            tip: "Load shell"
            onClicked: homeState.startLoadShell()
        }
        IconAction {
            id: menuButton
            objectName: "menuAction"
            glyph: Icons.moreVert
            tip: "Show menu"
            // Made when first opened, not at start-up.
            property Menu menu: null
            onClicked: {
                if (!menu)
                    menu = appMenuComponent.createObject(menuButton)
                menu.open()
            }

            Component {
                id: appMenuComponent
                Menu {
                    objectName: "appMenu"
                    y: menuButton.height
                    MenuItem {
                        objectName: "infoMenuItem"
                        text: "Info"
                        font.capitalization: Font.MixedCase
                        contentItem: RowLayout {
                            spacing: 16
                            Label {
                                text: Icons.infoOutline
                                font.family: Icons.family
                                font.pixelSize: 24
                            }
                            Label {
                                text: "Info"
                                Layout.fillWidth: true
                            }
                        }
                        onTriggered: page.handleAppMenu("info")
                    }
                }
            }
        }
    }

    function openConnect() {
        const screen = page.StackView.view.push(connectComponent)
        // Scan again once it is gone, however it was closed.
        screen.closed.connect(homeState.startCheckDevice)
    }

    Component {
        id: connectComponent
        ActivityConnect {}
    }

    function openInstalled() {
        page.StackView.view.push(appListComponent, { serial: homeState.selectedSerial })
    }

    Component {
        id: appListComponent
        ActivityAppList {}
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: homeState.statusText.length > 0
            Label {
                    objectName: "statusText"
                    width: parent ? parent.width : 0
                    text: homeState.statusText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
            }
        }
        Item {
            Layout.fillHeight: true
            visible: homeState.statusText.length === 0
        }
    }
}
