
// GNOME Shell 45 and later: the extension as an ES module, above it the body.
import Clutter from 'gi://Clutter';
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import Shell from 'gi://Shell';
import St from 'gi://St';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import * as PanelMenu from 'resource:///org/gnome/shell/ui/panelMenu.js';
import * as PopupMenu from 'resource:///org/gnome/shell/ui/popupMenu.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

export default class QuorilExtension extends Extension {
    enable() {
        this._service = new @QORL_SERVICE@();
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}
