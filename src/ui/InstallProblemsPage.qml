// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// The files an install batch could not install on its device, each with
// its cause, what to do, the remedy that may lift it and its log line.
Page {
    id: page
    objectName: "problemsPage"
    // InstallProblemsState.rowsOf, as the closing message hands them over.
    required property var problems
    property alias pageState: problemsState

    InstallProblemsState {
        id: problemsState
        onTransientMessage: (text) => Messages.show(text)
        Component.onCompleted: setProblems(page.problems)
    }

    function openLog(sequence: int) {
        page.StackView.view.push(logComponent, { startSequence: sequence })
    }
    Component {
        id: logComponent
        LogPage {}
    }

    // Uninstalling deletes the app's data: asked first, naming the package and the device.
    function remedy(row: int) {
        if (!problemsState.asksFirst(row)) {
            problemsState.startRemedy(row)
            return
        }
        const dialog = confirmComponent.createObject(page, {
            titleText: "Uninstall and install", question: problemsState.question(row),
            actionText: "Uninstall and install" }) as ConfirmDialog
        dialog.confirmed.connect(() => problemsState.startRemedy(row))
        dialog.open()
    }
    Component {
        id: confirmComponent
        ConfirmDialog {}
    }

    header: AppBar {
        title: "Problems"
        backButton: true
        onBackRequested: page.StackView.view.pop()
    }

    ListView {
        id: list
        objectName: "problemList"
        anchors.fill: parent
        anchors.margins: 16
        clip: true
        spacing: 12
        model: problemsState.rows
        ScrollBar.vertical: ScrollBar {}

        delegate: Rectangle {
            id: card
            required property int index
            required property string file
            required property string serial
            required property string cause
            required property string whatToDo
            required property string code
            required property string remedy
            required property string status
            objectName: "problemRow_" + index
            width: ListView.view.width
            height: column.implicitHeight + 24
            radius: 12
            color: Theme.surfaceContainerHigh

            ColumnLayout {
                id: column
                x: 16
                y: 12
                width: card.width - 32
                spacing: 4

                Label {
                    objectName: "problemFile"
                    Layout.fillWidth: true
                    text: card.file
                    textFormat: Text.PlainText
                    font.bold: true
                    wrapMode: Text.WrapAnywhere
                }
                Label {
                    Layout.fillWidth: true
                    text: "on " + card.serial
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    visible: card.serial.length > 0
                }
                Label {
                    objectName: "problemCause"
                    Layout.fillWidth: true
                    text: card.status === "running" ? "Installing again\u2026"
                          : card.code.length > 0 ? card.cause + " (" + card.code + ")" : card.cause
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: card.status === "failed" ? Theme.error : Theme.onSurface
                }
                Label {
                    objectName: "problemWhatToDo"
                    Layout.fillWidth: true
                    visible: card.whatToDo.length > 0 && card.status === "failed"
                    text: card.whatToDo.charAt(0).toUpperCase() + card.whatToDo.slice(1) + "."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    TextButton {
                        objectName: "problemRemedy"
                        visible: card.remedy.length > 0 && card.status === "failed"
                        enabled: !problemsState.busy
                        text: card.remedy
                        highlighted: true
                        onClicked: page.remedy(card.index)
                    }
                    TextButton {
                        objectName: "problemStop"
                        visible: card.status === "running"
                        enabled: !problemsState.stopping
                        text: problemsState.stopping ? "Stopping\u2026" : "Stop"
                        onClicked: problemsState.stopRemedy()
                    }
                    TextButton {
                        objectName: "problemOpenLog"
                        flat: true
                        text: "Open log"
                        Material.foreground: Theme.primary
                        onClicked: page.openLog(problemsState.logLine(card.index))
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
    }
}
