// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// The screens' app bar, on the scheme's inverse-primary colour.
ToolBar {
    id: root
    property string title
    // Beside the title, smaller: what the screen is about (a device).
    property string detail
    property bool backButton: false
    default property alias actions: actionRow.data
    signal backRequested()

    Material.background: Theme.inversePrimary
    Material.foreground: Theme.onSurface
    Material.elevation: 0
    implicitHeight: 56

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: root.backButton ? 4 : 8
        anchors.rightMargin: 4
        spacing: 4

        IconAction {
            objectName: "backButton"
            visible: root.backButton
            glyph: Icons.arrowBack
            tip: "Back"
            onClicked: root.backRequested()
        }
        Label {
            objectName: "appBarTitle"
            visible: root.title.length > 0
            text: root.title
            textFormat: Text.PlainText
            font.pixelSize: 20
            elide: Text.ElideRight
            Layout.fillWidth: root.detail.length === 0
            Layout.leftMargin: 12
        }
        Label {
            objectName: "appBarDetail"
            visible: root.detail.length > 0
            text: root.detail
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Theme.onSurfaceVariant
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.leftMargin: 8
        }
        RowLayout {
            id: actionRow
            spacing: 0
            Layout.fillWidth: root.title.length === 0
        }
    }
}
