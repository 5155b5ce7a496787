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

    // Screens, dialogs and the Logcat window are compiled when first opened:
    // made at start-up, they held back the first frame.
    function component(file: string): Component {
        const made = Qt.createComponent(Qt.resolvedUrl(file))
        if (made.status === Component.Error)
            console.error(made.errorString())
        return made
    }

    // Above whatever is on top when the manifest has been read.
    function showUpdate(version: string, time: string) {
        if (!ApplicationWindow.window)
            return
        const dialog = page.component("DialogAppUpdate.qml").createObject(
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
        const dialog = page.component("DevicePickerDialog.qml").createObject(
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
        (page.component("DialogAppInfo.qml").createObject(ApplicationWindow.window.contentItem) as DialogAppInfo).open()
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
        const screen = page.StackView.view.push(page.component("ActivityConnect.qml")) as ActivityConnect
        // Scan again once it is gone, however it was closed.
        screen.closed.connect(homeState.startCheckDevice)
        screen.devicesChanged.connect(homeState.startCheckDevice)
    }

    // The log at `sequence` (a console line's number), or at its end for -1.
    function openLog(sequence: int) {
        page.StackView.view.push(page.component("LogPage.qml"), { startSequence: sequence })
    }

    // The failed files of an install batch on one device, with their remedies.
    function openProblems(problems: var) {
        page.StackView.view.push(page.component("InstallProblemsPage.qml"), { problems: problems })
    }

    // The last batch on several devices, file by device; one copy on the stack.
    function openResults() {
        const view = page.StackView.view
        if (view.currentItem && view.currentItem.objectName === "resultsPage")
            return
        view.push(page.component("BatchResultsPage.qml"), { homeState: homeState })
    }

    // The selected device's log, in a window of its own (Alt+6, as in the IDE).
    Shortcut {
        sequence: "Alt+6"
        enabled: homeState.selectedSerial.length > 0
        onActivated: page.openLogcat()
    }
    function openLogcat() {
        page.component("LogcatWindow.qml").createObject(page, { serial: homeState.selectedSerial })
    }

    function openInstalled() {
        if (homeState.refuseIfGone())
            return
        const serial = homeState.selectedSerial
        page.StackView.view.push(page.component("ActivityAppList.qml"), { serial: serial, deviceModel: homeState.modelOf(serial) })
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

        RowLayout {
            Layout.fillWidth: true
            // Beside the desk it keeps to a few lines and scrolls.
            Layout.fillHeight: !desk.visible
            Layout.preferredHeight: desk.visible ? Math.min(implicitHeight, 120) : -1
            Layout.bottomMargin: desk.visible ? 12 : 0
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
                objectName: "resultsButton"
                visible: homeState.resultsRunning
                Layout.alignment: Qt.AlignTop
                flat: true
                text: "Results"
                Material.foreground: Theme.primary
                onClicked: page.openResults()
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
        // The devices adb knows, and what can be done with the selected one.
        RowLayout {
            id: desk
            objectName: "deviceDesk"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: homeState.deviceSerials.length > 0
            spacing: 24

            KeyboardList {
                id: deviceList
                objectName: "deviceList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 8
                model: homeState.devices
                // Each card rings itself.
                focusRingShown: false
                ScrollBar.vertical: ScrollBar {}
                delegate: ItemDelegate {
                    id: card
                    objectName: "deviceCard"
                    required property int index
                    required property string serial
                    required property string model
                    required property string androidVersion
                    required property string apiLevel
                    required property bool wireless
                    required property bool ready
                    required property string stateText
                    required property bool selected
                    width: ListView.view.width
                    padding: 16
                    // Keyboard focus on the list shows on its current card.
                    readonly property bool focusShown: ListView.isCurrentItem && deviceList.activeFocus
                    background: Rectangle {
                        radius: 12
                        color: card.selected ? Theme.secondaryContainer
                                             : card.hovered ? Theme.surfaceContainerHigh : Theme.surfaceContainerLow
                        border.width: card.focusShown ? 2 : card.selected ? 1 : 0
                        border.color: card.focusShown ? Theme.primary : Theme.outline
                    }
                    contentItem: RowLayout {
                        spacing: 16
                        Label {
                            text: card.wireless ? Icons.wifi : Icons.usb
                            font.family: Icons.family
                            font.pixelSize: 24
                            color: card.ready ? Theme.primary : Theme.onSurfaceVariant
                            Accessible.name: card.wireless ? "Wi-Fi" : "USB"
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "deviceName"
                                Layout.fillWidth: true
                                // As the phone names itself; the serial until it is known.
                                text: card.model.length > 0 ? card.model : card.serial
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 16
                                font.weight: Font.Medium
                                color: Theme.onSurface
                            }
                            Label {
                                objectName: "deviceDetails"
                                Layout.fillWidth: true
                                // A device that is not ready says its serial in its state line.
                                text: (card.androidVersion.length > 0
                                       ? "Android " + card.androidVersion + " (API " + card.apiLevel + ") \u00b7 " : "")
                                      + (card.ready ? card.serial + " \u00b7 " : "") + (card.wireless ? "Wi-Fi" : "USB")
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.onSurfaceVariant
                            }
                            Label {
                                objectName: "deviceState"
                                Layout.fillWidth: true
                                visible: !card.ready
                                text: card.stateText
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Theme.error
                            }
                        }
                        Label {
                            visible: card.selected
                            text: Icons.checkCircle
                            font.family: Icons.family
                            font.pixelSize: 24
                            color: Theme.primary
                            Accessible.name: "Selected"
                        }
                    }
                    onClicked: {
                        deviceList.currentIndex = card.index
                        if (card.ready)
                            homeState.selectedSerial = card.serial
                    }
                    Keys.onReturnPressed: card.clicked()
                    Keys.onEnterPressed: card.clicked()
                    Keys.onSpacePressed: card.clicked()
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                // A layout fills its width unless told otherwise: the list takes the rest.
                Layout.fillWidth: false
                Layout.preferredWidth: Math.max(200, Math.min(300, page.width * 0.3))
                Layout.fillHeight: true
                spacing: 8
                TextButton {
                    objectName: "installButton"
                    Layout.fillWidth: true
                    text: "Install APKs\u2026"
                    highlighted: true
                    enabled: homeState.selectedReady
                    onClicked: homeState.startInstall()
                }
                TextButton {
                    objectName: "runScriptButton"
                    Layout.fillWidth: true
                    text: "Run script\u2026"
                    flat: true
                    enabled: homeState.selectedReady
                    Material.foreground: Theme.primary
                    onClicked: homeState.startLoadShell()
                }
                Rectangle {
                    objectName: "dropHint"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.topMargin: 8
                    Layout.minimumHeight: 120
                    radius: 12
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.outlineVariant
                    Column {
                        anchors.centerIn: parent
                        width: parent.width - 24
                        spacing: 8
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: Icons.fileUpload
                            font.family: Icons.family
                            font.pixelSize: 32
                            color: Theme.onSurfaceVariant
                        }
                        Label {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: "Drop APK files or sets (.apk, .apks, .xapk, .apkm) on the window to install them on the selected device."
                            color: Theme.onSurfaceVariant
                        }
                    }
                }
            }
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

        // While no device is ready and nothing else is said: why, and what to do.
        Item {
            id: emptyState
            objectName: "emptyState"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: homeState.firstScanDone && homeState.statusText.length === 0
                     && homeState.deviceSerials.length === 0
            // Its text is made the first time it shows: with a phone attached
            // it never does, and it was part of the first frame's wait.
            property Item content: null
            onVisibleChanged: {
                if (visible && !content)
                    content = emptyContent.createObject(emptyState) as Item
            }

            Component {
                id: emptyContent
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
                        objectName: "goneDevice"
                        width: parent.width
                        visible: homeState.selectedSerial.length > 0 && !homeState.selectedReady
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: homeState.selectedSerial
                              + (homeState.selectedWaiting ? " is not ready." : " is no longer connected.")
                        textFormat: Text.PlainText
                        color: Theme.error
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
