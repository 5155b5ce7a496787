// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

// The status line of the runs on the main screen, with Stop while one runs
// and Results while a batch on several devices runs; `stacked` puts the
// buttons under the text (a narrow column).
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
        Layout.fillHeight: !row.stacked
        Layout.columnSpan: row.stacked ? 2 : 1
        // Its width is what the layout gives: sized by its wrapped text, the
        // text's width and height would chase each other. Stacked, it is as
        // tall as its text, up to a point, with the buttons right below.
        Layout.preferredWidth: 100
        Layout.preferredHeight: row.stacked ? Math.min(statusLabel.implicitHeight, 320) : 40
        // Wraps at its width and scrolls when taller.
        contentWidth: availableWidth
        Label {
            id: statusLabel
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
        Layout.alignment: Qt.AlignTop
        flat: true
        text: "Results"
        Material.foreground: Theme.primary
        onClicked: row.resultsWanted()
    }
    TextButton {
        objectName: "stopButton"
        visible: row.homeState.busy
        Layout.alignment: Qt.AlignTop
        flat: true
        text: "Stop"
        Material.foreground: Theme.primary
        onClicked: row.homeState.stop()
    }
    // Stacked, what is left of the column stays below the buttons.
    Item {
        visible: row.stacked
        Layout.fillHeight: true
        Layout.columnSpan: 2
    }
}
