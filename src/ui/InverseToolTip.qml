import QtQuick
import QtQuick.Controls
import Brindle

// A tooltip in the scheme's inverse colours: opaque and legible, and its
// text shown as plain text.
ToolTip {
    id: root
    delay: 500
    // Qt 6.4's qmllint flags every id under a deferred contentItem.
    contentItem: Label { // qmllint disable deferred-property-id
        text: root.text
        textFormat: Text.PlainText
        color: Theme.inverseOnSurface
        font.pixelSize: 12
    }
    background: Rectangle {
        color: Theme.inverseSurface
        radius: 4
    }
}
