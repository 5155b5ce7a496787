import QtQuick
import QtQuick.Controls
import Brindle

// An app-bar action: an icon button with a tooltip.
ToolButton {
    id: root
    property string glyph
    property string tip
    text: glyph
    font.family: Icons.family
    font.pixelSize: 24
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.text: tip
    ToolTip.delay: 500
    Accessible.name: tip
}
