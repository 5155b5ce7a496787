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
    highlightMoveDuration: 0
    highlight: FocusRing {
        visible: root.activeFocus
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
