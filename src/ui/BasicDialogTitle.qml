// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brindle

// Bold title at the left, the close button at the right edge.
RowLayout {
    id: root
    property string title
    signal closeRequested()
    spacing: 8

    Label {
        objectName: "dialogTitle"
        text: root.title
        textFormat: Text.PlainText
        font.pointSize: 14
        font.weight: Font.Bold
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
    SmallIconButton {
        objectName: "dialogClose"
        onPressed: root.closeRequested()
    }
}
