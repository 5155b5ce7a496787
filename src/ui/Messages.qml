// SPDX-License-Identifier: Apache-2.0
pragma ComponentBehavior: Bound
pragma Singleton
import QtQuick

// The one way to the window's transient message: screens call show(), the
// window's snackbar listens.
QtObject {
    // `details` is a function to run from the message's "Details" action, or null.
    signal shown(string text, var details)
    function show(text: string) {
        shown(text, null)
    }
    function showWithDetails(text: string, details: var) {
        shown(text, details)
    }
}
