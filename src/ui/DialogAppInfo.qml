// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Brindle

// The About dialog.
BasicDialog {
    objectName: "aboutDialog"
    titleText: "Thông tin ứng dụng"

    PlainRow {
        objectName: "aboutVersion"
        text: "Phiên bản: " + AppInfo.currentVersionName + " " + AppInfo.buildLabel
        Layout.fillWidth: true
    }
    PlainRow {
        objectName: "aboutReleased"
        text: "Phát hành: " + AppInfo.releaseDate
        Layout.fillWidth: true
    }
    PlainRow {
        objectName: "aboutPlatform"
        text: AppInfo.platformSentence
        Layout.fillWidth: true
    }
    PlainRow {
        objectName: "aboutMaker"
        text: AppInfo.maker + " @2025"
        Layout.fillWidth: true
    }
}
