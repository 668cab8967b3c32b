// Quoril inside GNOME Shell, after windows.js and before the wrapper for the kind of Shell
// (extension-legacy.js for GNOME 43 and 44, extension-module.js for 45 and later).
// It reports the focused window and the monitors, every window, and each new window once drawn, moves a
// window where the program says, grabs the program's shortcuts, and shows the program's menu in the top bar
// where no tray host shows its icon; the geometry and the menu's content are all the program's. Only the
// program may call it, and its presses and choices go to the program alone.

const QUORIL_VERSION = 3;
const QUORIL_PROGRAM = 'org.quoril.Qorl';
const QUORIL_PATH = '/org/quoril/Qorl/Gnome';
// The installed qorl-tray, written in by whoever installs these files (the program itself, or the build).
const QUORIL_TRAY = '@QORL_TRAY_PROGRAM@';

const QUORIL_INTERFACE = `<node><interface name="org.quoril.Qorl.Gnome1">
  <method name="Version"><arg type="u" direction="out"/></method>
  <method name="Context"><arg type="s" direction="out"/></method>
  <method name="MoveResize">
    <arg type="s" name="id" direction="in"/>
    <arg type="i" name="x" direction="in"/><arg type="i" name="y" direction="in"/>
    <arg type="i" name="width" direction="in"/><arg type="i" name="height" direction="in"/>
    <arg type="i" direction="out"/><arg type="i" direction="out"/><arg type="i" direction="out"/><arg type="i" direction="out"/>
  </method>
  <method name="SetShortcuts">
    <arg type="as" name="accelerators" direction="in"/><arg type="as" name="refused" direction="out"/>
  </method>
  <method name="Windows"><arg type="s" direction="out"/></method>
  <method name="SetMenu"><arg type="s" name="menu" direction="in"/></method>
  <signal name="Pressed"><arg type="s" name="accelerator"/><arg type="s" name="context"/></signal>
  <signal name="Appeared"><arg type="s" name="context"/></signal>
  <signal name="MenuChosen"><arg type="s" name="id"/></signal>
  <signal name="Started"/>
  <signal name="Stopped"/>
</interface></node>`;

// The window moved is nearly always the focused one, found without listing every window.
function quorilWindowById(id) {
    const focused = global.display.focus_window;
    if (focused && String(focused.get_id()) === id) return focused;
    return global.display.list_all_windows().find(w => String(w.get_id()) === id) ?? null;
}

// The program on the bus: the process whose connection owns org.quoril.Qorl, once it is known to run the
// installed qorl-tray, since any program of the session may take a name. The program serves its name on one
// connection and talks to the Shell on another, so a caller is the program when its connection belongs to that
// process. The one name watcher sets the owner; a call that comes while the owner is being checked (or before
// the watcher's first answer) waits for it. Unique names are never given twice, so each caller is checked once.
class QuorilProgram {
    constructor(gone) {
        this._owner = null;     // the owner's unique name, checked
        this._process = null;   // its process id
        this._callers = new Map();  // unique name → whether it is the program's
        this._link = null;      // the program's connection that last set the shortcuts: presses go there
        this._checking = null;  // the owner being checked
        this._waiting = [];     // the decisions waiting for the check
        this._watch = Gio.bus_watch_name_on_connection(Gio.DBus.session, QUORIL_PROGRAM, Gio.BusNameWatcherFlags.NONE,
            (connection, name, owner) => this._check(owner),
            () => {
                this._settle(null, null);
                gone();
            });
    }

    destroy() {
        Gio.bus_unwatch_name(this._watch);
        this._settle(null, null);
    }

    // Where the program takes its presses, or null while there is no program.
    get link() {
        return this._owner === null ? null : this._link ?? this._owner;
    }

    // Calls `decide` with whether `sender` is the program, once that is known.
    whether(sender, decide) {
        if (this._waiting) {
            this._waiting.push(() => this.whether(sender, decide));
            return;
        }
        if (sender === null || this._owner === null) {
            decide(false);
        } else if (sender === this._owner) {
            decide(true);
        } else if (this._callers.has(sender)) {
            decide(this._callers.get(sender));
        } else {
            const owner = this._owner;
            quorilProcessOf(sender, process => {
                if (this._owner !== owner) {
                    this.whether(sender, decide);  // the program changed meanwhile
                    return;
                }
                this._callers.set(sender, process !== null && process === this._process);
                decide(this._callers.get(sender));
            });
        }
    }

    // The program's connection that set the shortcuts, so that their presses go to it.
    noteLink(sender) {
        this._link = sender;
    }

    _check(owner) {
        this._owner = null;
        this._process = null;
        this._checking = owner;
        this._waiting ??= [];
        quorilProcessOf(owner, process => {
            if (this._checking !== owner) return;  // gone, or another owner came since
            if (process !== null && quorilSameFile(`/proc/${process}/exe`, QUORIL_TRAY)) this._settle(owner, process);
            else this._settle(null, null);
        });
    }

    _settle(owner, process) {
        this._owner = owner;
        this._process = process;
        this._callers.clear();
        this._link = null;
        this._checking = null;
        const waiting = this._waiting ?? [];
        this._waiting = null;
        for (const answer of waiting) answer();
    }
}

// Whether two paths name one file. The process's executable is compared by identity, not by the path it
// reads as: a program in another mount namespace or under another root shows another path for the same file.
function quorilSameFile(a, b) {
    try {
        const attributes = 'unix::device,unix::inode';
        const [x, y] = [a, b].map(path =>
            Gio.File.new_for_path(path).query_info(attributes, Gio.FileQueryInfoFlags.NONE, null));
        return x.get_attribute_uint32('unix::device') === y.get_attribute_uint32('unix::device') &&
            x.get_attribute_uint64('unix::inode') === y.get_attribute_uint64('unix::inode');
    } catch (e) {
        return false;
    }
}

// Calls `then` with the process id behind a unique name on the session bus, or null.
function quorilProcessOf(name, then) {
    Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
        'GetConnectionCredentials', new GLib.Variant('(s)', [name]), null, Gio.DBusCallFlags.NONE, 1000, null,
        (connection, result) => {
            let process = null;
            try {
                const [credentials] = connection.call_finish(result).recursiveUnpack();
                process = credentials.ProcessID ?? null;
            } catch (e) {
                process = null;
            }
            then(process);
        });
}

// The role of the program's indicator in the top bar's status area.
const QUORIL_INDICATOR = 'qorl@quoril.org';

// The program's menu in the top bar, built from its JSON (app/MenuJson.hpp): labels, keys on the right,
// disabled items, check marks, submenus. It only shows what the program sent; a choice goes back as the
// item's id.
class QuorilIndicator {
    constructor(menu, chosen) {
        this._button = new PanelMenu.Button(0.5, 'Quoril', false);
        this._button.add_child(new St.Icon({
            // The first of these the icon theme has.
            gicon: Gio.ThemedIcon.new_from_names(['org.quoril.Qorl-symbolic', 'org.quoril.Qorl',
                'preferences-desktop-keyboard-shortcuts-symbolic']),
            style_class: 'system-status-icon',
        }));
        this._scrolling(this._button.menu);
        this._chosen = chosen;
        this._ctrlKeys = new Map();  // key → the item Ctrl and it choose
        this._fill(this._button.menu, menu.items);
        // While the menu is open the keys go to the button (opened by a click) or to an item of the menu; both
        // signals are of this indicator's own actors, gone with them.
        for (const actor of [this._button, this._button.menu.actor])
            actor.connect('key-press-event', (widget, event) => this._keyPressed(event));
        Main.panel.addToStatusArea(QUORIL_INDICATOR, this._button);
    }

    destroy() {
        this._button.destroy();
        this._button = null;
    }

    // A menu taller than the screen scrolls rather than being cut off: the panel sets the menu's largest
    // height, and a scroll view around its items may be less high than they are.
    _scrolling(menu) {
        const bin = menu.box.get_parent();
        if (!(bin instanceof St.Bin)) return;
        bin.set_child(null);
        const scroll = new St.ScrollView({hscrollbar_policy: St.PolicyType.NEVER, vscrollbar_policy: St.PolicyType.AUTOMATIC});
        // GNOME 43's scroll view keeps its child only when added as a container's (and is a bin too); later
        // ones have no containers.
        if (typeof scroll.add_actor === 'function') scroll.add_actor(menu.box);
        else scroll.set_child(menu.box);
        bin.set_child(scroll);
    }

    _keyPressed(event) {
        if (!this._button.menu.isOpen || !(event.get_state() & Clutter.ModifierType.CONTROL_MASK))
            return Clutter.EVENT_PROPAGATE;
        const character = String.fromCodePoint(Clutter.keysym_to_unicode(event.get_key_symbol()) || 0).toLowerCase();
        const item = this._ctrlKeys.get(character);
        if (!item || !item.reactive) return Clutter.EVENT_PROPAGATE;
        item.activate(event);
        return Clutter.EVENT_STOP;
    }

    _fill(menu, items) {
        for (const entry of items) {
            if (entry.separator) {
                menu.addMenuItem(new PopupMenu.PopupSeparatorMenuItem());
                continue;
            }
            const label = String(entry.label ?? '');
            let item;
            if (Array.isArray(entry.submenu)) {
                item = new PopupMenu.PopupSubMenuMenuItem(label);
                this._fill(item.menu, entry.submenu);
            } else {
                item = new PopupMenu.PopupMenuItem(label);
                const id = String(entry.id ?? '');
                // The item's own signal, gone with the item.
                item.connect('activate', () => this._chosen(id));
            }
            if (typeof entry.keys === 'string') {
                item.add_child(new St.Label({
                    text: entry.keys, x_expand: true, x_align: Clutter.ActorAlign.END, y_align: Clutter.ActorAlign.CENTER,
                    style: 'padding-left: 2em', style_class: 'popup-inactive-menu-item',
                }));
            }
            if (typeof entry.ctrlKey === 'string' && entry.ctrlKey !== '') this._ctrlKeys.set(entry.ctrlKey, item);
            if (typeof entry.checked === 'boolean') {
                item.setOrnament(entry.checked ? PopupMenu.Ornament.CHECK
                    : PopupMenu.Ornament.NO_DOT ?? PopupMenu.Ornament.NONE);
            }
            if (entry.enabled !== true) item.setSensitive(false);
            menu.addMenuItem(item);
        }
    }
}

class QuorilService {
    constructor() {
        this._grabs = new Map();    // accelerator → action
        this._actions = new Map();  // action → accelerator
        this._moves = new Map();    // window → the end of its move's watch
        this._awaitingShown = new Map();  // window → its handler of being shown, for windows not yet shown
    }

    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(QUORIL_INTERFACE, this);
        this._object.export(Gio.DBus.session, QUORIL_PATH);
        this._indicator = null;
        this._program = new QuorilProgram(() => {
            this._release();
            this._removeIndicator();
        });
        this._activated = global.display.connect('accelerator-activated', (display, action) => this._pressed(action));
        this._created = global.display.connect('window-created', (display, w) => this._windowCreated(w));
        this._object.emit_signal('Started', null);
    }

    disable() {
        this._release();
        this._removeIndicator();
        for (const end of [...this._moves.values()]) end();
        global.display.disconnect(this._activated);
        global.display.disconnect(this._created);
        for (const [w, handler] of this._awaitingShown) w.disconnect(handler);
        this._awaitingShown.clear();
        this._program.destroy();
        this._program = null;
        this._object.emit_signal('Stopped', null);
        this._object.unexport();
        this._object = null;
    }

    // Runs `act` when the caller is the program; refuses the call otherwise.
    _fromProgram(invocation, act) {
        this._program.whether(invocation.get_sender(), isProgram => {
            if (isProgram) {
                act();
            } else {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                    `Only ${QUORIL_TRAY}, owning org.quoril.Qorl, may call this`);
            }
        });
    }

    VersionAsync(parameters, invocation) {
        this._fromProgram(invocation, () => invocation.return_value(new GLib.Variant('(u)', [QUORIL_VERSION])));
    }

    ContextAsync(parameters, invocation) {
        this._fromProgram(invocation, () => invocation.return_value(new GLib.Variant('(s)', [quorilContext()])));
    }

    WindowsAsync(parameters, invocation) {
        this._fromProgram(invocation, () => invocation.return_value(new GLib.Variant('(s)', [quorilWindowList()])));
    }

    MoveResizeAsync([id, x, y, width, height], invocation) {
        this._fromProgram(invocation, () => {
            const w = quorilWindowById(id);
            if (!w) {
                invocation.return_dbus_error('org.quoril.Qorl.Gnome.Error.NoSuchWindow', `No window has the id ${id}`);
                return;
            }
            quorilMoveResize(w, {x, y, width, height}, this._moves, frame => {
                invocation.return_value(new GLib.Variant('(iiii)', [frame.x, frame.y, frame.width, frame.height]));
            });
        });
    }

    SetShortcutsAsync([accelerators], invocation) {
        this._fromProgram(invocation, () => {
            this._program.noteLink(invocation.get_sender());
            const wanted = new Set(accelerators);
            for (const accelerator of [...this._grabs.keys()]) {
                if (!wanted.has(accelerator)) this._ungrab(accelerator);
            }
            const refused = [];
            for (const accelerator of wanted) {
                if (!this._grabs.has(accelerator) && !this._grab(accelerator)) refused.push(accelerator);
            }
            invocation.return_value(new GLib.Variant('(as)', [refused]));
        });
    }

    // "" takes the indicator away; a menu replaces the one shown, whose choices the program then ignores.
    SetMenuAsync([menu], invocation) {
        this._fromProgram(invocation, () => {
            let parsed = null;
            try {
                parsed = menu === '' ? null : JSON.parse(menu);
            } catch (e) {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', `The menu is not JSON: ${e.message}`);
                return;
            }
            if (parsed !== null && !Array.isArray(parsed.items)) {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', 'The menu has no list of items');
                return;
            }
            this._program.noteLink(invocation.get_sender());
            this._removeIndicator();
            if (parsed !== null) this._indicator = new QuorilIndicator(parsed, id => this._menuChosen(id));
            invocation.return_value(null);
        });
    }

    _menuChosen(id) {
        const link = this._program?.link;
        if (link) {
            Gio.DBus.session.emit_signal(link, QUORIL_PATH, 'org.quoril.Qorl.Gnome1', 'MenuChosen',
                new GLib.Variant('(s)', [id]));
        }
    }

    _removeIndicator() {
        this._indicator?.destroy();
        this._indicator = null;
    }

    _grab(accelerator) {
        const flags = Meta.KeyBindingFlags.IGNORE_AUTOREPEAT ?? Meta.KeyBindingFlags.NONE;
        const action = global.display.grab_accelerator(accelerator, flags);
        if (action === Meta.KeyBindingAction.NONE) return false;
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.NORMAL);
        this._grabs.set(accelerator, action);
        this._actions.set(action, accelerator);
        return true;
    }

    _ungrab(accelerator) {
        const action = this._grabs.get(accelerator);
        global.display.ungrab_accelerator(action);
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.NONE);
        this._grabs.delete(accelerator);
        this._actions.delete(action);
    }

    _release() {
        for (const accelerator of [...this._grabs.keys()]) this._ungrab(accelerator);
    }

    // A new window is reported to the program once it is first shown: the Shell has placed it then, and
    // it has its first size (a Wayland window has none before its first drawing).
    _windowCreated(w) {
        const shown = w.connect('shown', () => {
            w.disconnect(shown);
            this._awaitingShown.delete(w);
            const link = this._program.link;
            if (!link) return;
            Gio.DBus.session.emit_signal(link, QUORIL_PATH, 'org.quoril.Qorl.Gnome1', 'Appeared',
                new GLib.Variant('(s)', [quorilContext(w, true)]));
        });
        this._awaitingShown.set(w, shown);
        w.connect('unmanaged', () => this._awaitingShown.delete(w));
    }

    _pressed(action) {
        const accelerator = this._actions.get(action);
        if (accelerator === undefined) return false;
        const link = this._program.link;
        if (link) {
            Gio.DBus.session.emit_signal(link, QUORIL_PATH, 'org.quoril.Qorl.Gnome1', 'Pressed',
                new GLib.Variant('(ss)', [accelerator, quorilContext()]));
        }
        return true;
    }
}
