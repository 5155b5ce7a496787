// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brindle

// An app-bar action: an icon button with a tooltip.
ToolButton {
    id: root
    property string glyph
    property string tip
    // False while what the action opened (a menu) covers the tip's place.
    property bool tipAllowed: true
    text: glyph
    font.family: Icons.family
    font.pixelSize: 24
    Accessible.name: tip
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    FocusRing {
        anchors.fill: parent
        anchors.margins: -2
        visible: root.visualFocus
        radius: width / 2
    }

    // Made at the first hover: each tip is a popup of its own, and the app
    // bar's eight of them held the window's first frame back some 7 ms.
    property InverseToolTip tipPopup: null
    onHoveredChanged: {
        if (hovered && !tipPopup)
            tipPopup = tipComponent.createObject(root) as InverseToolTip
    }
    Component {
        id: tipComponent
        InverseToolTip {
            objectName: "actionTip"
            visible: root.hovered && root.tipAllowed && root.tip.length > 0
            text: root.tip
        }
    }
}
