// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// The status line of the runs on the main screen, with Stop while one runs
// and Results while a batch on several devices runs; `stacked` puts the
// buttons above the text (a narrow column).
GridLayout {
    id: row
    required property MyHomePageState homeState
    property bool stacked: false
    signal resultsWanted()
    columns: row.stacked ? 2 : 3
    columnSpacing: 8
    rowSpacing: 4

    ScrollView {
        id: statusScroll
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.row: row.stacked ? 1 : 0
        Layout.column: 0
        Layout.columnSpan: row.stacked ? 2 : 1
        // Its size is what the layout gives: sized by its wrapped text, the
        // text's width and height would chase each other.
        Layout.preferredWidth: 100
        Layout.preferredHeight: 40
        // Wraps at its width and scrolls when taller.
        contentWidth: availableWidth
        Label {
            objectName: "statusText"
            width: statusScroll.availableWidth
            text: row.homeState.statusText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
    TextButton {
        objectName: "resultsButton"
        visible: row.homeState.resultsRunning
        Layout.row: 0
        Layout.column: 1
        Layout.alignment: Qt.AlignTop
        flat: true
        text: "Results"
        Material.foreground: Theme.primary
        onClicked: row.resultsWanted()
    }
    TextButton {
        objectName: "stopButton"
        visible: row.homeState.busy
        Layout.row: 0
        Layout.column: row.stacked ? 0 : 2
        Layout.alignment: Qt.AlignTop
        flat: true
        text: "Stop"
        Material.foreground: Theme.primary
        onClicked: row.homeState.stop()
    }
}
