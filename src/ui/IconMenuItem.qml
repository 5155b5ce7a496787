// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brindle

// A menu entry with a Material icon before its text, in the text's own case.
MenuItem {
    id: item
    property string glyph
    contentItem: RowLayout {
        spacing: 16
        Label {
            text: item.glyph
            font.family: Icons.family
            font.pixelSize: 24
        }
        Label {
            text: item.text
            Layout.fillWidth: true
        }
    }
}
