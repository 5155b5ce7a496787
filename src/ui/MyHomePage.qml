pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

Page {
    id: page
    objectName: "homePage"
    property alias pageState: homeState

    MyHomePageState {
        id: homeState
        onTransientMessage: (text) => Messages.show(text)
        onBatchFailed: (text, sequence) => Messages.showWithDetails(text, () => page.openLog(sequence))
        onUpdateAvailable: (version, time) => page.showUpdate(version, time)
        // The scan runs while the window loads; the update check waits for
        // the first frame, so that setting up the network does not hold it back.
        Component.onCompleted: start()
    }

    // Above whatever is on top when the manifest has been read.
    function showUpdate(version: string, time: string) {
        if (!ApplicationWindow.window)
            return
        const dialog = updateComponent.createObject(ApplicationWindow.window.contentItem,
                                                    { version: version, time: time }) as DialogAppUpdate
        dialog.open()
    }

    Component {
        id: updateComponent
        DialogAppUpdate {}
    }

    Component {
        id: aboutComponent
        DialogAppInfo {}
    }

    property bool started: false
    function startOnce() {
        if (started)
            return
        started = true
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

    function showSelectDevices() {
        // The models come with one `adb devices -l` run per opening.
        homeState.startLoadDeviceModels()
        const serials = homeState.deviceSerials
        const dialog = pickerComponent.createObject(ApplicationWindow.window.contentItem,
                                                    { serials: serials }) as DevicePickerDialog
        dialog.models = Qt.binding(() => homeState.deviceModels)
        dialog.chosen.connect((serial) => { homeState.selectedSerial = serial })
        dialog.installOnAll.connect(() => homeState.startInstallOnDevices(serials))
        dialog.open()
    }

    function handleAppMenu(value: string) {
        if (value === "info")
            page.showAbout()
    }

    function showAbout() {
        if (!ApplicationWindow.window)
            return
        (aboutComponent.createObject(ApplicationWindow.window.contentItem) as DialogAppInfo).open()
    }

    Component {
        id: pickerComponent
        DevicePickerDialog {}
    }

    header: AppBar {
        TextButton {
            id: titleButton
            objectName: "titleButton"
            flat: true
            text: homeState.selectedSerial
            font.pixelSize: 18
            Material.foreground: Theme.onSurface
            // The serial comes from adb: shown as plain text.
            contentItem: Label {
                text: titleButton.text
                textFormat: Text.PlainText
                font: titleButton.font
                color: Theme.onSurface
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: homeState.startInstall()
        }
        Item { Layout.fillWidth: true }
        IconAction {
            objectName: "selectDeviceAction"
            visible: homeState.deviceSerials.length > 1
            glyph: Icons.phoneAndroid
            tip: "Select Device"
            onClicked: page.showSelectDevices()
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
            tipAllowed: !(menu && menu.visible)
            // Made when first opened, not at start-up.
            property Menu menu: null
            onClicked: {
                if (!menu)
                    menu = appMenuComponent.createObject(menuButton) as Menu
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
                    MenuItem {
                        objectName: "logMenuItem"
                        text: "Log"
                        font.capitalization: Font.MixedCase
                        contentItem: RowLayout {
                            spacing: 16
                            Label {
                                text: Icons.list
                                font.family: Icons.family
                                font.pixelSize: 24
                            }
                            Label {
                                text: "Log"
                                Layout.fillWidth: true
                            }
                        }
                        onTriggered: page.openLog(-1)
                    }
                }
            }
        }
    }

    function openConnect() {
        const screen = page.StackView.view.push(connectComponent) as ActivityConnect
        // Scan again once it is gone, however it was closed.
        screen.closed.connect(homeState.startCheckDevice)
        screen.devicesChanged.connect(homeState.startCheckDevice)
    }

    Component {
        id: connectComponent
        ActivityConnect {}
    }

    // The log at `sequence` (a console line's number), or at its end for -1.
    function openLog(sequence: int) {
        page.StackView.view.push(logComponent, { startSequence: sequence })
    }

    Component {
        id: logComponent
        LogPage {}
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

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: homeState.statusText.length > 0 || homeState.busy
            spacing: 8

            ScrollView {
                id: statusScroll
                Layout.fillWidth: true
                Layout.fillHeight: true
                // Wraps at the window's width and scrolls when taller.
                contentWidth: availableWidth
                Label {
                    objectName: "statusText"
                    width: statusScroll.availableWidth
                    text: homeState.statusText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
            }
            TextButton {
                objectName: "stopButton"
                visible: homeState.busy
                Layout.alignment: Qt.AlignTop
                flat: true
                text: "Stop"
                Material.foreground: Theme.primary
                onClicked: homeState.stop()
            }
        }
        // While no device is ready and nothing else is said: why, and what to do.
        Item {
            objectName: "emptyState"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: homeState.statusText.length === 0 && homeState.deviceSerials.length === 0

            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width, 560)
                spacing: 12

                Label {
                    objectName: "emptyTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: homeState.adbMissing ? "adb was not found." : "No device ready."
                    font.pixelSize: 22
                    color: Theme.onSurface
                }
                Label {
                    objectName: "emptyAdvice"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    text: homeState.adbMissing
                          ? AppInfo.adbMissingAdvice
                          : "Connect a phone with USB debugging turned on, or pair one over Wi-Fi with \u201cConnect or Pair new device\u201d."
                }
                Label {
                    objectName: "waitingDevices"
                    width: parent.width
                    visible: homeState.waitingDevices.length > 0
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    // One device a line, as adb names them.
                    text: homeState.waitingDevices.length > 0 ? homeState.waitingDevicesText() : ""
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                }
                TextButton {
                    objectName: "scanAgainButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Scan again"
                    flat: true
                    Material.foreground: Theme.primary
                    onClicked: homeState.startCheckDevice()
                }
            }
        }
        Item {
            Layout.fillHeight: true
            visible: homeState.statusText.length === 0 && !homeState.busy && homeState.deviceSerials.length > 0
        }
    }

    // Files dropped on the window go to the selected device, as if chosen
    // in the open-file dialog.
    DropArea {
        id: dropArea
        objectName: "dropArea"
        anchors.fill: parent
        onEntered: (drag) => { drag.accepted = drag.hasUrls }
        onDropped: (drop) => {
            if (!drop.hasUrls)
                return
            drop.accept(Qt.CopyAction)
            homeState.startInstallDropped(drop.urls)
        }
    }
    // Made the first time something is dragged over the window. Not a
    // Loader: Qt 6.4's Loader cannot make a component of a Bound file.
    property Item dropFrame: null
    Connections {
        target: dropArea
        function onContainsDragChanged() {
            if (dropArea.containsDrag && !page.dropFrame)
                page.dropFrame = dropFrameComponent.createObject(page) as Item
        }
    }
    Component {
        id: dropFrameComponent
        Rectangle {
            objectName: "dropFrame"
            anchors.fill: parent
            anchors.margins: 8
            visible: dropArea.containsDrag
            color: "transparent"
            border.color: Theme.primary
            border.width: 2
            radius: 12
            Label {
                anchors.centerIn: parent
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Drop to install on " + homeState.selectedSerial
                textFormat: Text.PlainText
                color: Theme.primary
                font.pixelSize: 18
            }
        }
    }
}
