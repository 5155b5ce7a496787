import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

Page {
    id: page
    objectName: "connectPage"
    property alias state: connectState
    // Emitted when the screen leaves the stack, however it was closed.
    signal closed()

    StackView.onRemoved: page.closed()

    ActivityConnectState {
        id: connectState
        onTransientMessage: (text) => page.showMessage(text)
    }

    function showMessage(text) {
        if (ApplicationWindow.window)
            ApplicationWindow.window.showMessage(text)
    }

    Component.onCompleted: Qt.callLater(connectState.startInitMDNS)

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
            // The name comes off the network: plain text only.
            property string serviceName: connectState.serviceNames[index] ?? ""
            contentItem: ColumnLayout {
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: endpoint
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "serviceName"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: serviceName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: Theme.onSurfaceVariant
                }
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
