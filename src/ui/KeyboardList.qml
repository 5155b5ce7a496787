// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
import Brindle

// A list the keyboard can walk: in the Tab order, its current row ringed
// while it has the focus and kept in view; Up and Down (the view's own),
// PageUp and PageDown, Home and End.
ListView {
    id: root
    activeFocusOnTab: true
    keyNavigationEnabled: true
    // False where the rows show the focus themselves.
    property bool focusRingShown: true
    // Over the current row (a child of the list's content, as rows are).
    FocusRing {
        objectName: "listFocusRing"
        visible: root.focusRingShown && root.activeFocus && root.currentItem !== null
        x: root.currentItem ? root.currentItem.x : 0
        y: root.currentItem ? root.currentItem.y : 0
        width: root.currentItem ? root.currentItem.width : 0
        height: root.currentItem ? root.currentItem.height : 0
        z: 2
    }
    readonly property int pageRows: Math.max(1, Math.floor(height / Math.max(1, currentItem ? currentItem.height : 48)))

    Keys.onPressed: (event) => {
        if (count === 0)
            return
        let row = -1
        if (event.key === Qt.Key_Home)
            row = 0
        else if (event.key === Qt.Key_End)
            row = count - 1
        else if (event.key === Qt.Key_PageDown)
            row = Math.min(count - 1, currentIndex + pageRows)
        else if (event.key === Qt.Key_PageUp)
            row = Math.max(0, currentIndex - pageRows)
        if (row < 0)
            return
        currentIndex = row
        positionViewAtIndex(row, ListView.Contain)
        event.accepted = true
    }
}
