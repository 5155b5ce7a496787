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
    Component.onCompleted: Qt.callLater(connectState.startInitMDNS) // qmllint disable property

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
        delegate: ItemDelegate {
            objectName: "endpointRow"
            width: ListView.view.width
            property string endpoint: model.display
            contentItem: Label {
                text: endpoint
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: connectState.startTapEndpoint(endpoint)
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
