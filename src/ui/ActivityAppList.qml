// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brindle

Page {
    id: page
    objectName: "appListPage"
    required property string serial
    // The device's model, shown beside the title with the serial.
    property string deviceModel
    property alias pageState: listState
    property bool searching: false

    ActivityAppListState {
        id: listState
        serial: page.serial
        search: searchField.text
        onTransientMessage: (text) => Messages.show(text)
        onAppInfoReady: (name, info, kind) => page.showAppInfo(name, info, kind)
        onAboutToReplaceRows: listState.setFirstVisible(list.firstVisibleName())
        onRowsReplaced: (keepRow) => {
            if (keepRow >= 0)
                list.positionViewAtIndex(keepRow, ListView.Beginning)
            else
                list.positionViewAtBeginning()
        }
    }

    function showAppInfo(name: string, info: var, kind: int) {
        if (!ApplicationWindow.window)
            return
        const dialog = appInfoComponent.createObject(ApplicationWindow.window.contentItem,
            { packageName: name, info: info, listKind: kind, appList: listState,
              disabled: listState.isDisabled(name) }) as PackageInfoDialog
        dialog.uninstallRequested.connect((packageName) => page.confirm("Uninstall",
            "Uninstall " + packageName + " from " + listState.serial + "? Its data on the device is deleted with it.",
            () => listState.startUninstall(packageName)))
        dialog.disableUserRequested.connect((packageName) => page.confirm("Disable User",
            "Remove " + packageName + " for user 0 on " + listState.serial + "? The app's data for that user is deleted with it.",
            () => listState.startDisableUser(packageName)))
        dialog.restoreRequested.connect((packageName) => listState.startRestore(packageName))
        dialog.enableRequested.connect((packageName) => listState.startEnable(packageName))
        dialog.open()
    }

    // What cannot be undone asks first; `action` runs only on the answer yes.
    function confirm(action: string, question: string, run: var) {
        const dialog = confirmComponent.createObject(ApplicationWindow.window.contentItem, {
            titleText: action, question: question, actionText: action }) as ConfirmDialog
        dialog.confirmed.connect(run)
        dialog.open()
    }

    Component {
        id: confirmComponent
        ConfirmDialog {}
    }

    function openSearch() {
        page.searching = true
        searchField.forceActiveFocus()
    }

    function closeSearch() {
        searchField.clear()
        page.searching = false
        list.forceActiveFocus()
    }

    function openRowMenu(name: string, item: Item, x: real, y: real) {
        rowMenu.packageName = name
        rowMenu.popup(item, x, y)
    }

    // Qt 6.4's qmllint takes callLater for a property.
    Component.onCompleted: Qt.callLater(listState.startLoadApps) // qmllint disable type
    Shortcut {
        sequence: "Ctrl+F"
        enabled: page.StackView.status === StackView.Active
        onActivated: page.openSearch()
    }

    header: AppBar {
        title: "Installed Apps"
        detail: page.deviceModel.length > 0 ? page.deviceModel + " \u00b7 " + page.serial : page.serial
        backButton: true
        onBackRequested: page.StackView.view.pop()
        TextField {
            id: searchField
            objectName: "searchField"
            visible: page.searching
            placeholderText: "Search"
            placeholderTextColor: Theme.onSurfaceVariant
            selectByMouse: true
            Layout.preferredWidth: 240
            Keys.onEscapePressed: page.closeSearch()
        }
        IconAction {
            objectName: "searchAction"
            glyph: Icons.search
            tip: "Search"
            onClicked: page.openSearch()
        }
        IconAction {
            objectName: "filterAction"
            glyph: Icons.filterList
            tip: "Filter"
            // The tip would lie over the menu's first choice.
            tipAllowed: !kindMenu.visible
            onClicked: kindMenu.open()
            ButtonGroup { id: kindGroup }
            Menu {
                id: kindMenu
                objectName: "kindMenu"
                // A menu stands out from the page in the scheme's container colour.
                Material.background: Theme.surfaceContainer
                // Under the button, its right edge at the button's: inside the window.
                // Wide enough for its longest choice.
                width: 248
                x: parent.width - width
                y: parent.height
                KindItem { objectName: "kindAll"; kind: ActivityAppListState.AllPackages; appList: listState; group: kindGroup }
                KindItem { objectName: "kindUser"; kind: ActivityAppListState.UserInstalled; appList: listState; group: kindGroup }
                KindItem { objectName: "kindSystem"; kind: ActivityAppListState.System; appList: listState; group: kindGroup }
                KindItem { objectName: "kindDisabled"; kind: ActivityAppListState.Disabled; appList: listState; group: kindGroup }
                KindItem { objectName: "kindRemoved"; kind: ActivityAppListState.RemovedForUser; appList: listState; group: kindGroup }
                MenuSeparator {}
                MenuItem {
                    objectName: "sortByName"
                    text: "Sort by name"
                    checkable: true
                    checked: listState.sortedByName
                    onTriggered: listState.sortedByName = checked
                }
            }
        }
        IconAction {
            objectName: "reloadAction"
            glyph: Icons.restartAlt
            tip: "ReloadList"
            onClicked: listState.startLoadApps()
        }
    }

    component KindItem: MenuItem {
        id: kindItem
        required property int kind
        required property ActivityAppListState appList
        required property ButtonGroup group
        // One choice at a time; a second tap on the chosen one keeps it.
        ButtonGroup.group: group
        text: appList.kindName(kind)
        checkable: true
        checked: appList.kind === kind
        onTriggered: kindItem.appList.kind = kindItem.kind
        // One of several: a radio mark, not a check box.
        indicator: Label {
            objectName: "kindMark"
            x: kindItem.leftPadding
            y: kindItem.topPadding + (kindItem.availableHeight - height) / 2
            text: kindItem.checked ? Icons.radioChecked : Icons.radioUnchecked
            font.family: Icons.family
            font.pixelSize: 20
            color: kindItem.checked ? Theme.primary : Theme.onSurfaceVariant
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Label {
            objectName: "kindLine"
            text: listState.summary
            textFormat: Text.PlainText
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 4
            opacity: 0.75
        }

        KeyboardList {
            id: list
            objectName: "packageList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: listState.appTiles
            reuseItems: true
            ScrollBar.vertical: ScrollBar {}

            // The package at the top, so that new rows can be shown from it.
            function firstVisibleName(): string {
                return listState.nameAt(indexAt(0, contentY + 1))
            }

            Label {
                objectName: "emptySearchLine"
                visible: list.count === 0 && listState.search.length > 0 && !listState.loading
                anchors.horizontalCenter: parent.horizontalCenter
                y: 24
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: "No package name holds \u201c" + listState.search + "\u201d."
                color: Theme.onSurfaceVariant
            }

            delegate: ItemDelegate {
                id: row
                objectName: "packageRow"
                required property string packageName
                required property string marks
                width: ListView.view.width
                contentItem: RowLayout {
                    spacing: 12
                    Label {
                        text: row.packageName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        Layout.fillWidth: true
                    }
                    Label {
                        objectName: "packageMarks"
                        visible: row.marks.length > 0
                        text: row.marks
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Theme.onSurfaceVariant
                    }
                }
                onClicked: listState.startShowAppInfo(row.packageName)
                onPressAndHold: page.openRowMenu(row.packageName, row, row.width / 2, row.height / 2)
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: (mouse) => page.openRowMenu(row.packageName, row, mouse.x, mouse.y)
                }
            }
        }
    }

    Menu {
        id: rowMenu
        objectName: "rowMenu"
        // A menu stands out from the page in the scheme's container colour.
        Material.background: Theme.surfaceContainer
        property string packageName
        MenuItem {
            objectName: "copyNameItem"
            text: "Copy package name"
            onTriggered: listState.copyPackageName(rowMenu.packageName)
        }
    }

    Component {
        id: appInfoComponent
        PackageInfoDialog {}
    }
}
