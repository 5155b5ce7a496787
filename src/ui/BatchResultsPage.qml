// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// A batch on several devices: a row per file, a column per device, each
// cell how the file went there, live; the failed cells can run again.
Page {
    id: page
    objectName: "resultsPage"
    required property MyHomePageState homeState
    readonly property BatchResultsModel results: homeState.results
    // The cell whose details show below the table.
    property int selectedRow: -1
    property int selectedColumn: -1

    header: AppBar {
        title: "Results"
        backButton: true
        onBackRequested: page.StackView.view.pop()
    }

    function retry() {
        const uninstalls = page.results.uninstallsChosen()
        if (uninstalls === 0) {
            page.homeState.startRetryFailed()
            return
        }
        const dialog = confirmComponent.createObject(page, {
            titleText: "Retry failed",
            question: (uninstalls === 1 ? "One app is" : uninstalls + " apps are")
                      + " uninstalled before installing again: " + (uninstalls === 1 ? "its" : "their")
                      + " data on the device is deleted.",
            actionText: "Uninstall and install" }) as ConfirmDialog
        dialog.confirmed.connect(() => page.homeState.startRetryFailed())
        dialog.open()
    }
    Component {
        id: logComponent
        LogPage {}
    }
    Component {
        id: confirmComponent
        ConfirmDialog {}
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                objectName: "resultsSummary"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideRight
                text: {
                    const parts = [page.results.installed + " installed", page.results.skipped + " skipped",
                                   page.results.failed + " failed"]
                    if (page.results.pending > 0)
                        parts.push(page.results.pending + " to go")
                    return parts.join(" \u00b7 ")
                }
            }
            TextButton {
                objectName: "retryFailedButton"
                text: "Retry failed"
                highlighted: true
                enabled: page.results.failed > 0 && !page.homeState.resultsRunning
                onClicked: page.retry()
            }
            TextButton {
                objectName: "copyReportButton"
                flat: true
                text: "Copy report"
                Material.foreground: Theme.primary
                onClicked: page.homeState.copyReport()
            }
            TextButton {
                objectName: "saveReportButton"
                flat: true
                text: "Save report\u2026"
                Material.foreground: Theme.primary
                onClicked: page.homeState.startSaveReport()
            }
        }

        GridLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            columns: 2
            rowSpacing: 0
            columnSpacing: 0

            Item { implicitWidth: 1; implicitHeight: 1 }
            HorizontalHeaderView {
                id: deviceHeader
                objectName: "deviceHeader"
                Layout.fillWidth: true
                syncView: table
                clip: true
                // The model over the serial, each cut to the column.
                delegate: Item {
                    id: deviceHeading
                    required property string display
                    readonly property var lines: display.split("\n")
                    implicitWidth: 180
                    implicitHeight: 48
                    Column {
                        anchors.fill: parent
                        anchors.margins: 6
                        Label {
                            width: parent.width
                            text: deviceHeading.lines[0]
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.bold: true
                            color: Theme.onSurface
                        }
                        Label {
                            width: parent.width
                            visible: deviceHeading.lines.length > 1
                            text: deviceHeading.lines[deviceHeading.lines.length - 1]
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.onSurfaceVariant
                        }
                    }
                }
            }
            VerticalHeaderView {
                id: fileHeader
                objectName: "fileHeader"
                Layout.fillHeight: true
                Layout.preferredWidth: Math.min(240, page.width / 4)
                syncView: table
                clip: true
                delegate: Item {
                    id: fileHeading
                    required property string display
                    implicitWidth: fileHeader.Layout.preferredWidth
                    implicitHeight: 48
                    Label {
                        anchors.fill: parent
                        padding: 6
                        text: fileHeading.display
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.onSurface
                    }
                }
            }
            TableView {
                id: table
                objectName: "resultsTable"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                columnSpacing: 2
                rowSpacing: 2
                boundsBehavior: Flickable.StopAtBounds
                model: page.results
                ScrollBar.horizontal: ScrollBar {}
                ScrollBar.vertical: ScrollBar {}
                // The arrows walk the cells; the details follow.
                activeFocusOnTab: true
                Keys.onPressed: (event) => {
                    const rows = page.results.rowCount()
                    const columns = page.results.columnCount()
                    if (rows === 0 || columns === 0)
                        return
                    let row = Math.max(page.selectedRow, 0)
                    let column = Math.max(page.selectedColumn, 0)
                    if (page.selectedRow >= 0) {
                        if (event.key === Qt.Key_Down) row = Math.min(row + 1, rows - 1)
                        else if (event.key === Qt.Key_Up) row = Math.max(row - 1, 0)
                        else if (event.key === Qt.Key_Right) column = Math.min(column + 1, columns - 1)
                        else if (event.key === Qt.Key_Left) column = Math.max(column - 1, 0)
                        else if (event.key === Qt.Key_Home) column = 0
                        else if (event.key === Qt.Key_End) column = columns - 1
                        else return
                    } else if ([Qt.Key_Down, Qt.Key_Up, Qt.Key_Left, Qt.Key_Right, Qt.Key_Home,
                                Qt.Key_End].indexOf(event.key) < 0) {
                        return
                    }
                    event.accepted = true
                    page.selectedRow = row
                    page.selectedColumn = column
                    table.positionViewAtCell(Qt.point(column, row), TableView.Contain)
                }

                delegate: Rectangle {
                    id: cell
                    required property int row
                    required property int column
                    required property string state
                    required property string text
                    required property string cause
                    required property bool remedyChosen
                    objectName: "cell_" + row + "_" + column
                    implicitWidth: 180
                    implicitHeight: 48
                    radius: 6
                    readonly property bool selected: page.selectedRow === row && page.selectedColumn === column
                    color: state === "installed" ? Theme.primaryContainer
                         : state === "failed" ? Theme.errorContainer
                         : state === "running" ? Theme.secondaryContainer
                         : state === "skipped" ? Theme.surfaceContainerHigh
                         : Theme.surfaceContainerLow
                    border.width: selected ? (table.activeFocus ? 3 : 2) : 0
                    border.color: Theme.onSurface

                    readonly property color ink: state === "installed" ? Theme.onPrimaryContainer
                                               : state === "failed" ? Theme.onErrorContainer
                                               : state === "running" ? Theme.onSecondaryContainer
                                               : Theme.onSurfaceVariant
                    // What happened, and why under it (the details say it in full).
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 8
                        width: parent.width - 16
                        Label {
                            width: parent.width
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: cell.state === "running" ? "installing\u2026"
                                  : cell.remedyChosen ? cell.text + " \u00b7 remedy on retry" : cell.text
                            color: cell.ink
                        }
                        Label {
                            width: parent.width
                            visible: cell.cause.length > 0
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: cell.cause
                            font.pixelSize: 12
                            color: cell.ink
                        }
                    }
                    TapHandler {
                        onTapped: {
                            page.selectedRow = cell.row
                            page.selectedColumn = cell.column
                            table.forceActiveFocus()
                        }
                    }
                }
            }
        }

        // What the picked cell says in full.
        Rectangle {
            id: details
            objectName: "cellDetails"
            Layout.fillWidth: true
            implicitHeight: detailColumn.implicitHeight + 24
            radius: 12
            color: Theme.surfaceContainerHigh
            visible: details.cell.state !== undefined
            // Read again on every change of the model.
            readonly property var cell: {
                void page.results.revision
                return page.results.cellAt(page.selectedRow, page.selectedColumn)
            }

            ColumnLayout {
                id: detailColumn
                x: 16
                y: 12
                width: details.width - 32
                spacing: 4
                Label {
                    objectName: "detailTitle"
                    Layout.fillWidth: true
                    font.bold: true
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    text: details.visible ? page.results.fileName(page.selectedRow) + " on "
                                            + page.results.deviceName(page.selectedColumn).replace("\n", " ") : ""
                }
                Label {
                    objectName: "detailCause"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    readonly property string cause: details.cell.cause ?? ""
                    readonly property string code: details.cell.code ?? ""
                    text: cause.length === 0 ? details.cell.state ?? ""
                          : code.length > 0 ? cause + " (" + code + ")" : cause
                    color: details.cell.state === "failed" ? Theme.error : Theme.onSurface
                }
                Label {
                    objectName: "detailWhatToDo"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    readonly property string whatToDo: details.cell.whatToDo ?? ""
                    visible: whatToDo.length > 0
                    text: whatToDo.charAt(0).toUpperCase() + whatToDo.slice(1) + "."
                    color: Theme.onSurfaceVariant
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    CheckBox {
                        objectName: "detailRemedy"
                        readonly property string remedy: details.cell.remedy ?? ""
                        visible: remedy.length > 0
                        text: remedy + " on Retry failed"
                        checked: details.cell.remedyChosen === true
                        onToggled: page.results.chooseRemedy(page.selectedRow, page.selectedColumn, checked)
                    }
                    Item { Layout.fillWidth: true }
                    TextButton {
                        objectName: "detailOpenLog"
                        visible: (details.cell.logLine ?? -1) >= 0
                        flat: true
                        text: "Open log"
                        Material.foreground: Theme.primary
                        onClicked: page.StackView.view.push(logComponent, { startSequence: details.cell.logLine })
                    }
                }
            }
        }
    }
}
