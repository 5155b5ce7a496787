// SPDX-License-Identifier: Apache-2.0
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
        onInstallFailed: (text, problems) => Messages.showWithDetails(text, () => page.openProblems(problems))
        onBatchResultsReady: (text) => Messages.showWithDetails(text, () => page.openResults())
        onUpdateAvailable: (version, time) => page.showUpdate(version, time)
        // The scan runs while the window loads; the update check waits for
        // its answer to be drawn (below).
        Component.onCompleted: start()
    }

    // Every screen, dialog and window the main screen opens: one name each,
    // so that a misspelt one is a lint error, not a log line at run time.
    enum Destination { About, Connect, DevicePicker, Installed, Log, Logcat, Problems, Results, Update }
    readonly property list<int> destinations: [MyHomePage.About, MyHomePage.Connect, MyHomePage.DevicePicker,
        MyHomePage.Installed, MyHomePage.Log, MyHomePage.Logcat, MyHomePage.Problems, MyHomePage.Results,
        MyHomePage.Update]
    function fileOf(destination: int): string {
        switch (destination) {
        case MyHomePage.About: return "DialogAppInfo.qml"
        case MyHomePage.Connect: return "ActivityConnect.qml"
        case MyHomePage.DevicePicker: return "DevicePickerDialog.qml"
        case MyHomePage.Installed: return "ActivityAppList.qml"
        case MyHomePage.Log: return "LogPage.qml"
        case MyHomePage.Logcat: return "LogcatWindow.qml"
        case MyHomePage.Problems: return "InstallProblemsPage.qml"
        case MyHomePage.Results: return "BatchResultsPage.qml"
        case MyHomePage.Update: return "DialogAppUpdate.qml"
        }
        return ""
    }
    // Compiled when first opened: made at start-up, they held back the
    // first frame.
    function component(destination: int): Component {
        const made = Qt.createComponent(Qt.resolvedUrl(page.fileOf(destination)))
        if (made.status === Component.Error)
            console.error(made.errorString())
        return made
    }

    // Above whatever is on top when the manifest has been read.
    function showUpdate(version: string, time: string) {
        if (!ApplicationWindow.window)
            return
        const dialog = page.component(MyHomePage.Update).createObject(
                           ApplicationWindow.window.contentItem, { version: version, time: time }) as DialogAppUpdate
        dialog.open()
    }

    // The update check and the window icon come with the first frame that
    // shows the first scan's answer: the frame naming the device would wait
    // for them (some 20 ms setting up TLS, 7 ms decoding the icon). Half a
    // second after the page was made they start anyway (a slow adb, or no
    // frame to draw).
    property bool started: false
    function startOnce() {
        if (started)
            return
        started = true
        homeState.startDeferred()
    }
    Connections {
        target: page.ApplicationWindow.window
        enabled: !page.started
        function onFrameSwapped() {
            if (homeState.firstScanDone)
                page.startOnce()
        }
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
        const dialog = page.component(MyHomePage.DevicePicker).createObject(
                           ApplicationWindow.window.contentItem, { serials: serials }) as DevicePickerDialog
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
        (page.component(MyHomePage.About).createObject(ApplicationWindow.window.contentItem) as DialogAppInfo).open()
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
            // Made at the first hover, as the actions' tips are.
            property InverseToolTip tipPopup: null
            onHoveredChanged: {
                if (hovered && !tipPopup)
                    tipPopup = titleTipComponent.createObject(titleButton) as InverseToolTip
            }
            Component {
                id: titleTipComponent
                InverseToolTip {
                    objectName: "titleTip"
                    visible: titleButton.hovered && titleButton.text.length > 0
                    text: "Install APKs on " + titleButton.text + " (Ctrl+O)"
                }
            }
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
            objectName: "logcatAction"
            enabled: homeState.selectedSerial.length > 0
            glyph: Icons.bugReport
            tip: "Logcat"
            onClicked: page.openLogcat()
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
                    // A menu stands out from the page in the scheme's container colour.
                    Material.background: Theme.surfaceContainer
                    y: menuButton.height
                    IconMenuItem {
                        objectName: "infoMenuItem"
                        text: "Info"
                        glyph: Icons.infoOutline
                        onTriggered: page.handleAppMenu("info")
                    }
                    IconMenuItem {
                        objectName: "logMenuItem"
                        text: "Log"
                        glyph: Icons.list
                        onTriggered: page.openLog(-1)
                    }
                }
            }
        }
    }

    function openConnect() {
        const screen = page.StackView.view.push(page.component(MyHomePage.Connect)) as ActivityConnect
        // Scan again once it is gone, however it was closed.
        screen.closed.connect(homeState.startCheckDevice)
        screen.devicesChanged.connect(homeState.startCheckDevice)
    }

    // The log at `sequence` (a console line's number), or at its end for -1.
    function openLog(sequence: int) {
        page.StackView.view.push(page.component(MyHomePage.Log), { startSequence: sequence })
    }

    // The failed files of an install batch on one device, with their remedies.
    function openProblems(problems: var) {
        page.StackView.view.push(page.component(MyHomePage.Problems), { problems: problems })
    }

    // The last batch on several devices, file by device; one copy on the stack.
    function openResults() {
        const view = page.StackView.view
        if (view.currentItem && view.currentItem.objectName === "resultsPage")
            return
        view.push(page.component(MyHomePage.Results), { homeState: homeState })
    }

    // The selected device's log, in a window of its own (Alt+6, as in the IDE).
    Shortcut {
        sequence: "Alt+6"
        enabled: homeState.selectedSerial.length > 0
        onActivated: page.openLogcat()
    }
    function openLogcat() {
        page.component(MyHomePage.Logcat).createObject(page, { serial: homeState.selectedSerial })
    }

    function openInstalled() {
        if (homeState.refuseIfGone())
            return
        const serial = homeState.selectedSerial
        page.StackView.view.push(page.component(MyHomePage.Installed), { serial: serial, deviceModel: homeState.modelOf(serial) })
    }

    // The main screen's keys, while it is the screen shown.
    readonly property bool onTop: page.StackView.status === StackView.Active
    Shortcut {
        sequence: "Ctrl+O"
        enabled: page.onTop
        onActivated: homeState.startInstall()
    }
    Shortcut {
        sequence: "Ctrl+Shift+O"
        enabled: page.onTop
        onActivated: homeState.startLoadShell()
    }
    Shortcut {
        sequence: "Ctrl+I"
        enabled: page.onTop
        onActivated: page.openInstalled()
    }
    Shortcut {
        sequence: "Ctrl+L"
        enabled: page.onTop
        onActivated: page.openLog(-1)
    }
    Shortcut {
        sequence: "F1"
        enabled: page.onTop
        onActivated: page.showAbout()
    }
    Shortcut {
        sequence: "F5"
        enabled: page.onTop
        onActivated: homeState.startCheckDevice()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        // Without the desk the status line sits under the app bar; beside
        // the desk it takes the drop hint's place there.
        BatchStatusRow {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !desk.visible && (homeState.statusText.length > 0 || homeState.busy)
            homeState: homeState
            onResultsWanted: page.openResults()
        }
        DeviceDesk {
            id: desk
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: homeState.deviceSerials.length > 0
            homeState: homeState
            onResultsWanted: page.openResults()
        }

        // Until adb has answered once, nothing is claimed: a phone that is
        // plugged in would flash "No device ready." first. A slow answer (adb
        // starting its server) says what the wait is.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !homeState.firstScanDone
            Label {
                id: lookingLabel
                objectName: "lookingForDevices"
                anchors.centerIn: parent
                visible: false
                text: "Looking for devices\u2026"
                color: Theme.onSurfaceVariant
                Timer {
                    interval: 300
                    running: !homeState.firstScanDone
                    onTriggered: lookingLabel.visible = true
                }
            }
        }

        Item {
            id: emptyState
            objectName: "emptyState"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: homeState.firstScanDone && homeState.statusText.length === 0
                     && homeState.deviceSerials.length === 0
            // Made the first time it shows: with a phone attached it never
            // does, and it was part of the first frame's wait.
            property Item content: null
            onVisibleChanged: {
                if (visible && !content)
                    content = emptyContent.createObject(emptyState, { homeState: homeState }) as Item
            }
            Component {
                id: emptyContent
                HomeEmptyState {
                    anchors.centerIn: parent
                    width: Math.min(parent.width, 560)
                }
            }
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
