// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Brindle

// Every console line of this run, newest at the bottom.
Page {
    id: page
    objectName: "logPage"
    // The console line to show first (a batch's first failure), or -1 for the end.
    property int startSequence: -1


    StackView.onActivated: list.place()

    Connections {
        target: Log
        function onTransientMessage(text: string) {
            Messages.show(text)
        }
    }

    // One menu for every line: a menu in each row would be made with each row.
    function openCopyMenu(line: TextEdit, row: int) {
        copyMenu.line = line
        copyMenu.row = row
        copyMenu.popup()
    }
    Menu {
        id: copyMenu
        // A menu stands out from the page in the scheme's container colour.
        Material.background: Theme.surfaceContainer
        property TextEdit line: null
        property int row: -1
        MenuItem {
            text: "Copy"
            onTriggered: {
                const line = copyMenu.line
                if (!line)
                    return
                // Nothing selected: the whole entry, also what the row leaves out.
                if (line.selectedText.length === 0)
                    Log.lines.copyEntry(copyMenu.row)
                else
                    line.copy()
            }
        }
    }

    // A long entry whole, in rows the view lays out as they come into sight.
    function openEntry(row: int) {
        page.StackView.view.push(entryComponent, { row: row })
    }
    Component {
        id: entryComponent
        Page {
            id: entryPage
            objectName: "logEntryPage"
            required property int row
            // The page owns it: it goes when the page is popped.
            readonly property LogEntryModel entry: Log.lines.entry(row, entryPage)
            header: AppBar {
                title: "Log entry"
                detail: !entryPage.entry ? "" : entryPage.entry.lineCount === 1 ? "1 line"
                                                                                  : entryPage.entry.lineCount + " lines"
                backButton: true
                onBackRequested: entryPage.StackView.view.pop()
                IconAction {
                    objectName: "copyEntryAction"
                    glyph: Icons.contentCopy
                    tip: "Copy all"
                    onClicked: {
                        entryPage.entry?.copyAll()
                        Messages.show("Entry copied")
                    }
                }
            }
            ListView {
                objectName: "logEntryList"
                anchors.fill: parent
                anchors.margins: 8
                clip: true
                model: entryPage.entry
                reuseItems: true
                ScrollBar.vertical: ScrollBar {}
                delegate: TextEdit {
                    id: piece
                    required property string lineText
                    objectName: "logEntryLine"
                    width: ListView.view.width
                    text: lineText
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    persistentSelection: true
                    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 13
                    color: entryPage.entry?.isError ? Theme.error : Theme.onSurface
                    selectionColor: Theme.primaryContainer
                    selectedTextColor: Theme.onPrimaryContainer
                }
            }
        }
    }

    header: AppBar {
        title: "Log"
        backButton: true
        onBackRequested: page.StackView.view.pop()
        TextButton {
            objectName: "saveLogAction"
            flat: true
            text: "Save\u2026"
            onClicked: Log.startSave()
        }
        IconAction {
            objectName: "copyAllAction"
            glyph: Icons.contentCopy
            tip: "Copy all"
            onClicked: {
                Log.lines.copyAll()
                Messages.show("Log copied")
            }
        }
    }

    ListView {
        id: list
        objectName: "logList"
        anchors.fill: parent
        anchors.margins: 8
        clip: true
        model: Log.lines
        reuseItems: true
        ScrollBar.vertical: ScrollBar {}
        // Follows new lines unless the user scrolled up to read. On the
        // insertion, not the count: a full log drops as many as it takes.
        property bool following: true
        onMovementEnded: following = atYEnd
        Connections {
            target: Log
            function onLinesAppended() {
                // Qt 6.4's qmllint takes callLater for a property.
                if (list.following)
                    Qt.callLater(list.positionViewAtEnd) // qmllint disable type
            }
        }
        // Once the page has its size: at the line asked for, or at the end.
        function place() {
            if (page.startSequence >= 0 && Log.lines.isDropped(page.startSequence)) {
                following = false
                positionViewAtBeginning()
                Messages.show("The failure's line has left the Log: it keeps the newest 10,000 lines.")
            } else if (page.startSequence >= 0) {
                following = false
                positionViewAtIndex(Log.lines.rowOfSequence(page.startSequence), ListView.Beginning)
            } else {
                positionViewAtEnd()
            }
        }

        delegate: TextEdit {
            id: line
            required property string lineText
            required property bool isError
            required property string moreText
            required property int index
            objectName: "logLine"
            width: ListView.view.width
            text: lineText
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            persistentSelection: true
            wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
            font.family: Theme.monospaceFamily
            font.pixelSize: 13
            color: isError ? Theme.error : Theme.onSurface
            selectionColor: Theme.primaryContainer
            selectedTextColor: Theme.onPrimaryContainer
            // A long entry shows its beginning; what it leaves out is said below it.
            bottomPadding: line.more && line.more.visible ? line.more.height : 0

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onClicked: page.openCopyMenu(line, line.index)
            }
            // Made only for a row that leaves something out: a button in every
            // row would be made with every row. Not a Loader: Qt 6.4's Loader
            // cannot make a component of a Bound file.
            property Item more: null
            function makeMore() {
                if (line.moreText.length > 0 && !line.more)
                    line.more = moreComponent.createObject(line) as Item
            }
            onMoreTextChanged: line.makeMore()
            Component.onCompleted: line.makeMore()
            Component {
                id: moreComponent
                Row {
                    visible: line.moreText.length > 0
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    spacing: 8
                    Label {
                        objectName: "logMoreText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\u2026 " + line.moreText
                        color: Theme.onSurfaceVariant
                    }
                    TextButton {
                        objectName: "showAllButton"
                        flat: true
                        text: "Show all"
                        onClicked: page.openEntry(line.index)
                    }
                }
            }
        }
    }
}
