
// GNOME Shell 43 and 44: the extension as a script of the Shell's own importer, above it the body.
const {Clutter, Gio, GLib, Meta, Shell} = imports.gi;
const Main = imports.ui.main;

function init() {
    return new @QORL_SERVICE@();
}
