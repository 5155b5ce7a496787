import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

Page {
    id: page
    objectName: "connectPage"
    property alias pageState: connectState
    // Emitted when the screen leaves the stack, however it was closed.
    signal closed()

    StackView.onRemoved: page.closed()

    ActivityConnectState {
        id: connectState
        onTransientMessage: (text) => Messages.show(text)
    }

    // Qt 6.4's qmllint takes callLater for a property.
    Component.onCompleted: Qt.callLater(connectState.startInitMDNS) // qmllint disable

    header: AppBar {
        title: "Connect or Pairing"
        backButton: true
        onBackRequested: page.StackView.view.pop()
        IconAction {
            objectName: "restartAdbAction"
            glyph: Icons.restartAlt
            tip: "Restart Adb"
            onClicked: connectState.startRestartAdb()
        }
    }

    ListView {
        objectName: "endpointList"
        anchors.fill: parent
        clip: true
        model: connectState.serviceTiles
        ScrollBar.vertical: ScrollBar {}
        // The floating button never covers the last row.
        bottomMargin: fab.height + 32
        delegate: ItemDelegate {
            id: row
            objectName: "endpointRow"
            required property int index
            // ItemDelegate has a "display" of its own: the role is read through the model.
            required property var model
            readonly property string endpoint: model.display
            // The name comes off the network: plain text only.
            // Qt 6.4's qmllint does not follow ids into a component.
            readonly property string serviceName: connectState.serviceNames[index] ?? "" // qmllint disable unqualified
            width: ListView.view.width
            // Qt 6.4's qmllint flags every id under a deferred contentItem.
            contentItem: ColumnLayout { // qmllint disable deferred-property-id
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: row.endpoint
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "serviceName"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: row.serviceName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: Theme.onSurfaceVariant
                }
            }
            // Qt 6.4's qmllint does not follow ids into a component.
            onClicked: connectState.startTapEndpoint(row.endpoint) // qmllint disable unqualified
        }
    }

    RoundButton {
        id: fab
        objectName: "modeButton"
        property string tip: connectState.pairingMode ? "Paring" : "Connect"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 56
        height: 56
        radius: 16
        text: connectState.pairingMode ? Icons.findReplace : Icons.wifi
        font.family: Icons.family
        font.pixelSize: 24
        Material.background: Theme.primaryContainer
        Material.foreground: Theme.onPrimaryContainer
        Material.elevation: 6
        ToolTip.visible: hovered
        ToolTip.text: tip
        ToolTip.delay: 500
        Accessible.name: tip
        onClicked: connectState.startSwitchMode()
    }
}
