// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qt.labs.platform as Platform
import QtQuick.Layouts
import Brindle

// A device's log in a window of its own, so that work in the main window
// goes on beside it. Closing it ends its adb run.
ApplicationWindow {
    id: window
    objectName: "logcatWindow"
    required property string serial
    property alias pageState: logcatState

    title: logcatState.title
    width: 1180
    height: 720
    visible: true
    // Its own window, not one kept above the main window.
    transientParent: null

    Material.theme: Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface
    color: Theme.surface

    onClosing: window.destroy()

    LogcatState {
        id: logcatState
        serial: window.serial
        onTransientMessage: (text) => snackbar.show(text, null)
        Component.onCompleted: start()
    }

    // Monospace columns, sized by the font's own character width.
    FontMetrics {
        id: mono
        font.family: "monospace"
        font.pixelSize: 13
    }
    readonly property LogcatViewport viewport: logcatState.view
    onViewportChanged: if (viewport) viewport.visibleRows = list.fullRows
    readonly property real charWidth: mono.averageCharacterWidth
    readonly property real rowHeight: Math.ceil(mono.height) + 4
    readonly property real timeWidth: charWidth * 18
    readonly property real idWidth: charWidth * 7
    readonly property real levelWidth: charWidth * 3
    readonly property real tagWidth: charWidth * 24

    function levelColor(level: int): color {
        switch (level) {
        case 2: return Theme.outline                 // V
        case 3: return Theme.primary                 // D
        case 4: return "#2e7d32"                     // I
        case 5: return "#b26a00"                     // W
        case 6: return Theme.error                   // E
        case 7: return "#8e24aa"                     // A
        }
        return Theme.onSurface
    }

    header: ToolBar {
        Material.background: Theme.inversePrimary
        Material.foreground: Theme.onSurface
        Material.elevation: 0
        implicitHeight: toolColumn.implicitHeight + 12

        ColumnLayout {
            id: toolColumn
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 8
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            spacing: 2

            RowLayout {
                Layout.fillWidth: true
                spacing: 4

                TextField {
                    id: queryField
                    objectName: "logcatQuery"
                    Layout.fillWidth: true
                    focus: true
                    placeholderText: "Filter: tag:  package:  level:  message:  words   (-key: hides)"
                    placeholderTextColor: Theme.onSurfaceVariant
                    font.family: "monospace"
                    selectByMouse: true
                    onTextChanged: logcatState.query = text
                    Component.onCompleted: forceActiveFocus()

                    // Under the part of the query that cannot be read.
                    Rectangle {
                        objectName: "queryErrorMark"
                        visible: logcatState.queryError.length > 0
                        readonly property rect from: queryField.positionToRectangle(logcatState.queryErrorStart)
                        readonly property rect to: queryField.positionToRectangle(
                                                       Math.min(queryField.length,
                                                                logcatState.queryErrorStart + logcatState.queryErrorLength))
                        x: from.x
                        width: Math.max(8, to.x - from.x)
                        y: from.y
                        height: from.height
                        color: Qt.rgba(Theme.error.r, Theme.error.g, Theme.error.b, 0.2)
                        border.color: Theme.error
                    }
                }
                TextButton {
                    objectName: "pauseButton"
                    flat: true
                    text: logcatState.paused ? "Resume" : "Pause"
                    onClicked: logcatState.paused = !logcatState.paused
                }
                TextButton {
                    objectName: "clearButton"
                    flat: true
                    text: "Clear"
                    onClicked: logcatState.clearView()
                }
                TextButton {
                    objectName: "clearDeviceButton"
                    flat: true
                    text: "Clear device log"
                    onClicked: window.askClearDevice()
                }
                TextButton {
                    objectName: "saveButton"
                    flat: true
                    text: "Save\u2026"
                    onClicked: window.chooseSaveFile()
                }
            }
            Label {
                objectName: "queryError"
                Layout.fillWidth: true
                visible: text.length > 0
                text: logcatState.queryError.length > 0
                      ? "At " + (logcatState.queryErrorStart + 1) + ": " + logcatState.queryError
                        + " (the last good filter still applies)"
                      : ""
                textFormat: Text.PlainText
                color: Theme.error
                elide: Text.ElideRight
            }
        }
    }

    footer: Pane {
        // One height whether "Next crash" shows or not.
        implicitHeight: 44
        padding: 0
        Material.background: Theme.surfaceContainer
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 16
            Label {
                objectName: "logcatStatus"
                text: logcatState.status
                textFormat: Text.PlainText
                elide: Text.ElideRight
                Layout.fillWidth: true
                color: Theme.onSurfaceVariant
            }
            TextButton {
                id: nextCrashButton
                objectName: "nextCrashButton"
                // The line (not the row: rows move) of the crash it showed last.
                property double lastCrashLine: -1
                visible: logcatState.crashCount > 0
                Layout.preferredHeight: 40
                topInset: 2
                bottomInset: 2
                flat: true
                text: "Next crash"
                Material.foreground: Theme.error
                onClicked: {
                    // From the crash it showed last while that is in sight (the end
                    // may hold it below the top), else from the top row.
                    const last = logcatState.rowOfLine(nextCrashButton.lastCrashLine)
                    const shown = last >= window.viewport.first && last < window.viewport.first + window.viewport.visibleRows
                    const row = logcatState.nextCrashRow(shown ? last : window.viewport.first)
                    if (row >= 0) {
                        nextCrashButton.lastCrashLine = logcatState.lineAt(row)
                        window.viewport.showRow(row)
                    }
                }
            }
            Label {
                objectName: "logcatCounts"
                text: logcatState.counts
                color: Theme.onSurfaceVariant
            }
        }
    }

    function askClearDevice() {
        const dialog = confirmComponent.createObject(window.contentItem, {
            titleText: "Clear device log",
            question: "Clear the log on " + window.serial + " (main, system and crash buffers)? It cannot be undone.",
            actionText: "Clear" }) as ConfirmDialog
        dialog.confirmed.connect(logcatState.startClearDeviceLog)
        dialog.open()
    }
    Component {
        id: confirmComponent
        ConfirmDialog {}
    }

    // Made only when Save… is pressed.
    function chooseSaveFile() {
        const dialog = saveComponent.createObject(window) as Platform.FileDialog
        dialog.open()
    }
    Component {
        id: saveComponent
        // The labs dialog: the native one where the platform has it, else Qt
        // Widgets' one; Qt Quick's own module is not in the Windows build.
        Platform.FileDialog {
            id: saveDialog
            fileMode: Platform.FileDialog.SaveFile
            nameFilters: ["Text files (*.txt)", "All files (*)"]
            defaultSuffix: "txt"
            onAccepted: {
                logcatState.saveTo(saveDialog.file)
                saveDialog.destroy()
            }
            onRejected: saveDialog.destroy()
        }
    }

    Menu {
        id: rowMenu
        objectName: "rowMenu"
        // A menu stands out from the page in the scheme's container colour.
        Material.background: Theme.surfaceContainer
        property int row: -1
        property bool crash: false
        MenuItem {
            objectName: "copyLinesItem"
            text: logcatState.selectedCount > 1 ? "Copy " + logcatState.selectedCount + " lines" : "Copy line"
            onTriggered: logcatState.copySelection()
        }
        MenuItem {
            objectName: "copyCrashItem"
            text: "Copy crash"
            enabled: rowMenu.crash
            onTriggered: logcatState.copyCrash(rowMenu.row)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Column titles.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: window.rowHeight + 6
            color: Theme.surfaceContainerHigh
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 8
                Repeater {
                    model: [["Date and time", window.timeWidth], ["PID", window.idWidth, true], ["TID", window.idWidth, true],
                        ["Level", window.levelWidth + window.charWidth * 5], ["Tag", window.tagWidth], ["Message", 200]]
                    Label {
                        required property var modelData
                        width: modelData[1]
                        text: modelData[0]
                        // The numbers are right-aligned under their titles.
                        horizontalAlignment: modelData[2] ? Text.AlignRight : Text.AlignLeft
                        rightPadding: modelData[2] ? window.charWidth : 0
                        font.pixelSize: 12
                        font.bold: true
                        color: Theme.onSurfaceVariant
                    }
                }
            }
        }

        // The rows that fit, drawn from the viewport's slice of the list; the
        // bar maps onto all of them.
        Item {
            id: list
            objectName: "logcatList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            activeFocusOnTab: true
            readonly property bool atEnd: window.viewport.atEnd

            readonly property int fullRows: Math.max(1, Math.floor(height / window.rowHeight))
            onFullRowsChanged: if (window.viewport) window.viewport.visibleRows = fullRows

            Keys.onPressed: (event) => {
                if (event.matches(StandardKey.Copy)) {
                    logcatState.copySelection()
                } else if (event.key === Qt.Key_Up) {
                    window.viewport.scrollBy(-1)
                } else if (event.key === Qt.Key_Down) {
                    window.viewport.scrollBy(1)
                } else if (event.key === Qt.Key_PageUp) {
                    window.viewport.scrollBy(-window.viewport.visibleRows)
                } else if (event.key === Qt.Key_PageDown) {
                    window.viewport.scrollBy(window.viewport.visibleRows)
                } else if (event.key === Qt.Key_Home) {
                    window.viewport.first = 0
                } else if (event.key === Qt.Key_End) {
                    window.viewport.following = true
                } else {
                    return
                }
                event.accepted = true
            }
            WheelHandler {
                // Three rows a notch; a fine wheel's small steps add up.
                property real rest: 0
                onWheel: (event) => {
                    rest -= event.angleDelta.y / 40
                    const rows = Math.trunc(rest)
                    rest -= rows
                    if (rows !== 0)
                        window.viewport.scrollBy(rows)
                }
            }

            Repeater {
                model: window.viewport
                delegate: Rectangle {
                    id: rowItem
                    required property int index
                    required property int row
                    required property string header
                    required property string level
                    required property int levelValue
                    required property string tag
                    required property string message
                    required property bool note
                    required property int crash
                    required property bool crashStart
                    required property bool selected
                    objectName: crashStart ? "crashRow" : (note ? "noteRow" : "logcatRow")
                    y: index * window.rowHeight
                    width: list.width
                    height: window.rowHeight
                    color: selected ? Theme.primaryContainer
                                    : (crash > 0 ? Theme.errorContainer : "transparent")
                    readonly property color ink: note ? Theme.primary : window.levelColor(levelValue)

                    Row {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !rowItem.note
                        Text {
                            width: window.timeWidth + 2 * window.idWidth
                            text: rowItem.header
                            font: mono.font
                            color: Theme.onSurfaceVariant
                        }
                        Item {
                            width: window.charWidth
                            height: 1
                        }
                        Rectangle {
                            width: window.levelWidth
                            height: window.rowHeight - 4
                            radius: 3
                            color: rowItem.ink
                            Text {
                                anchors.centerIn: parent
                                text: rowItem.level
                                font.family: mono.font.family
                                font.pixelSize: mono.font.pixelSize
                                font.bold: true
                                color: "white"
                            }
                        }
                        Item {
                            width: window.charWidth * 4
                            height: 1
                        }
                        Text {
                            width: window.tagWidth
                            text: rowItem.tag
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: mono.font
                            color: rowItem.ink
                        }
                        Text {
                            objectName: "messageText"
                            width: rowItem.width - x - 16
                                   - (rowItem.copyCrash && rowItem.copyCrash.visible ? rowItem.copyCrash.width : 0)
                            text: rowItem.message
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: mono.font.family
                            font.pixelSize: mono.font.pixelSize
                            font.bold: rowItem.crashStart
                            color: rowItem.levelValue >= 5 ? rowItem.ink : Theme.onSurface
                        }
                    }
                    Text {
                        visible: rowItem.note
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\u2014 " + rowItem.message + " \u2014"
                        textFormat: Text.PlainText
                        font.family: mono.font.family
                        font.pixelSize: mono.font.pixelSize
                        font.italic: true
                        color: Theme.primary
                    }
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onPressed: (mouse) => {
                            list.forceActiveFocus()
                            if (mouse.button === Qt.RightButton && rowItem.selected)
                                return
                            logcatState.select(rowItem.row, (mouse.modifiers & Qt.ShiftModifier) !== 0)
                        }
                        onClicked: (mouse) => {
                            if (mouse.button !== Qt.RightButton)
                                return
                            rowMenu.row = rowItem.row
                            rowMenu.crash = rowItem.crash > 0
                            rowMenu.popup()
                        }
                    }
                    // Made only on a crash's first row: a button in every row would be made with every
                    // row. Not a Loader: Qt 6.4's Loader cannot make a component of a Bound file.
                    property Item copyCrash: null
                    function makeCopyCrash() {
                        if (rowItem.crashStart && !rowItem.copyCrash)
                            rowItem.copyCrash = copyCrashComponent.createObject(rowItem) as Item
                    }
                    onCrashStartChanged: rowItem.makeCopyCrash()
                    Component.onCompleted: rowItem.makeCopyCrash()
                    Component {
                        id: copyCrashComponent
                        TextButton {
                            objectName: "copyCrashButton"
                            visible: rowItem.crashStart
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            height: window.rowHeight + 8
                            topInset: 4
                            bottomInset: 4
                            flat: true
                            text: "Copy crash"
                            font.pixelSize: 12
                            Material.foreground: Theme.error
                            onClicked: logcatState.copyCrash(rowItem.row)
                        }
                    }
                }
            }

            // Where the keys and Ctrl+C go.
            FocusRing {
                objectName: "logcatFocusRing"
                anchors.fill: parent
                visible: list.activeFocus
            }

            ScrollBar {
                id: vbar
                objectName: "logcatScrollBar"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                orientation: Qt.Vertical
                policy: window.viewport.count > window.viewport.visibleRows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                minimumSize: 0.05
                size: window.viewport.count > 0 ? Math.min(1, window.viewport.visibleRows / window.viewport.count) : 1
                // Set from the rows while the bar is not held, and the rows from
                // it while it is: a binding both ways would loop.
                readonly property real rowsPosition: window.viewport.count > 0
                                                     ? window.viewport.first / window.viewport.count : 0
                onRowsPositionChanged: if (!pressed) position = rowsPosition
                onPressedChanged: if (!pressed) position = rowsPosition
                onPositionChanged: if (pressed) window.viewport.first = Math.round(position * window.viewport.count)
            }
        }
    }

    RoundButton {
        objectName: "followButton"
        visible: !window.viewport.following
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        text: Icons.arrowBack
        font.family: Icons.family
        rotation: -90
        Material.background: Theme.primaryContainer
        onClicked: {
            window.viewport.following = true
        }
        ToolTip.visible: hovered
        ToolTip.text: "Follow the end"
    }

    Snackbar {
        id: snackbar
        objectName: "logcatSnackbar"
        parent: window.Overlay.overlay.parent
    }
}
