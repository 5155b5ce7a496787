// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
import Brindle

// Where the keyboard's focus is: a 2-unit ring in the scheme's on-surface
// colour, which stands out (well over 3:1) on the window, the app bar and
// the dialogs alike, where Material's own focus tint does not. The control
// places it (around itself while its visualFocus is true, or as a list's
// highlight).
Rectangle {
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: Theme.onSurface
}
