
// GNOME Shell 43 and 44: the extension as a script of the Shell's own importer, above it the body.
const {Clutter, Gio, GLib, Meta, Shell, St} = imports.gi;
const Main = imports.ui.main;
const PanelMenu = imports.ui.panelMenu;
const PopupMenu = imports.ui.popupMenu;

function init() {
    return new @QORL_SERVICE@();
}
