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

    InverseToolTip {
        objectName: "actionTip"
        visible: root.hovered && root.tipAllowed && root.tip.length > 0
        text: root.tip
    }
}
