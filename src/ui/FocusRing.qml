import QtQuick
import Brindle

// The keyboard focus on a control (shown while its visualFocus is true): a 2-unit ring in the scheme's
// on-surface colour, which stands out (well over 3:1) on the window, the
// app bar and the dialogs alike, where Material's own focus tint does not.
Rectangle {
    anchors.fill: parent
    anchors.margins: -2
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: Theme.onSurface
}
