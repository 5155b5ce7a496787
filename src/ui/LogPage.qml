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

    // One menu for every line: a menu in each row would be made with each row.
    function openCopyMenu(line: TextEdit) {
        copyMenu.line = line
        copyMenu.popup()
    }
    Menu {
        id: copyMenu
        // A menu stands out from the page in the scheme's container colour.
        Material.background: Theme.surfaceContainer
        property TextEdit line: null
        MenuItem {
            text: "Copy"
            onTriggered: {
                const line = copyMenu.line
                if (!line)
                    return
                // Nothing selected: the whole line.
                if (line.selectedText.length === 0)
                    line.selectAll()
                line.copy()
            }
        }
    }

    header: AppBar {
        title: "Log"
        backButton: true
        onBackRequested: page.StackView.view.pop()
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

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onClicked: page.openCopyMenu(line)
            }
        }
    }
}
