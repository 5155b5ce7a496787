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

    ToolTip {
        id: tipPopup
        objectName: "actionTip"
        visible: root.hovered && root.tipAllowed && root.tip.length > 0
        delay: 500
        text: root.tip
        // Opaque, and legible: the scheme's inverse colours.
        // Qt 6.4's qmllint flags every id under a deferred contentItem.
        contentItem: Label { // qmllint disable deferred-property-id
            text: tipPopup.text
            textFormat: Text.PlainText
            color: Theme.inverseOnSurface
            font.pixelSize: 12
        }
        background: Rectangle {
            color: Theme.inverseSurface
            radius: 4
        }
    }
}
