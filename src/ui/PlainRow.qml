// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// A list row of plain text (tool output is never read as markup).
Label {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    topPadding: 10
    bottomPadding: 10
}
