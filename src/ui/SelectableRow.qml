// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Brindle

// A row of text the user can select with the mouse and copy from a menu.
TextArea {
    id: root
    readOnly: true
    selectByMouse: true
    persistentSelection: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    background: null
    font.pixelSize: 14
    leftPadding: 0
    rightPadding: 0
    topPadding: 10
    bottomPadding: 10

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        cursorShape: Qt.IBeamCursor
        onClicked: (mouse) => {
            if (root.selectedText.length === 0)
                root.selectAll()
            copyMenu.popup()
        }
    }
    Menu {
        id: copyMenu
        // A menu stands out from the page in the scheme's container colour.
        Material.background: Theme.surfaceContainer
        MenuItem {
            text: "Copy"
            onTriggered: root.copy()
        }
    }
}
