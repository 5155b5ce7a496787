// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
pragma Singleton
import QtQuick
import Brindle

// Material icons by codepoint (buttons upper-case their text, so ligature
// names would not survive).
QtObject {
    readonly property string family: Theme.iconFamily
    readonly property string phoneAndroid: "\ue324"
    readonly property string syncAlt: "\uea18"
    readonly property string apps: "\ue5c3"
    readonly property string terminal: "\ueb8e"
    readonly property string moreVert: "\ue5d4"
    readonly property string infoOutline: "\ue88f"
    readonly property string close: "\ue5cd"
    readonly property string contentCopy: "\ue14d"
    readonly property string list: "\ue896"
    readonly property string restartAlt: "\uf053"
    readonly property string findReplace: "\ue881"
    readonly property string wifi: "\ue63e"
    readonly property string arrowBack: "\ue5c4"
    readonly property string search: "\ue8b6"
    readonly property string filterList: "\ue152"
    readonly property string radioChecked: "\ue837"
    readonly property string radioUnchecked: "\ue836"
    readonly property string pin: "\uf045"
    readonly property string link: "\ue157"
    readonly property string linkOff: "\ue16f"
    readonly property string edit: "\ue3c9"
    readonly property string qrCode: "\uef6b"
    readonly property string bugReport: "\ue868"
    readonly property string usb: "\ue1e0"
    readonly property string checkCircle: "\ue86c"
    readonly property string fileUpload: "\ue2c6"
}
