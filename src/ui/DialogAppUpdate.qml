// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// The update offer: a page over the whole window that only its close button
// (or leaving for the download) removes.
Popup {
    id: root
    objectName: "updateDialog"
    property string version
    property string time

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    onClosed: destroy()

    background: Rectangle { color: Theme.surface }

    // Ids inside are used from outside it, so it is made at once, not deferred:
    // harmless for a dialog's one content item.
    contentItem: ScrollView { // qmllint disable deferred-property-id
        id: scroll
        objectName: "updateScroll"
        clip: true
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        Item {
            width: scroll.availableWidth
            implicitHeight: 80 + box.implicitHeight + 24

            Pane {
                id: box
                y: 80
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 48, 560)
                padding: 24
                Material.elevation: 6
                Material.background: Theme.surfaceContainerHigh
                background: Rectangle {
                    color: Theme.surfaceContainerHigh
                    radius: 28
                }

                ColumnLayout {
                    width: parent.width
                    spacing: 4

                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            objectName: "updateTitle"
                            text: "Tải về cập nhật ứng dụng"
                            font.pointSize: 14
                            font.weight: Font.Bold
                            Layout.fillWidth: true
                        }
                        ToolButton {
                            objectName: "updateClose"
                            text: Icons.close
                            font.family: Icons.family
                            font.pixelSize: 24
                            onClicked: root.close()
                        }
                    }
                    PlainRow {
                        objectName: "updateVersion"
                        text: "Phiên bản: " + root.version + " "
                        Layout.fillWidth: true
                    }
                    PlainRow {
                        objectName: "updateCurrent"
                        text: "Hiện tại: " + AppInfo.currentVersionName
                        Layout.fillWidth: true
                    }
                    PlainRow {
                        objectName: "updateTime"
                        text: "Phát hành: " + root.time
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.margins: 2
                        Item { Layout.fillWidth: true }
                        TextButton {
                            objectName: "updateOpenWeb"
                            text: "Mở web"
                            flat: true
                            Material.foreground: Theme.primary
                            onClicked: AppInfo.openSetupAndQuit()
                        }
                    }
                }
            }
        }
    }
}
