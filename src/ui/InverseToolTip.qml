// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brindle

// A tooltip in the scheme's inverse colours: opaque and legible, and its
// text shown as plain text.
ToolTip {
    id: root
    delay: 500
    contentItem: Label {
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
