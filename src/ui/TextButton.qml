import QtQuick
import QtQuick.Controls

// A button that shows its text as written: Material's own upper-cases it.
Button {
    font.capitalization: Font.MixedCase
}
