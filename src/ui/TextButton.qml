import QtQuick
import QtQuick.Controls
import Brindle

// A button that shows its text as written: Material's own upper-cases it.
Button {
    id: root
    font.capitalization: Font.MixedCase
    // Enter and Return press the focused button, as Space does.
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    FocusRing {
        anchors.fill: parent
        anchors.margins: -2
        visible: root.visualFocus
    }
}
