pragma Singleton
import QtQuick

// The one way to the window's transient message: screens call show(), the
// window's snackbar listens.
QtObject {
    signal shown(string text)
    function show(text: string) {
        shown(text)
    }
}
