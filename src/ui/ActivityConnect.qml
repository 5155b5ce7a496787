// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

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
    // A device was paired, connected or disconnected here.
    signal devicesChanged()

    StackView.onRemoved: page.closed()

    ActivityConnectState {
        id: connectState
        onTransientMessage: (text) => Messages.show(text)
        onDevicesChanged: page.devicesChanged()
    }

    function openPairCode(endpoint: string) {
        const dialog = pairCodeComponent.createObject(page, { endpoint: endpoint, connectState: connectState }) as PairCodeDialog
        dialog.submitted.connect((code) => connectState.startPairWithCode(endpoint, code))
        dialog.open()
    }
    function openEnterAddress() {
        const dialog = enterAddressComponent.createObject(page, {
            pairing: connectState.pairingMode, connectState: connectState }) as EnterAddressDialog
        dialog.submitted.connect((endpoint, code) => {
            if (code.length > 0)
                connectState.startPairWithCode(endpoint, code)
            else
                connectState.startConnectEndpoint(endpoint)
        })
        dialog.open()
    }
    function openPairQr() {
        const dialog = pairQrComponent.createObject(page) as PairQrDialog
        dialog.devicesChanged.connect(() => {
            connectState.startReadConnected()
            page.devicesChanged()
        })
        dialog.open()
    }

    // It drops every device connected over Wi-Fi and other tools' sessions: asked first.
    function confirmRestartAdb() {
        const dialog = confirmComponent.createObject(page, {
            titleText: "Restart Adb",
            question: "Restart the adb server on this computer? Every device connected over Wi-Fi is disconnected, and other programs that use adb lose their sessions.",
            actionText: "Restart" }) as ConfirmDialog
        dialog.confirmed.connect(connectState.startRestartAdb)
        dialog.open()
    }

    Component {
        id: confirmComponent
        ConfirmDialog {}
    }
    Component {
        id: pairCodeComponent
        PairCodeDialog {}
    }
    Component {
        id: enterAddressComponent
        EnterAddressDialog {}
    }
    Component {
        id: pairQrComponent
        PairQrDialog {}
    }

    // Qt 6.4's qmllint takes callLater for a property.
    Component.onCompleted: Qt.callLater(connectState.startInitMDNS) // qmllint disable type

    header: AppBar {
        title: "Connect or Pairing"
        backButton: true
        onBackRequested: page.StackView.view.pop()
        IconAction {
            objectName: "pairQrAction"
            glyph: Icons.qrCode
            tip: "Pair with QR code"
            onClicked: page.openPairQr()
        }
        IconAction {
            objectName: "enterAddressAction"
            glyph: Icons.edit
            tip: "Enter address"
            onClicked: page.openEnterAddress()
        }
        IconAction {
            objectName: "restartAdbAction"
            glyph: Icons.restartAlt
            tip: "Restart Adb"
            onClicked: page.confirmRestartAdb()
        }
    }

    // Which DNS-SD finds the devices, or why none does (a list's header
    // cannot be a bound component in Qt 6.4).
    Label {
        id: discoveryText
        objectName: "discoveryText"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: visible ? implicitHeight : 0
        visible: text.length > 0
        leftPadding: 16
        rightPadding: 16
        topPadding: 8
        bottomPadding: 8
        text: connectState.discoveryText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Theme.onSurfaceVariant
    }

    // While nothing is found the screen says what it waits for.
    Label {
        objectName: "lookingForLine"
        visible: endpoints.count === 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: discoveryText.bottom
        anchors.margins: 24
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        text: connectState.pairingMode
              ? "Looking for phones on this network that show Wireless debugging \u203a Pair device with pairing code\u2026"
              : "Looking for phones on this network with Wireless debugging on\u2026"
    }

    KeyboardList {
        id: endpoints
        objectName: "endpointList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: discoveryText.bottom
        anchors.bottom: parent.bottom
        clip: true
        model: connectState.serviceTiles
        ScrollBar.vertical: ScrollBar {}
        // The floating button never covers the last row.
        bottomMargin: fab.height + 32
        delegate: ItemDelegate {
            id: row
            objectName: "endpointRow"
            required property string endpoint
            // The name comes off the network: plain text only.
            required property string serviceName
            required property bool pairing
            required property bool connected
            width: ListView.view.width
            contentItem: RowLayout {
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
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
                IconAction {
                    objectName: "rowAction"
                    glyph: row.pairing ? Icons.pin : row.connected ? Icons.linkOff : Icons.link
                    tip: row.pairing ? "Pair with code" : row.connected ? "Disconnect" : "Connect"
                    enabled: !connectState.working
                    onClicked: {
                        if (row.pairing)
                            page.openPairCode(row.endpoint)
                        else if (row.connected)
                            connectState.startDisconnectEndpoint(row.endpoint)
                        else
                            connectState.startConnectEndpoint(row.endpoint)
                    }
                }
            }
            onClicked: connectState.startTapEndpoint(row.endpoint)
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
        InverseToolTip {
            objectName: "modeTip"
            visible: fab.hovered
            text: fab.tip
        }
        Accessible.name: tip
        onClicked: connectState.startSwitchMode()
    }
}
